#include "verify.h"

#include <cstdio>
#include <cstring>

#include "encoding.h"
#include "ip_check.h"
#include "printable.h"
#include "qqwry_format.h"
#include "tsv.h"

namespace qqwry {
namespace {

// The format's sizes as 64-bit numbers, for the sums below.
const uint64_t HEADER = HEADER_LENGTH;
const uint64_t RECORD = INDEX_LENGTH;
const uint64_t REDIRECT = REDIRECT_LENGTH;

// The checks of one record, against a file whose header is sound. Offsets
// are widened to 64 bits before any sum, so a damaged offset near 2^24 or a
// text at the end of the file can never wrap back into range.
class RecordChecker {
public:
    RecordChecker(const uint8_t *bytes, uint64_t size)
        : m_bytes(bytes), m_size(size), m_first(Le(HEADER_FIRST_INDEX, IP_LENGTH)), m_last(Le(HEADER_LAST_INDEX, IP_LENGTH))
    {
    }

    uint64_t First() const { return m_first; }
    uint64_t Last() const { return m_last; }
    uint64_t Count() const { return (m_last - m_first) / RECORD + 1; }

    // Appends the record's problems to *problems; returns how many.
    size_t Check(uint64_t at, std::vector<std::string> *problems)
    {
        m_problems = problems;
        m_at = at;
        m_found = 0;

        const uint32_t start = static_cast<uint32_t>(Le(at, IP_LENGTH));
        if (at > m_first) {
            const uint32_t previous = static_cast<uint32_t>(Le(at - RECORD, IP_LENGTH));
            if (start <= previous) {
                Add("start address " + FormatAddress(start) + " is not above the previous record's " +
                    FormatAddress(previous));
            }
        }
        const uint64_t data = Le(at + IP_LENGTH, OFFSET_LENGTH);
        // The end address and at least the first byte of the fields, as the
        // extension judges a new file's first and last records.
        if (!DataOffsetInside(data, m_first)) {
            char fault[IP_CHECK_FAULT_LENGTH];
            FormatDataOffsetOutside(fault, sizeof(fault), data, m_first);
            Add(fault);
            return m_found;
        }
        const uint32_t end = static_cast<uint32_t>(Le(data, IP_LENGTH));
        if (end < start) {
            Add("end address " + FormatAddress(end) + " is below its start address " + FormatAddress(start));
        }
        if (at < m_last) {
            const uint32_t next = static_cast<uint32_t>(Le(at + RECORD, IP_LENGTH));
            if (end >= next) {
                Add("end address " + FormatAddress(end) + " is not below the next record's start address " +
                    FormatAddress(next));
            }
        }
        CheckFields(data + IP_LENGTH);
        return m_found;
    }

private:
    uint64_t Le(uint64_t at, int width) const
    {
        uint64_t value = 0;
        for (int i = width - 1; i >= 0; --i) {
            value = (value << 8) | m_bytes[at + static_cast<uint64_t>(i)];
        }
        return value;
    }

    // Whether [at, at + length) lies between the header and the index.
    bool InData(uint64_t at, uint64_t length) const { return at >= HEADER && at + length <= m_first; }

    std::string DataArea() const { return "(0x8 to " + Hex(m_first - 1) + ")"; }

    void Add(const std::string &what)
    {
        // Told only for a record that has a problem: ipdb lookup checks every
        // record it answers from, and most are sound.
        char place[64];
        std::snprintf(place, sizeof(place), IP_CHECK_RECORD_FORMAT,
                      static_cast<unsigned long long>((m_at - m_first) / RECORD + 1),
                      static_cast<unsigned long long>(m_at));
        m_problems->push_back(place + what);
        ++m_found;
    }

    // A redirect's offset, read after its mode byte; false (and a problem)
    // when the field or its target leaves the data area.
    bool Redirect(const char *what, uint64_t field, uint64_t *target)
    {
        if (!InData(field, REDIRECT)) {
            Add(std::string(what) + " redirect at " + Hex(field) + " runs past the data area " + DataArea());
            return false;
        }
        *target = Le(field + 1, OFFSET_LENGTH);
        if (!InData(*target, 1)) {
            Add(std::string(what) + " redirect at " + Hex(field) + " leads to " + Hex(*target) +
                ", outside the data area " + DataArea());
            return false;
        }
        return true;
    }

    // Checks the text at a place inside the data area; its length, or false
    // when it has no end there.
    bool Text(const char *what, uint64_t at, uint64_t *length)
    {
        const uint8_t *begin = m_bytes + at;
        const void *zero = std::memchr(begin, 0, static_cast<size_t>(m_first - at));
        if (zero == nullptr) {
            const bool inFile = std::memchr(begin, 0, static_cast<size_t>(m_size - at)) != nullptr;
            Add(std::string(what) + " text at " + Hex(at) +
                (inFile ? " runs past the data area into the index at " + Hex(m_first)
                        : std::string(" does not end inside the file: no zero byte follows it")));
            return false;
        }
        *length = static_cast<uint64_t>(static_cast<const uint8_t *>(zero) - begin);
        const size_t bad = FindNonGbk(begin, static_cast<size_t>(*length));
        if (bad != *length) {
            Add(std::string(what) + " text at " + Hex(at) + " does not convert from GBK to UTF-8 (byte " + Hex(begin[bad]) + " at " +
                Hex(at + bad) + ")");
        }
        return true;
    }

