#ifndef KVO_TOOLS_QQWRY_BUILDER_H
#define KVO_TOOLS_QQWRY_BUILDER_H

// Writes qqwry.dat databases from records. Used by `ipdb build`, the tests,
// the fuzzers' seed corpora and the benchmarks.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qqwry {

struct Record {
    uint32_t start = 0;    // first address of the range
    uint32_t end = 0;      // last address of the range
    std::string country;   // database bytes (GBK), no NUL byte
    std::string location;  // database bytes (GBK), no NUL byte
};

// Lays out a database from records sorted by start address. Texts are
// shared the way real databases share them, so every form of the format
// appears: a country text in place; REDIRECT_MODE_2 for a country text
// already written; REDIRECT_MODE_1 for a country and location pair already
// written; a redirected location field for a location text already written.
// A text that begins with a mode byte is always stored elsewhere and
// redirected to, since in place it would read as a redirect.
//
// Returns false and sets *error when the records cannot form a database
// (out of order, start above end, a NUL byte in a text, or more data than
// 3-byte offsets can reach).
bool BuildDatabase(const std::vector<Record> &records, std::vector<uint8_t> *out, std::string *error);

// A record whose texts are held elsewhere, for a caller whose records share
// a few texts (ipdb import): the records then cost no copy of their texts.
struct RecordView {
    uint32_t start = 0;
    uint32_t end = 0;
    std::string_view country;
    std::string_view location;
};

// BuildDatabase over count records, the i-th given by recordAt(i) (called
// more than once for one record).
bool BuildDatabase(size_t count, const std::function<RecordView(size_t)> &recordAt, std::vector<uint8_t> *out,
                   std::string *error);

// BuildDatabase, then writes the bytes to path as OutputFile writes, all or
// nothing: a failure never leaves a partial file behind.
bool WriteDatabaseFile(const std::string &path, const std::vector<Record> &records, std::string *error);

}  // namespace qqwry

#endif
