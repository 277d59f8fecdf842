#ifndef KVO_BENCH_BENCH_DB_H
#define KVO_BENCH_BENCH_DB_H

// A generated database shaped like the ones servers run on, and a reader of
// its bytes held in memory: the floor that the stream reader is measured
// against.

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "qqwry/builder.h"

namespace bench {

struct Shape {
    size_t nRecords = 530000;
    size_t nCountries = 300;
    size_t nLocations = 30000;
    uint32_t ulSeed = 20240601;
};

// Records sorted by start address, covering the whole address space. A few
// countries carry most records, locations belong to one country each, and
// neighbouring ranges often repeat a country and location pair, so every
// sharing form of the format appears in proportions like a real file's.
std::vector<qqwry::Record> GenerateRecords(const Shape &shape);

// The same search and resolution rules as the stream reader, on a copy of
// the file's bytes. A byte past the end reads as 0xFF, as it does there.
class MemoryReader {
public:
    explicit MemoryReader(std::vector<uint8_t> bytes);

    uint32_t SearchIp(uint32_t ipValue) const;
    void GetAddressByOffset(uint32_t ulOffset, std::string &strCountry, std::string &strLocation) const;
    void GetAddressByIp(uint32_t ipValue, std::string &strCountry, std::string &strLocation) const;
    // Every record, in the export's line format; returns the line count.
    uint32_t Export(FILE *fpOut) const;

private:
    int Byte(uint32_t ulOffset) const
    {
        return ulOffset < m_bytes.size() ? m_bytes[ulOffset] : 0xFF;
    }
    uint32_t Value3(uint32_t ulOffset) const;
    uint32_t Value4(uint32_t ulOffset) const;
    uint32_t String(std::string &str, uint32_t ulOffset) const;

    std::vector<uint8_t> m_bytes;
    uint32_t m_indexStart;
    uint32_t m_indexEnd;
};

}  // namespace bench

#endif
