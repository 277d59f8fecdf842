#ifndef KVO_TOOLS_COMMON_BINARY_MODE_H
#define KVO_TOOLS_COMMON_BINARY_MODE_H

#include <cstdio>

namespace kvo {

// Makes a standard stream carry bytes unchanged, as both tools need: they
// pass database bytes and exact line ends through. Windows' text mode would
// write a CR before each LF and drop the CR of each CRLF read; elsewhere
// every stream is binary already.
void UseBinaryMode(std::FILE *stream);

}  // namespace kvo

#endif
