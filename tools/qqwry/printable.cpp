/*
 * Builds the readable forms of text and numbers that messages show, both functions drawing on one
 * digit table.
 */
#include "printable.h"

namespace qqwry {
namespace {

const char HEX_DIGITS[] = "0123456789ABCDEF";

}  // namespace

std::string Printable(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char byte : text) {
        // As unsigned, a byte from 0x80 up is not below 0x20, so multi-byte text passes through
        // unchanged.
        const unsigned char c = static_cast<unsigned char>(byte);
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += HEX_DIGITS[c >> 4];
            out += HEX_DIGITS[c & 0x0F];
        } else {
            out += byte;
        }
    }
    return out;
}

std::string Hex(uint64_t value)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), HEX_DIGITS[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return "0x" + digits;
}

}  // namespace qqwry
