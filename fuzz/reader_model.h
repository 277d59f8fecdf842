#ifndef KVO_FUZZ_READER_MODEL_H
#define KVO_FUZZ_READER_MODEL_H

// A second reader of qqwry.dat that works on the file's bytes in memory. It
// follows the format's rules step by step and nothing else: no stream, no
// seek, no buffer. The database fuzzer compares the real reader with it, so
// that a fault of the stream handling (a seek that did not happen, a stale
// position, a text read past its end) shows up as a different answer rather
// than only when it happens to crash.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace kvo_fuzz {

class ReaderModel {
public:
    KVO_FUZZ_CHECKER explicit ReaderModel(const std::vector<uint8_t> &file) : m_file(file)
    {
        m_indexStart = Number(0, 4);
        m_indexEnd = Number(4, 4);
    }

    KVO_FUZZ_CHECKER uint32_t IndexStart() const { return m_indexStart; }
    KVO_FUZZ_CHECKER uint32_t IndexEnd() const { return m_indexEnd; }

    // A position is 64-bit here on purpose: a read that starts near 2^32
    // goes on past it into bytes that do not exist, it never wraps to 0.
    KVO_FUZZ_CHECKER int Byte(uint64_t pos) const { return pos < m_file.size() ? m_file[pos] : 0xFF; }

    KVO_FUZZ_CHECKER uint32_t Number(uint32_t offset, int bytes) const
    {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value |= static_cast<uint32_t>(Byte(static_cast<uint64_t>(offset) + i)) << (8 * i);
        }
        return value;
    }

    KVO_FUZZ_CHECKER uint32_t Text(std::string &out, uint32_t offset) const
    {
        out.clear();
        for (uint64_t pos = offset; pos < m_file.size() && m_file[pos] != 0; ++pos) {
            out.push_back(static_cast<char>(m_file[pos]));
        }
        return static_cast<uint32_t>(out.size() + 1);
    }

    KVO_FUZZ_CHECKER uint32_t Search(uint32_t ip, uint32_t start, uint32_t end) const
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

    KVO_FUZZ_CHECKER void Resolve(uint32_t record, std::string &country, std::string &location) const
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

    KVO_FUZZ_CHECKER void Lookup(uint32_t ip, std::string &country, std::string &location) const
    {
        Resolve(Number(Search(ip, 0, 0) + 4, 3), country, location);
    }

    // The export file's bytes: the index records from start on, in steps of
    // a record, below end, and never beyond the end of the file (no index
    // record lies there).
    KVO_FUZZ_CHECKER std::string Export(uint32_t start, uint32_t end, uint32_t *lines) const
    {
        if (start == 0) {
            start = m_indexStart;
        }
        if (end == 0) {
            end = m_indexEnd + 7;
        }
        uint64_t stop = end < m_file.size() ? end : m_file.size();
        std::string out;
        std::string country;
        std::string location;
        *lines = 0;
        for (uint64_t i = start; i < stop; i += 7) {
            uint32_t record = Number(static_cast<uint32_t>(i + 4), 3);
            Resolve(record, country, location);
            out += Dotted(Number(static_cast<uint32_t>(i), 4)) + "\t" + Dotted(Number(record, 4)) + "\t" +
                   country + "\t" + location + "\n";
            ++*lines;
        }
        return out;
    }

    KVO_FUZZ_CHECKER static std::string Dotted(uint32_t ip)
    {
        return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
               std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
    }

private:
    const std::vector<uint8_t> &m_file;
    uint32_t m_indexStart;
    uint32_t m_indexEnd;
};

}  // namespace kvo_fuzz

#endif
