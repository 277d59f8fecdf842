#ifndef KVO_TESTS_SUPPORT_RECORD_GENERATOR_H
#define KVO_TESTS_SUPPORT_RECORD_GENERATOR_H

// Generated database records shaped like the ones servers run on, for the
// benchmarks, the tests and the comparison of the two builds. The same shape
// gives the same records with any standard library.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qqwry/builder.h"

namespace kvo_test {

struct Shape {
    size_t nRecords = 530000;
    size_t nCountries = 300;
    size_t nLocations = 30000;
    uint32_t ulSeed = 20240601;
    // Adds what real files hold rarely but a reader must get right all the
    // same: empty texts, texts that begin with a mode byte, texts longer
    // than a script buffer once in UTF-8, ASCII of every kind, characters
    // from both of GBK's extra areas, and ranges of one address. Every text
    // stays within what both builds convert alike: no UTF-8 form reaches
    // 1023 bytes, and no code that only one system's GBK table maps.
    bool bVaried = false;
};

// Records sorted by start address, covering the whole address space. A few
// countries carry most records, locations belong to one country each, and
// neighbouring ranges often repeat a country and location pair, so every
// sharing form of the format appears in proportions like a real file's.
// Texts are GBK; some ranges leave a gap before the next.
std::vector<qqwry::Record> GenerateRecords(const Shape &shape);

// Addresses worth looking up in those records: the first and last address of
// the first and last hundred records and of about two thousand between, then
// two thousand drawn at random.
std::vector<uint32_t> LookupAddresses(const std::vector<qqwry::Record> &records, uint32_t ulSeed);

}  // namespace kvo_test

#endif
