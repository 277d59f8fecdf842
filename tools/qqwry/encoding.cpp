/*
 * Decodes and checks UTF-8 one sequence at a time; IsUtf8 steps through a text by the lengths it
 * gets back, and the GBK question is handed to CIpReader.
 */
#include "encoding.h"

#include "ip_reader.h"

namespace qqwry {

// pos must be inside the text, as its byte is read unchecked. *codePoint is set only on success.
size_t Utf8SequenceLength(const std::string &text, size_t pos, uint32_t *codePoint)
{
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    size_t length = 0;
    uint32_t value = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
        *codePoint = lead;
        // C0 and C1 fall through to the refusal, since they could only begin overlong forms.
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - pos < length) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // For example, E0 9F BF decodes to 0x7FF, below the three-byte minimum of 0x800, and is
    // refused.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    *codePoint = value;
    return length;
}

bool IsUtf8(const std::string &text)
{
    for (size_t pos = 0; pos < text.size();) {
        uint32_t codePoint = 0;
        const size_t length = Utf8SequenceLength(text, pos, &codePoint);
        if (length == 0) {
            return false;
        }
        pos += length;
    }
    return true;
}

size_t FindNonGbk(const uint8_t *bytes, size_t length)
{
    return CIpReader::FindUnconvertible(reinterpret_cast<const char *>(bytes), length);
}

}  // namespace qqwry
