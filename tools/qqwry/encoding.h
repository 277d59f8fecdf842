#ifndef KVO_TOOLS_QQWRY_ENCODING_H
#define KVO_TOOLS_QQWRY_ENCODING_H

// Well-formedness of the two encodings the tools meet: GBK, the database's
// own, and UTF-8, what people and scripts write.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qqwry {

// Length of the well-formed UTF-8 sequence at text[pos], or 0 when it is
// not one: overlong forms, surrogates and values above U+10FFFF are refused.
size_t Utf8SequenceLength(const std::string &text, size_t pos, uint32_t *codePoint);

// Whether the whole text is well-formed UTF-8.
bool IsUtf8(const std::string &text);

// Position of the first byte at which bytes[0, length) stops being
// well-formed GBK, or length when it is GBK throughout. GBK is ASCII plus
// pairs of a lead byte 0x81-0xFE and a trail byte 0x40-0xFE other than 0x7F;
// 0x80 and 0xFF never stand alone, and a lead byte needs its trail. Whether
// a pair is assigned a character is not looked at.
size_t FindNonGbk(const uint8_t *bytes, size_t length);

inline bool IsGbk(const std::string &text)
{
    return FindNonGbk(reinterpret_cast<const uint8_t *>(text.data()), text.size()) == text.size();
}

}  // namespace qqwry

#endif
