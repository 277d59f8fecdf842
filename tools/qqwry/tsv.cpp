/*
 * Turns tab-separated text into records and back, stopping at the first fault. ParseTsv cuts the
 * text into lines and hands each to ParseRecord, which splits it, reads both addresses and
 * converts both texts; ParseTsv then compares the new range with the last record kept. ParseRecord
 * words its own errors and ParseTsv puts the line number in front. Addresses are 32-bit numbers
 * with the first component highest, so comparing numbers compares addresses.
 */
#include "tsv.h"

#include <utility>

#include "printable.h"

namespace qqwry {
namespace {

const char TAB = '\t';
const size_t FIELD_COUNT = 4;

// Keeps empty fields: n tabs give n + 1 fields, so "a", two tabs and "b" give three with an empty
// middle one, and an empty line gives one.
std::vector<std::string> SplitTabs(const std::string &line)
{
    std::vector<std::string> fields;
    size_t begin = 0;
    for (;;) {
        size_t tab = line.find(TAB, begin);
        if (tab == std::string::npos) {
            fields.push_back(line.substr(begin));
            return fields;
        }
        fields.push_back(line.substr(begin, tab - begin));
        begin = tab + 1;
    }
}

// Quotes a field for a message: its beginning, shown printable.
std::string Quote(const std::string &text)
{
    const size_t MAX_SHOWN = 40;
    if (text.size() > MAX_SHOWN) {
        return "\"" + Printable(text.substr(0, MAX_SHOWN)) + "...\"";
    }
    return "\"" + Printable(text) + "\"";
}

// On failure *record may be partly filled, so the caller must drop it.
bool ParseRecord(const std::string &line, const TextConverter &convert, Record *record,
                 std::string *error)
{
    std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() != FIELD_COUNT) {
        *error = std::to_string(fields.size()) +
                 (fields.size() == 1 ? " field" : " fields") +
                 ", expected 4 separated by tabs: start, end, country, location";
        return false;
    }
    if (!ParseAddress(fields[0], &record->start)) {
        *error = "start address " + Quote(fields[0]) + " is not a dotted quad a.b.c.d (0-255, no leading zeros)";
        return false;
    }
    if (!ParseAddress(fields[1], &record->end)) {
        *error = "end address " + Quote(fields[1]) + " is not a dotted quad a.b.c.d (0-255, no leading zeros)";
        return false;
    }
    if (record->start > record->end) {
        *error = "start address " + fields[0] + " is above end address " + fields[1];
        return false;
    }
    const char *names[2] = {"country", "location"};
    std::string *texts[2] = {&record->country, &record->location};
    for (size_t i = 0; i < 2; ++i) {
        *texts[i] = fields[2 + i];
        // Looked for before convert runs, so the converter is never handed a text with a NUL byte.
        if (texts[i]->find('\0') != std::string::npos) {
            *error = std::string(names[i]) + " text holds a NUL byte, which would end it early";
            return false;
        }
        std::string why;
        if (convert && !convert(texts[i], &why)) {
            *error = std::string(names[i]) + " text: " + why;
            return false;
        }
    }
    return true;
}

}  // namespace

bool ParseAddress(const std::string &text, uint32_t *value, LeadingZeros zeros)
{
    uint32_t result = 0;
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') {
                return false;
            }
            ++pos;
        }
        const size_t begin = pos;
        uint32_t component = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            component = component * 10 + static_cast<uint32_t>(text[pos] - '0');
            // Tested after each digit: component is at most 255 before a step, so it reaches 2559
            // at most and a long run of digits cannot overflow it.
            if (component > 255) {
                return false;
            }
            ++pos;
        }
        const size_t digits = pos - begin;
        // A lone "0" passes; "010" is refused or, with Allowed, read as decimal 10, not octal. A
        // component without digits, as in "1..2.3", fails either way.
        if (digits == 0 || (zeros == LeadingZeros::Refused && digits > 1 && text[begin] == '0')) {
            return false;
        }
        result = (result << 8) | component;
    }
    // Refuses text left after the fourth component, as in "1.2.3.4.5". *value is written only
    // after this test, so a failed call leaves it alone.
    if (pos != text.size()) {
        return false;
    }
    *value = result;
    return true;
}

std::string FormatAddress(uint32_t value)
{
    return std::to_string(value >> 24) + "." + std::to_string((value >> 16) & 0xFF) + "." +
           std::to_string((value >> 8) & 0xFF) + "." + std::to_string(value & 0xFF);
}

std::string FormatLine(const Record &record)
{
    return FormatAddress(record.start) + TAB + FormatAddress(record.end) + TAB + record.country + TAB +
           record.location + "\n";
}

bool ParseTsv(const std::string &text, const TextConverter &convert, std::vector<Record> *records,
              std::string *error)
{
    // After a failure the vector holds the records of the lines before the faulty one.
    records->clear();
    size_t begin = 0;
    size_t lineNumber = 0;
    while (begin < text.size()) {
        ++lineNumber;
        size_t feed = text.find('\n', begin);
        size_t end = feed == std::string::npos ? text.size() : feed;
        std::string line = text.substr(begin, end - begin);
        begin = feed == std::string::npos ? text.size() : feed + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }

        Record record;
        std::string why;
        // A blank line is not skipped: it splits into one field and is refused here.
        if (!ParseRecord(line, convert, &record, &why)) {
            *error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        }
        // A lookup finds a record by its start alone, so a range that
        // reaches into the next one would answer for addresses it does not
        // hold.
        if (!records->empty() && record.start <= records->back().end) {
            const Record &previous = records->back();
            *error = "line " + std::to_string(lineNumber) + ": start address " + FormatAddress(record.start) +
                     (record.start <= previous.start ? " is not above the previous line's start "
                                                     : " lies inside the previous line's range, which ends at ") +
                     FormatAddress(record.start <= previous.start ? previous.start : previous.end) +
                     ": lines must be sorted by address and must not overlap";
            return false;
        }
        records->push_back(std::move(record));
    }
    // Only an empty text gets here without records, since each line either adds one or fails.
    if (records->empty()) {
        *error = "no lines: a database needs at least one record";
        return false;
    }
    return true;
}

}  // namespace qqwry
