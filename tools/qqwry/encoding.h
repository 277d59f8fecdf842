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

// Position of the first byte of bytes[0, length) that the extension's
// conversion to UTF-8 cannot convert, or length when it converts whole:
// the judgement of what GBK is belongs to that conversion (the C library's
// iconv, or code page 936 on Windows; CIpReader::FindUnconvertible), so that
// a text the tools pass is one a lookup answers whole.
size_t FindNonGbk(const uint8_t *bytes, size_t length);

inline bool IsGbk(const std::string &text)
{
    return FindNonGbk(reinterpret_cast<const uint8_t *>(text.data()), text.size()) == text.size();
}

}  // namespace qqwry

#endif
