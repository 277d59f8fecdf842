#ifndef KVO_TOOLS_QQWRY_VERIFY_H
#define KVO_TOOLS_QQWRY_VERIFY_H

// The full check behind `ipdb verify` and `ipdb info`: the header as the
// extension checks it at load, then every record. It works on the file's
// bytes in memory (a real database is about 10 MB, read in a few large
// runs), so a walk over half a million records takes a fraction of a
// second, where reading each field through the reader's stream would take
// seconds.

#include <cstdint>
#include <string>
#include <vector>

namespace qqwry {

struct VerifyReport {
    // The header's fault in the extension's load check words; empty when the
    // header is sound. The records are walked only when it is.
    std::string headerFault;
    uint64_t records = 0;         // index records walked
    uint64_t problems = 0;        // problems found in them
    uint64_t damagedRecords = 0;  // records with at least one problem
    // The first problems in index order, one line each, starting with
    // "record N (index offset 0x...)".
    std::vector<std::string> listed;

    bool Sound() const { return headerFault.empty() && problems == 0; }
};

// Checks a whole database file, given as its bytes. For each record:
//   - its end address is at least its start and below the next record's
//     start (so the start addresses ascend as the search needs);
//   - its data offset, every redirect and every text offset stay inside the
//     data area, between the header and the index;
//   - no record redirect leads to another one: the format follows one, and
//     a second would be a chain or a loop;
//   - both texts end inside the data area and convert from GBK to UTF-8
//     whole, as a lookup in UTF-8 converts them (FindNonGbk).
// Lists at most maxListed problems, counts all of them.
VerifyReport VerifyDatabase(const uint8_t *bytes, uint64_t size, size_t maxListed);

// The same checks for the one record at indexOffset (with its neighbours'
// start addresses), as lines like VerifyReport::listed; empty for a sound
// record, and for a file whose header is not sound or an offset that is
// not one of its index records.
std::vector<std::string> CheckRecord(const uint8_t *bytes, uint64_t size, uint32_t indexOffset);

// CheckRecord for many records of one file, as ipdb lookup checks each
// record it answers from: the header is checked once, and a sound record
// costs no allocation. The bytes must outlive it.
class RecordChecks {
public:
    RecordChecks(const uint8_t *bytes, uint64_t size);

    // CheckRecord's lines for the record at indexOffset; the vector is
    // reused by the next call.
    const std::vector<std::string> &Of(uint32_t indexOffset);

private:
    const uint8_t *m_bytes;
    uint64_t m_size;
    bool m_headerSound;
    std::vector<std::string> m_problems;
};

inline VerifyReport VerifyDatabase(const std::vector<uint8_t> &file, size_t maxListed)
{
    return VerifyDatabase(file.data(), file.size(), maxListed);
}

inline std::vector<std::string> CheckRecord(const std::vector<uint8_t> &file, uint32_t indexOffset)
{
    return CheckRecord(file.data(), file.size(), indexOffset);
}

}  // namespace qqwry

#endif
