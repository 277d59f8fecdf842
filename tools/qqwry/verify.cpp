#include "verify.h"

#include <cstring>

#include "encoding.h"
#include "ip_check.h"
#include "printable.h"
#include "tsv.h"

namespace qqwry {
namespace {

const uint64_t HEADER_LENGTH = 8;
const uint64_t RECORD_LENGTH = 7;
const uint8_t MODE_1 = 0x01;
const uint8_t MODE_2 = 0x02;

// The checks of one record, against a file whose header is sound. Offsets
// are widened to 64 bits before any sum, so a damaged offset near 2^24 or a
// text at the end of the file can never wrap back into range.
class RecordChecker {
public:
    RecordChecker(const uint8_t *bytes, uint64_t size)
        : m_bytes(bytes), m_size(size), m_first(Le(0, 4)), m_last(Le(4, 4))
    {
    }

    uint64_t First() const { return m_first; }
    uint64_t Last() const { return m_last; }
    uint64_t Count() const { return (m_last - m_first) / RECORD_LENGTH + 1; }

    // Appends the record's problems to *problems; returns how many.
    size_t Check(uint64_t at, std::vector<std::string> *problems)
    {
        m_problems = problems;
        m_prefix = "record " + std::to_string((at - m_first) / RECORD_LENGTH + 1) + " (index offset " + Hex(at) + "): ";
        m_found = 0;

        const uint32_t start = static_cast<uint32_t>(Le(at, 4));
        if (at > m_first) {
            const uint32_t previous = static_cast<uint32_t>(Le(at - RECORD_LENGTH, 4));
            if (start <= previous) {
                Add("start address " + FormatAddress(start) + " is not above the previous record's " +
                    FormatAddress(previous));
            }
        }
        const uint64_t data = Le(at + 4, 3);
        if (!InData(data, 5)) {
            Add("data offset " + Hex(data) + " lies outside the data area " + DataArea());
            return m_found;
        }
        const uint32_t end = static_cast<uint32_t>(Le(data, 4));
        if (end < start) {
            Add("end address " + FormatAddress(end) + " is below its start address " + FormatAddress(start));
        }
        if (at < m_last) {
            const uint32_t next = static_cast<uint32_t>(Le(at + RECORD_LENGTH, 4));
            if (end >= next) {
                Add("end address " + FormatAddress(end) + " is not below the next record's start address " +
                    FormatAddress(next));
            }
        }
        CheckFields(data + 4);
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
    bool InData(uint64_t at, uint64_t length) const { return at >= HEADER_LENGTH && at + length <= m_first; }

    std::string DataArea() const { return "(0x8 to " + Hex(m_first - 1) + ")"; }

    void Add(const std::string &what)
    {
        m_problems->push_back(m_prefix + what);
        ++m_found;
    }

    // A redirect's 3-byte offset, read at field + 1; false (and a problem)
    // when the field or its target leaves the data area.
    bool Redirect(const char *what, uint64_t field, uint64_t *target)
    {
        if (!InData(field, 4)) {
            Add(std::string(what) + " redirect at " + Hex(field) + " runs past the data area " + DataArea());
            return false;
        }
        *target = Le(field + 1, 3);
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
            Add(std::string(what) + " text at " + Hex(at) + " is not valid GBK (byte " + Hex(begin[bad]) + " at " +
                Hex(at + bad) + ")");
        }
        return true;
    }

    // The country and location fields of a data record, by the reader's rules.
    void CheckFields(uint64_t field)
    {
        uint64_t location = 0;
        const uint8_t mode = m_bytes[field];
        if (mode == MODE_1) {
            uint64_t target = 0;
            if (!Redirect("record", field, &target)) {
                return;
            }
            const uint8_t targetMode = m_bytes[target];
            if (targetMode == MODE_1) {
                const uint64_t again = InData(target, 4) ? Le(target + 1, 3) : target;
                Add("record redirect at " + Hex(field) + " leads to " + Hex(target) + ", which redirects " +
                    (again == target || again == field ? "back to " + Hex(again) + ": a loop"
                                                       : "again to " + Hex(again) + ": a chain the format does not allow"));
                return;
            }
            if (targetMode == MODE_2) {
                uint64_t country = 0;
                if (Redirect("country", target, &country)) {
                    uint64_t length = 0;
                    Text("country", country, &length);
                }
                location = target + 4;
            } else {
                uint64_t length = 0;
                if (!Text("country", target, &length)) {
                    return;
                }
                location = target + length + 1;
            }
        } else if (mode == MODE_2) {
            uint64_t country = 0;
            if (Redirect("country", field, &country)) {
                uint64_t length = 0;
                Text("country", country, &length);
            }
            location = field + 4;
        } else {
            uint64_t length = 0;
            if (!Text("country", field, &length)) {
                return;
            }
            location = field + length + 1;
        }

        if (!InData(location, 1)) {
            Add("location field at " + Hex(location) + " lies outside the data area " + DataArea());
            return;
        }
        const uint8_t locationMode = m_bytes[location];
        if (locationMode == MODE_1 || locationMode == MODE_2) {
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
    std::string m_prefix;
    size_t m_found = 0;
};

// The header's fault in the load check's words, or empty.
std::string HeaderFault(const uint8_t *bytes, uint64_t size)
{
    char fault[IP_CHECK_FAULT_LENGTH];
    const size_t headerBytes = static_cast<size_t>(size < HEADER_LENGTH ? size : HEADER_LENGTH);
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
    for (uint64_t at = checker.First(); at <= checker.Last(); at += RECORD_LENGTH) {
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

std::vector<std::string> CheckRecord(const uint8_t *bytes, uint64_t size, uint32_t indexOffset)
{
    std::vector<std::string> problems;
    if (!HeaderFault(bytes, size).empty()) {
        return problems;
    }
    RecordChecker checker(bytes, size);
    const uint64_t at = indexOffset;
    if (at < checker.First() || at > checker.Last() || (at - checker.First()) % RECORD_LENGTH != 0) {
        return problems;
    }
    checker.Check(at, &problems);
    return problems;
}

}  // namespace qqwry
