/*
 * Checks a database from the outside in: first the file's size, then the header's two index
 * offsets, then each index record that fits in the file. The header checks decide whether a walk
 * is possible at all; a misaligned or cut-off index is reported but still walked. Offsets are held
 * in 64 bits, so adding a length to a 4-byte value from the file cannot wrap around.
 */
#include "check.h"

#include <algorithm>

#include "printable.h"
#include "tsv.h"

namespace qqwry {
namespace {

const uint64_t HEADER_LENGTH = 8;
const uint64_t RECORD_LENGTH = INDEX_LENGTH;
// A damaged index repeats the same fault thousands of times; a few examples
// and a count say as much.
const uint64_t MAX_LISTED = 5;

// One kind of per-record problem: the first few are listed, the rest counted.
class Tally {
public:
    // Keeps both pointers without copying, so the list and the text must outlive the tally.
    Tally(std::vector<std::string> *problems, const char *what) : m_problems(problems), m_what(what) {}
    void Add(const std::string &problem)
    {
        // Counting goes on past the limit: seven faults give five lines, and Close adds "... and 2
        // more".
        if (++m_count <= MAX_LISTED) {
            m_problems->push_back(problem);
        }
    }
    void Close()
    {
        // Must be called once after the walk, or the faults beyond the limit go unmentioned.
        if (m_count > MAX_LISTED) {
            m_problems->push_back("... and " + std::to_string(m_count - MAX_LISTED) + " more records with " + m_what);
        }
    }

private:
    std::vector<std::string> *m_problems;
    const char *m_what;
    uint64_t m_count = 0;
};

std::string RecordName(uint64_t number, uint64_t offset)
{
    return "record " + std::to_string(number) + " (index offset " + Hex(offset) + ")";
}

}  // namespace

std::vector<std::string> CheckDatabase(const CIpReader &reader, uint64_t fileSize)
{
    std::vector<std::string> problems;
    const std::string size = std::to_string(fileSize) + " bytes";
    // The header reads below need these 8 bytes, so a shorter file ends the check here.
    if (fileSize < HEADER_LENGTH) {
        problems.push_back("the file is " + size + ", shorter than the 8-byte header");
        return problems;
    }

    const uint64_t first = reader.GetValue4(0);
    const uint64_t last = reader.GetValue4(4);
    bool walkable = true;
    if (first < HEADER_LENGTH) {
        problems.push_back("first index offset " + Hex(first) + " lies inside the 8-byte header");
        walkable = false;
    } else if (first + RECORD_LENGTH > fileSize) {
        problems.push_back("first index offset " + Hex(first) + ": its record lies past the end of the file (" +
                           size + ")");
        walkable = false;
    }
    if (last < first) {
        problems.push_back("last index offset " + Hex(last) + " is below the first index offset " + Hex(first));
        walkable = false;
    } else if ((last - first) % RECORD_LENGTH != 0) {
        problems.push_back("the index spans " + std::to_string(last - first) +
                           " bytes from first to last offset, not a whole number of 7-byte records:"
                           " the header's offsets are misaligned");
    }
    if (last >= first && last + RECORD_LENGTH > fileSize) {
        // With first 8, last 29 and a file of 30 bytes, the header names (29 - 8) / 7 + 1 = 4
        // records, and (30 - 8) / 7 = 3 of them lie inside. The test on the next line keeps its
        // subtraction from wrapping when first is near or past the end.
        uint64_t named = (last - first) / RECORD_LENGTH + 1;
        uint64_t inside = first + RECORD_LENGTH > fileSize ? 0 : (fileSize - first) / RECORD_LENGTH;
        problems.push_back("last index offset " + Hex(last) + ": its record ends past the end of the file (" +
                           size + "); " + std::to_string(inside) + " of the " + std::to_string(named) +
                           " index records lie inside it" + (inside < named ? ": is the file truncated?" : ""));
    }
    if (!walkable) {
        return problems;
    }

    // Only records wholly inside the file are visited, so the walk is
    // bounded by the file's size whatever the header claims.
    const uint64_t stop = std::min(last, fileSize - RECORD_LENGTH);
    Tally order(&problems, "start addresses out of order");
    Tally data(&problems, "data offsets outside the file");
    uint64_t number = 1;
    uint32_t previousStart = 0;
    for (uint64_t at = first; at <= stop; at += RECORD_LENGTH, ++number) {
        // The cast loses nothing: at never exceeds last, which was read from 4 bytes.
        const uint32_t offset32 = static_cast<uint32_t>(at);
        const uint32_t start = reader.GetValue4(offset32);
        const uint64_t dataOffset = reader.GetValue3(offset32 + IP_LENGTH);
        if (number > 1 && start <= previousStart) {
            order.Add(RecordName(number, at) + ": start address " + FormatAddress(start) +
                      " is not above the previous record's " + FormatAddress(previousStart));
        }
        if (dataOffset < HEADER_LENGTH) {
            data.Add(RecordName(number, at) + ": data offset " + Hex(dataOffset) + " lies inside the header");
        } else if (dataOffset + IP_LENGTH > fileSize) {
            // The data must have room for at least the 4-byte end address that opens it; the texts
            // after it are not examined.
            data.Add(RecordName(number, at) + ": data offset " + Hex(dataOffset) +
                     " lies past the end of the file (" + size + ")");
        }
        previousStart = start;
    }
    order.Close();
    data.Close();
    return problems;
}

}  // namespace qqwry
