#ifndef KVO_TOOLS_QQWRY_PRINTABLE_H
#define KVO_TOOLS_QQWRY_PRINTABLE_H

// Texts and numbers as the tools' messages show them.

#include <cstdint>
#include <string>

namespace qqwry {

// The text with its control bytes shown as \xNN, so that a stray byte of an
// argument, an input line or a damaged file cannot garble the terminal.
std::string Printable(const std::string &text);

// A number in hexadecimal, as the offsets of a file are usually named:
// 0x followed by upper-case digits without leading zeros (0x0, 0x1A2B).
std::string Hex(uint64_t value);

}  // namespace qqwry

#endif