    // The country field at field, its text in place or where a
    // REDIRECT_MODE_2 sends it; false when its text in place has no end,
    // else *location is where the location field follows.
    bool CountryField(uint64_t field, uint64_t *location)
    {
        if (m_bytes[field] == REDIRECT_MODE_2) {
            uint64_t country = 0;
            if (Redirect("country", field, &country)) {
                uint64_t length = 0;
                Text("country", country, &length);
            }
            *location = field + REDIRECT;
            return true;
        }
        uint64_t length = 0;
        if (!Text("country", field, &length)) {
            return false;
        }
        *location = field + length + 1;
        return true;
    }

    // The country and location fields of a data record, by the reader's rules.
    void CheckFields(uint64_t field)
    {
        if (m_bytes[field] == REDIRECT_MODE_1) {
            // Both fields stand at the target, where a second record
            // redirect would be a chain or a loop.
            uint64_t target = 0;
            if (!Redirect("record", field, &target)) {
                return;
            }
            if (m_bytes[target] == REDIRECT_MODE_1) {
                const uint64_t again = InData(target, REDIRECT) ? Le(target + 1, OFFSET_LENGTH) : target;
                Add("record redirect at " + Hex(field) + " leads to " + Hex(target) + ", which redirects " +
                    (again == target || again == field ? "back to " + Hex(again) + ": a loop"
                                                       : "again to " + Hex(again) + ": a chain the format does not allow"));
                return;
            }
            field = target;
        }
        uint64_t location = 0;
        if (!CountryField(field, &location)) {
            return;
        }

        if (!InData(location, 1)) {
            Add("location field at " + Hex(location) + " lies outside the data area " + DataArea());
            return;
        }
        const uint8_t locationMode = m_bytes[location];
        if (locationMode == REDIRECT_MODE_1 || locationMode == REDIRECT_MODE_2) {
            if (!Redirect("location", location, &location)) {
                return;
            }
        }
        uint64_t length = 0;
        Text("location", location, &length);
    }

    const uint8_t *m_bytes;
    uint64_t m_size;
    uint64_t m_first;
    uint64_t m_last;
    std::vector<std::string> *m_problems = nullptr;
    uint64_t m_at = 0;  // the record being checked
    size_t m_found = 0;
};

// The header's fault in the load check's words, or empty.
std::string HeaderFault(const uint8_t *bytes, uint64_t size)
{
    char fault[IP_CHECK_FAULT_LENGTH];
    const size_t headerBytes = static_cast<size_t>(size < HEADER ? size : HEADER);
    if (CheckIpDataHeader(bytes, headerBytes, size, fault, sizeof(fault))) {
        return std::string();
    }
    return fault;
}

}  // namespace

VerifyReport VerifyDatabase(const uint8_t *bytes, uint64_t size, size_t maxListed)
{
    VerifyReport report;
    report.headerFault = HeaderFault(bytes, size);
    if (!report.headerFault.empty()) {
        return report;
    }
    RecordChecker checker(bytes, size);
    report.records = checker.Count();
    std::vector<std::string> problems;
    for (uint64_t at = checker.First(); at <= checker.Last(); at += RECORD) {
        problems.clear();
        const size_t found = checker.Check(at, &problems);
        if (found == 0) {
            continue;
        }
        report.problems += found;
        ++report.damagedRecords;
        for (const std::string &line : problems) {
            if (report.listed.size() < maxListed) {
                report.listed.push_back(line);
            }
        }
    }
    return report;
}

RecordChecks::RecordChecks(const uint8_t *bytes, uint64_t size)
    : m_bytes(bytes), m_size(size), m_headerSound(HeaderFault(bytes, size).empty())
{
}

const std::vector<std::string> &RecordChecks::Of(uint32_t indexOffset)
{
    m_problems.clear();
    if (!m_headerSound) {
        return m_problems;
    }
    RecordChecker checker(m_bytes, m_size);
    const uint64_t at = indexOffset;
    if (at >= checker.First() && at <= checker.Last() && (at - checker.First()) % RECORD == 0) {
        checker.Check(at, &m_problems);
    }
    return m_problems;
}

std::vector<std::string> CheckRecord(const uint8_t *bytes, uint64_t size, uint32_t indexOffset)
{
    RecordChecks checks(bytes, size);
    return checks.Of(indexOffset);
}

}  // namespace qqwry
