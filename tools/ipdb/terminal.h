#ifndef KVO_TOOLS_IPDB_TERMINAL_H
#define KVO_TOOLS_IPDB_TERMINAL_H

#include <cstdio>

namespace ipdb {

// Whether the stream is a terminal rather than a file or a pipe.
bool IsTerminal(std::FILE *stream);

// Makes standard input and output carry bytes unchanged: the answers are
// database bytes, and Windows' text mode would add a CR before each LF.
void UseBinaryStdio();

}  // namespace ipdb

#endif
