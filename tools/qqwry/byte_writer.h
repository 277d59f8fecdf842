#ifndef KVO_TOOLS_QQWRY_BYTE_WRITER_H
#define KVO_TOOLS_QQWRY_BYTE_WRITER_H

// Lays out a database's bytes as the format stores them: numbers
// little-endian, texts followed by their zero byte. The builder, the tests'
// hand-laid files and the fuzzers' seeds all write through this.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qqwry {

// Writes at a position that starts at the end of the buffer and moves on
// with every write. At() moves it anywhere; a write beyond the end grows the
// buffer, with zero bytes in any gap it leaves.
class ByteWriter {
public:
    // Lays out bytes of its own.
    ByteWriter() : m_out(&m_own), m_pos(0) {}
    // Writes into out, from its end on.
    explicit ByteWriter(std::vector<uint8_t> *out) : m_out(out), m_pos(out->size()) {}
    ByteWriter(const ByteWriter &) = delete;
    ByteWriter &operator=(const ByteWriter &) = delete;

    const std::vector<uint8_t> &Written() const { return *m_out; }

    // Offsets in the format are 32-bit; no buffer in memory comes near 4 GiB.
    uint32_t Pos() const { return static_cast<uint32_t>(m_pos); }
    ByteWriter &At(uint32_t pos)
    {
        m_pos = pos;
        return *this;
    }

    ByteWriter &U8(uint8_t value) { return Raw(&value, 1); }
    ByteWriter &U24(uint32_t value) { return Number(value, 3); }
    ByteWriter &U32(uint32_t value) { return Number(value, 4); }
    // A text's bytes and its zero byte.
    ByteWriter &Text(const std::string &text) { return Bytes(text).U8(0); }
    // Bytes as they are, with no zero byte after them.
    ByteWriter &Bytes(const std::string &bytes)
    {
        return Raw(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    }
    ByteWriter &Bytes(const std::vector<uint8_t> &bytes) { return Raw(bytes.data(), bytes.size()); }

private:
    ByteWriter &Number(uint32_t value, size_t nBytes)
    {
        uint8_t bytes[4];
        for (size_t i = 0; i < nBytes; ++i) {
            bytes[i] = static_cast<uint8_t>(value >> (8 * i));
        }
        return Raw(bytes, nBytes);
    }
    ByteWriter &Raw(const uint8_t *bytes, size_t nBytes)
    {
        if (m_out->size() < m_pos + nBytes) {
            m_out->resize(m_pos + nBytes, 0);
        }
        for (size_t i = 0; i < nBytes; ++i) {
            (*m_out)[m_pos + i] = bytes[i];
        }
        m_pos += nBytes;
        return *this;
    }

    std::vector<uint8_t> m_own;
    std::vector<uint8_t> *m_out;
    size_t m_pos;
};

}  // namespace qqwry

#endif
