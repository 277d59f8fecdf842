/*
 * Turns sorted records into the bytes of a database: a header, then the data records with their
 * texts, then the index. The records are checked in full before anything is written, and the
 * header is filled in last, when the index's place is known. Three maps remember where texts and
 * pairs were written, so that later records can point back to them. recordAt is called once per
 * record in each of the three passes and must give the same answer every time. WriteDatabaseFile
 * builds everything in memory before it opens the output.
 */
#include "builder.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "byte_writer.h"
#include "output_file.h"
#include "qqwry_format.h"

namespace qqwry {
namespace {

bool StartsWithMode(std::string_view s)
{
    return !s.empty() && (static_cast<uint8_t>(s[0]) == REDIRECT_MODE_1 || static_cast<uint8_t>(s[0]) == REDIRECT_MODE_2);
}

std::string Describe(size_t i)
{
    return "record " + std::to_string(i + 1);
}

bool Validate(size_t count, const std::function<RecordView(size_t)> &recordAt, std::string *error)
{
    uint32_t previousStart = 0;
    for (size_t i = 0; i < count; ++i) {
        const RecordView r = recordAt(i);
        if (r.start > r.end) {
            *error = Describe(i) + ": start address above end address";
            return false;
        }
        // The first record is exempt because it may start at address 0, the initial previousStart.
        // Equal starts are refused; ends are not compared with the next start.
        if (i > 0 && r.start <= previousStart) {
            *error = Describe(i) + ": start address not above the previous record's";
            return false;
        }
        // A zero byte ends a text in the file, so one inside would cut it short; it would also
        // make pair keys ambiguous.
        if (r.country.find('\0') != std::string::npos || r.location.find('\0') != std::string::npos) {
            *error = Describe(i) + ": text holds a NUL byte";
            return false;
        }
        previousStart = r.start;
    }
    return true;
}

}  // namespace

bool BuildDatabase(const std::vector<Record> &records, std::vector<uint8_t> *out, std::string *error)
{
    // The views point into records, which outlives the call, so no text is copied here.
    return BuildDatabase(
        records.size(),
        [&records](size_t i) {
            const Record &r = records[i];
            return RecordView{r.start, r.end, r.country, r.location};
        },
        out, error);
}

bool BuildDatabase(size_t count, const std::function<RecordView(size_t)> &recordAt, std::vector<uint8_t> *out,
                   std::string *error)
{
    std::string scratch;
    if (error == nullptr) {
        error = &scratch;
    }
    // The offset of the last index record is computed from count - 1, which would wrap for zero
    // records.
    if (count == 0) {
        *error = "no records: a database needs at least one";
        return false;
    }
    if (!Validate(count, recordAt, error)) {
        return false;
    }

    // The header, patched below once the index's place is known.
    out->assign(HEADER_LENGTH, 0);
    ByteWriter w(out);

    // Where each text, and each country+location field pair, was written.
    // A pair's key joins its texts with a NUL byte, which no text holds.
    std::unordered_map<std::string, uint32_t> countryAt;
    std::unordered_map<std::string, uint32_t> locationAt;
    std::unordered_map<std::string, uint32_t> pairAt;
    std::vector<uint32_t> dataAt;
    dataAt.reserve(count);

    // A text stored on its own, to be reached only through an offset.
    auto standalone = [&](std::unordered_map<std::string, uint32_t> &seen, const std::string &text) {
        auto it = seen.find(text);
        if (it != seen.end()) {
            return it->second;
        }
        uint32_t at = w.Pos();
        w.Text(text);
        seen.emplace(text, at);
        return at;
    };

    // Reused from record to record, so that most records cost no allocation.
    std::string pairKey;
    std::string country;
    std::string location;
    for (size_t i = 0; i < count; ++i) {
        const RecordView r = recordAt(i);
        country.assign(r.country.data(), r.country.size());
        location.assign(r.location.data(), r.location.size());
        // Texts that must be redirected go first, so that the record itself
        // stays one contiguous run of bytes.
        if (StartsWithMode(country) && !countryAt.count(country)) {
            // Once the text is in the map, the lookup further down finds it and writes a redirect
            // instead of the text.
            standalone(countryAt, country);
        }
        if (StartsWithMode(location) && !locationAt.count(location)) {
            standalone(locationAt, location);
        }

        uint32_t record = w.Pos();
        dataAt.push_back(record);
        w.U32(r.end);

        // Without the separator "ab" + "c" and "a" + "bc" would share a key.
        pairKey.assign(country).append(1, '\0').append(location);
        auto pair = pairAt.find(pairKey);
        if (pair != pairAt.end()) {
            w.U8(REDIRECT_MODE_1);
            w.U24(pair->second);
            continue;
        }

        // Taken after the end address, so a later REDIRECT_MODE_1 leads to the fields and each
        // record keeps its own end.
        uint32_t fields = w.Pos();
        auto countryIt = countryAt.find(country);
        if (countryIt != countryAt.end()) {
            w.U8(REDIRECT_MODE_2);
            w.U24(countryIt->second);
        } else {
            // The position is noted before the text is written, so it is the text's first byte.
            countryAt.emplace(country, w.Pos());
            w.Text(country);
        }

        auto locationIt = locationAt.find(location);
        if (locationIt != locationAt.end()) {
            w.U8(REDIRECT_MODE_2);
            w.U24(locationIt->second);
        } else {
            locationAt.emplace(location, w.Pos());
            w.Text(location);
        }
        pairAt.emplace(pairKey, fields);
    }

    // One check at the end is enough: every offset written so far, and every one in dataAt, is
    // below this position. The index may lie beyond the limit, since the header holds its place in
    // four bytes.
    if (w.Pos() > MAX_OFFSET) {
        *error = "data records need " + std::to_string(w.Pos()) +
                 " bytes; 3-byte offsets reach " + std::to_string(MAX_OFFSET) + " at most";
        return false;
    }

    uint32_t indexStart = w.Pos();
    for (size_t i = 0; i < count; ++i) {
        w.U32(recordAt(i).start);
        w.U24(dataAt[i]);
    }
    w.At(HEADER_FIRST_INDEX).U32(indexStart);
    // Points to the start of the last index record, not past it: with 7-byte records, three of
    // them from 100 on give 114.
    w.At(HEADER_LAST_INDEX).U32(indexStart + static_cast<uint32_t>((count - 1) * INDEX_LENGTH));
    return true;
}

bool WriteDatabaseFile(const std::string &path, const std::vector<Record> &records, std::string *error)
{
    std::string scratch;
    if (error == nullptr) {
        error = &scratch;
    }
    std::vector<uint8_t> bytes;
    if (!BuildDatabase(records, &bytes, error)) {
        return false;
    }
    OutputFile out;
    if (!out.Open(path, error)) {
        return false;
    }
    // A failed write is remembered by out and reported by Commit.
    out.Write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    return out.Commit(error);
}

}  // namespace qqwry
