#ifndef KVO_TOOLS_IPDB_TERMINAL_H
#define KVO_TOOLS_IPDB_TERMINAL_H

#include <cstdio>

namespace ipdb {

// Whether the stream is a terminal rather than a file or a pipe.
bool IsTerminal(std::FILE *stream);

}  // namespace ipdb

#endif
