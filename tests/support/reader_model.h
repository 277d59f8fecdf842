#ifndef KVO_TESTS_SUPPORT_READER_MODEL_H
#define KVO_TESTS_SUPPORT_READER_MODEL_H

// A second reader of qqwry.dat that works on the file's bytes in memory. It
// states the format's rules step by step and nothing else: no stream, no
// seek, no buffer, and nothing of the reader's own code.
//
// Two uses. The database fuzzer compares the real reader with it, so that a
// fault of the stream handling (a seek that did not happen, a stale
// position, a text read past its end) shows up as a different answer rather
// than only when it happens to crash. The benchmarks measure the reader
// against it: the same search and resolution without the file, the floor of
// what a lookup and an export cost.

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// The model is the checker, not the code under test: a fuzzer must not
// steer by its branches.
#if defined(__clang__)
#define KVO_MODEL_CODE __attribute__((no_sanitize("coverage")))
#else
#define KVO_MODEL_CODE
#endif

namespace kvo_test {

class ReaderModel {
public:
    KVO_MODEL_CODE explicit ReaderModel(std::vector<uint8_t> file) : m_file(std::move(file))
    {
        m_indexStart = Number(0, 4);
        m_indexEnd = Number(4, 4);
    }

    KVO_MODEL_CODE const std::vector<uint8_t> &File() const { return m_file; }
    KVO_MODEL_CODE uint32_t IndexStart() const { return m_indexStart; }
    KVO_MODEL_CODE uint32_t IndexEnd() const { return m_indexEnd; }

    // A position is 64-bit here on purpose: a read that starts near 2^32
    // goes on past it into bytes that do not exist, it never wraps to 0.
    KVO_MODEL_CODE int Byte(uint64_t pos) const { return pos < m_file.size() ? m_file[pos] : 0xFF; }

    KVO_MODEL_CODE uint32_t Number(uint32_t offset, int bytes) const
    {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value |= static_cast<uint32_t>(Byte(static_cast<uint64_t>(offset) + i)) << (8 * i);
        }
        return value;
    }

    // Only the end of the file ends a text early; a 0xFF inside it is a
    // byte of the text like any other.
    KVO_MODEL_CODE uint32_t Text(std::string &out, uint32_t offset) const
    {
        out.clear();
        for (uint64_t pos = offset; pos < m_file.size() && m_file[pos] != 0; ++pos) {
            out.push_back(static_cast<char>(m_file[pos]));
        }
        return static_cast<uint32_t>(out.size() + 1);
    }

    // The last index record in [start, end) whose start address is <= ip;
    // 0 for a bound is the header's.
    KVO_MODEL_CODE uint32_t Search(uint32_t ip, uint32_t start = 0, uint32_t end = 0) const
    {
        if (start == 0) {
            start = m_indexStart;
        }
        if (end == 0) {
            end = m_indexEnd + 7;
        }
        uint32_t left = start;
        uint32_t right = end;
        uint32_t mid = left + ((right - left) / 14) * 7;
        do {
            if (ip < Number(mid, 4)) {
                right = mid;
            } else {
                left = mid;
            }
            mid = left + ((right - left) / 14) * 7;
        } while (left < mid);
        return mid;
    }

    // The format's four cases: the country field in place, redirected alone
    // (mode 2), or redirected with the location field (mode 1) to a target
    // that holds the country in place or redirects it once more (mode 2).
    KVO_MODEL_CODE void Resolve(uint32_t record, std::string &country, std::string &location) const
    {
        uint32_t locationAt;
        int mode = Byte(record + 4);
        if (mode == 1) {
            uint32_t target = Number(record + 5, 3);
            if (Byte(target) == 2) {
                Text(country, Number(target + 1, 3));
                locationAt = target + 4;
            } else {
                locationAt = target + Text(country, target);
            }
        } else if (mode == 2) {
            Text(country, Number(record + 5, 3));
            locationAt = record + 8;
        } else {
            uint32_t countryAt = record + 4;
            locationAt = countryAt + Text(country, countryAt);
        }
        int locationMode = Byte(locationAt);
        if (locationMode == 1 || locationMode == 2) {
            locationAt = Number(locationAt + 1, 3);
        }
        Text(location, locationAt);
    }

    KVO_MODEL_CODE void Lookup(uint32_t ip, std::string &country, std::string &location) const
    {
        Resolve(Number(Search(ip) + 4, 3), country, location);
    }

    // The export's lines for the index records from start on, in steps of a
    // record, below end, and never beyond the end of the file (no index
    // record lies there); 0 for a bound is the header's. Returns the number
    // of lines written to out.
    // The end is 64-bit: past the last record of an index at the top of a
    // 4 GiB file is 2^32.
    KVO_MODEL_CODE uint32_t Export(std::FILE *out, uint32_t start = 0, uint64_t end = 0) const
    {
        if (start == 0) {
            start = m_indexStart;
        }
        if (end == 0) {
            end = static_cast<uint64_t>(m_indexEnd) + 7;
        }
        const uint64_t stop = end < m_file.size() ? end : m_file.size();
        std::string country;
        std::string location;
        uint32_t lines = 0;
        for (uint64_t i = start; i < stop; i += 7) {
            const uint32_t record = Number(static_cast<uint32_t>(i + 4), 3);
            Resolve(record, country, location);
            WriteDotted(out, Number(static_cast<uint32_t>(i), 4));
            std::fputc('\t', out);
            WriteDotted(out, Number(record, 4));
            std::fputc('\t', out);
            std::fwrite(country.data(), 1, country.size(), out);
            std::fputc('\t', out);
            std::fwrite(location.data(), 1, location.size(), out);
            std::fputc('\n', out);
            ++lines;
        }
        return lines;
    }

private:
    KVO_MODEL_CODE static void WriteDotted(std::FILE *out, uint32_t ip)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u", static_cast<unsigned>(ip >> 24),
                      static_cast<unsigned>((ip >> 16) & 0xFF), static_cast<unsigned>((ip >> 8) & 0xFF),
                      static_cast<unsigned>(ip & 0xFF));
        std::fputs(text, out);
    }

    std::vector<uint8_t> m_file;
    uint32_t m_indexStart;
    uint32_t m_indexEnd;
};

}  // namespace kvo_test

#endif
