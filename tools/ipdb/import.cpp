// ipdb import: the maintained qqwry data, published as an IPIP.net database
// (.ipdb), turned into the qqwry.dat the extension reads, all or nothing.

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "commands.h"
#include "database.h"
#include "gbk.h"
#include "ipipdb.h"
#include "progress.h"
#include "qqwry/builder.h"
#include "qqwry/output_file.h"
#include "qqwry/tsv.h"
#include "qqwry/verify.h"
#include "qqwry_format.h"
#include "terminal.h"
#include "usage.h"
#include "whole_file.h"

namespace ipdb {
namespace {

// The most records a qqwry.dat can hold: each takes at least its end address
// and two empty texts in the data area, which 3-byte offsets reach. The walk
// stops past it, so that no tree's shape makes the work larger.
const uint64_t MAX_RECORDS = (uint64_t(MAX_OFFSET) + 1 - HEADER_LENGTH) / (IP_LENGTH + 2);
const uint64_t IPV4_ADDRESSES = uint64_t(1) << 32;

std::vector<std::string> FieldList(const std::string &value)
{
    std::vector<std::string> names;
    size_t begin = 0;
    while (begin <= value.size() && !value.empty()) {
        const size_t comma = value.find(',', begin);
        names.push_back(value.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
        if (comma == std::string::npos) {
            break;
        }
        begin = comma + 1;
    }
    return names;
}

int Fail(const std::string &message)
{
    std::fprintf(stderr, "ipdb import: %s\n", message.c_str());
    return EXIT_FAILED;
}

// The file's one language, or the one asked for.
bool ChooseLanguage(const ipipdb::Metadata &meta, const Options &options, std::string *language, std::string *error)
{
    *language = options.Value("--language", "");
    if (!language->empty() || meta.languages.size() == 1) {
        if (language->empty()) {
            *language = meta.languages[0].first;
        }
        return true;
    }
    *error = "the file has " + std::to_string(meta.languages.size()) + " languages:" + ipipdb::LanguageList(meta) +
             "; choose one with --language NAME";
    return false;
}

// Each leaf's class, asked for millions of times by the walk (2.4 million
// leaf children in the 2026 edition, for 178,475 records): open addressing
// over two arrays, a probe or two where a node-based map would chase a
// pointer for each.
class LeafIds {
public:
    explicit LeafIds(size_t expected)
    {
        size_t room = 16;
        while (room < expected * 2) {
            room *= 2;
        }
        Resize(room);
    }

    const uint32_t *Find(uint64_t leaf) const
    {
        for (size_t at = Slot(leaf);; at = (at + 1) & m_mask) {
            if (m_keys[at] == leaf) {
                return &m_ids[at];
            }
            if (m_keys[at] == EMPTY) {
                return nullptr;
            }
        }
    }

    void Add(uint64_t leaf, uint32_t id)
    {
        if ((m_count + 1) * 2 > m_keys.size()) {
            std::vector<uint64_t> keys;
            std::vector<uint32_t> ids;
            keys.swap(m_keys);
            ids.swap(m_ids);
            Resize(keys.size() * 2);
            for (size_t i = 0; i < keys.size(); ++i) {
                if (keys[i] != EMPTY) {
                    Put(keys[i], ids[i]);
                }
            }
        }
        Put(leaf, id);
    }

private:
    // No leaf: node numbers are 32-bit.
    static constexpr uint64_t EMPTY = UINT64_MAX;

    void Resize(size_t room)
    {
        m_keys.assign(room, EMPTY);
        m_ids.assign(room, 0);
        m_mask = room - 1;
        m_count = 0;
    }
    size_t Slot(uint64_t leaf) const { return static_cast<size_t>((leaf * 0x9E3779B97F4A7C15ull) >> 32) & m_mask; }
    void Put(uint64_t leaf, uint32_t id)
    {
        size_t at = Slot(leaf);
        while (m_keys[at] != EMPTY) {
            at = (at + 1) & m_mask;
        }
        m_keys[at] = leaf;
        m_ids[at] = id;
        ++m_count;
    }

    std::vector<uint64_t> m_keys;
    std::vector<uint32_t> m_ids;
    size_t m_mask = 0;
    size_t m_count = 0;
};

// The record texts of the walk's classes: the texts of each distinct pair,
// and a leaf that holds it, by which its fields are named.
class Texts {
public:
    // A file has far fewer records than nodes (178,475 to 3,583,950 in the
    // 2026 edition): room for them from the start spares the rehashes.
    Texts(const ipipdb::Database &db, const ipipdb::TextMaker &maker)
        : m_db(db), m_maker(maker), m_ofLeaf(ExpectedRecords(db))
    {
        m_ofText.reserve(ExpectedRecords(db));
    }

    bool Classify(uint64_t leaf, uint32_t *id, std::string *error)
    {
        if (const uint32_t *known = m_ofLeaf.Find(leaf)) {
            *id = *known;
            return true;
        }
        std::string key;
        if (leaf != m_db.metadata().nodeCount) {  // that one has no data: two empty texts
            if (!m_db.Record(leaf, &m_fields, error)) {
                return false;
            }
            m_maker.CountryPieces(m_fields, &m_pieces);
            key = ipipdb::Join(m_pieces, ipipdb::COUNTRY_SEPARATOR);
            key.push_back('\t');  // no text holds one
            m_maker.LocationPieces(m_fields, &m_pieces);
            key += ipipdb::Join(m_pieces, ipipdb::LOCATION_SEPARATOR);
        } else {
            key = "\t";
        }
        auto pair = m_ofText.emplace(std::move(key), static_cast<uint32_t>(m_leaves.size()));
        if (pair.second) {
            m_leaves.push_back(leaf);
        }
        *id = pair.first->second;
        m_ofLeaf.Add(leaf, *id);
        return true;
    }

    size_t Count() const { return m_leaves.size(); }

    // The UTF-8 texts of a class, each as its fields' pieces.
    void Pieces(uint32_t id, ipipdb::Pieces *country, ipipdb::Pieces *location)
    {
        country->clear();
        location->clear();
        const uint64_t leaf = m_leaves[id];
        std::string ignored;
        if (leaf != m_db.metadata().nodeCount && m_db.Record(leaf, &m_fields, &ignored)) {
            m_maker.CountryPieces(m_fields, country);
            m_maker.LocationPieces(m_fields, location);
        }
    }

    // Once the walk is done: only the leaves are needed from then on.
    void DropIndex()
    {
        m_ofLeaf = LeafIds(0);
        std::unordered_map<std::string, uint32_t>().swap(m_ofText);
    }

private:
    static size_t ExpectedRecords(const ipipdb::Database &db)
    {
        return static_cast<size_t>(std::min<uint64_t>(db.metadata().nodeCount / 8, 1u << 18));
    }

    const ipipdb::Database &m_db;
    const ipipdb::TextMaker &m_maker;
    LeafIds m_ofLeaf;
    std::unordered_map<std::string, uint32_t> m_ofText;
    std::vector<uint64_t> m_leaves;
    std::vector<std::string_view> m_fields;
    ipipdb::Pieces m_pieces;
};

// A text in the buffer of all the GBK texts.
struct Span {
    size_t at = 0;
    size_t size = 0;
};

// One text's GBK form, appended to *gbk, converted field by field so that a
// character with no GBK form is named with its field.
bool ToGbk(const ipipdb::Pieces &pieces, const char *separator, std::string *gbk, Unmappable *unmappable,
           std::string *field, std::string *error)
{
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string piece(pieces[i].second);
        const size_t before = unmappable->replaced;
        if (!Utf8ToGbk(&piece, error, unmappable)) {
            *field = std::string(pieces[i].first);
            return false;
        }
        if (before == 0 && unmappable->replaced > 0) {
            *field = std::string(pieces[i].first);
        }
        if (i > 0) {
            *gbk += separator;
        }
        *gbk += piece;
    }
    return true;
}

std::string Percent(uint64_t part, uint64_t whole)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

}  // namespace

int RunImport(const Arguments &args)
{
    Options options;
    int status = EXIT_OK;
    if (!StartCommand("import", args, {"--replace-unmappable"}, &options, &status,
                      {"--language", "--country", "--location"})) {
        return status;
    }
    if (options.positional.size() != 2) {
        return UsageError("import", "import needs SOURCE (an IPIP.net .ipdb file) and OUT");
    }
    const std::string &sourcePath = options.positional[0];
    const std::string &outPath = options.positional[1];
    const std::string nothing = "; nothing written to " + outPath;
    // The messages name texts of the file, its edition among them.
    const Utf8Console console(true);

    if (qqwry::SameFile(sourcePath, outPath)) {
        return Fail("OUT " + outPath + " is SOURCE itself; name another file (nothing written)");
    }
    std::string source;
    std::string problem;
    if (!ReadWholeFile(sourcePath, "the .ipdb file", &source, &problem)) {
        return Fail(problem + nothing);
    }
    if (source.empty()) {
        return Fail(sourcePath + " is empty, not an IPIP.net database (.ipdb)" + nothing);
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(source.data());
    ipipdb::Database db;
    if (!db.Open(bytes, source.size(), &problem)) {
        std::string hint;
        if (qqwry::VerifyDatabase(bytes, source.size(), 0).headerFault.empty()) {
            hint = " (it reads as a qqwry.dat: that is what import writes, and the extension reads it as it is)";
        }
        return Fail(sourcePath + " is not a sound IPIP.net database (.ipdb): " + problem + hint + nothing);
    }

    ipipdb::TextRule rule;
    if (options.values.count("--country") != 0) {
        rule.country = FieldList(options.Value("--country", ""));
    }
    if (options.values.count("--location") != 0) {
        rule.location = FieldList(options.Value("--location", ""));
    }
    std::string language;
    ipipdb::TextMaker maker;
    if (!ChooseLanguage(db.metadata(), options, &language, &problem) ||
        !maker.Prepare(db.metadata(), language, rule, &problem)) {
        return Fail(sourcePath + ": " + problem + nothing);
    }

    Texts texts(db, maker);
    std::vector<ipipdb::Range> ranges;
    {
        Progress progress("reading " + sourcePath, IPV4_ADDRESSES, outPath != "-" || !IsTerminal(stdout));
        const bool walked = ipipdb::WalkIpv4(
            db, [&texts](uint64_t leaf, uint32_t *id, std::string *error) { return texts.Classify(leaf, id, error); },
            MAX_RECORDS, &ranges, &problem, [&progress](uint64_t done) { progress.Update(done); });
        if (!walked) {
            if (ranges.size() >= MAX_RECORDS) {
                problem += ", and a qqwry.dat holds " + std::to_string(MAX_RECORDS) + " records at most";
            }
            return Fail(sourcePath + ": " + problem + nothing);
        }
        progress.Finish();
    }
    texts.DropIndex();

    ranges.shrink_to_fit();

    // Each class's texts in GBK, converted where the class first appears so
    // that a failure names the first range that has it; all of them in one
    // buffer, which costs less than a string each.
    std::string gbk;
    std::vector<Span> country(texts.Count());
    std::vector<Span> location(texts.Count());
    std::vector<bool> converted(texts.Count(), false);
    Unmappable unmappable;
    unmappable.replace = options.Has("--replace-unmappable");
    size_t changedTexts = 0;
    std::string firstChange;
    ipipdb::Pieces countryPieces;
    ipipdb::Pieces locationPieces;
    for (size_t i = 0; i < ranges.size(); ++i) {
        const ipipdb::Range &range = ranges[i];
        if (converted[range.id]) {
            continue;
        }
        converted[range.id] = true;
        texts.Pieces(range.id, &countryPieces, &locationPieces);
        const std::string where =
            "range " + qqwry::FormatAddress(range.start) + "-" + qqwry::FormatAddress(ipipdb::RangeEnd(ranges, i));
        const struct {
            const ipipdb::Pieces &pieces;
            const char *separator;
            Span *span;
        } both[] = {{countryPieces, ipipdb::COUNTRY_SEPARATOR, &country[range.id]},
                    {locationPieces, ipipdb::LOCATION_SEPARATOR, &location[range.id]}};
        for (const auto &text : both) {
            std::string field;
            const size_t before = unmappable.replaced;
            text.span->at = gbk.size();
            const bool done = ToGbk(text.pieces, text.separator, &gbk, &unmappable, &field, &problem);
            text.span->size = gbk.size() - text.span->at;
            if (!done) {
                return Fail(sourcePath + ": " + where + ", field " + field + ": " + problem +
                            " (--replace-unmappable writes \"?\" for it)" + nothing);
            }
            if (unmappable.replaced > before && changedTexts++ == 0) {
                firstChange = where + ", field " + field + ": " + unmappable.first;
            }
        }
    }
    // As the extension names it: the last record's location text.
    texts.Pieces(ranges.back().id, &countryPieces, &locationPieces);
    const std::string edition = ipipdb::Join(locationPieces, ipipdb::LOCATION_SEPARATOR);
    std::string().swap(source);  // the records hold all that is needed now

    // The file's whole size at once, so that it never grows by a copy: the
    // data area at most 16 MiB (a record takes at most its end address,
    // two redirects and a text of its own), then the index.
    std::vector<uint8_t> database;
    const uint64_t dataBound = HEADER_LENGTH + ranges.size() * uint64_t(IP_LENGTH + 2 * REDIRECT_LENGTH) + gbk.size() +
                               2 * texts.Count();
    database.reserve(static_cast<size_t>(std::min<uint64_t>(dataBound, uint64_t(MAX_OFFSET) + 1) +
                                         ranges.size() * uint64_t(INDEX_LENGTH)));
    auto view = [&gbk](const Span &span) { return std::string_view(gbk.data() + span.at, span.size); };
    const bool built = qqwry::BuildDatabase(
        ranges.size(),
        [&](size_t i) {
            const ipipdb::Range &r = ranges[i];
            return qqwry::RecordView{r.start, ipipdb::RangeEnd(ranges, i), view(country[r.id]), view(location[r.id])};
        },
        &database, &problem);
    if (!built) {
        return Fail(sourcePath + ": " + problem +
                    ": choose shorter texts with --country or --location (as --location isp_domain)" + nothing);
    }
    const qqwry::VerifyReport report = qqwry::VerifyDatabase(database, 1);
    if (!report.Sound()) {
        return Fail("the database made from " + sourcePath + " fails the check: " +
                    (report.headerFault.empty() ? report.listed.front() : report.headerFault) + nothing);
    }

    qqwry::OutputFile out;
    if (!out.Open(outPath, &problem)) {
        return Fail(problem);
    }
    out.Write(reinterpret_cast<const char *>(database.data()), database.size());
    if (!out.Commit(&problem)) {
        return Fail(problem);
    }
    const uint32_t dataEnd = static_cast<uint32_t>(database[0]) | (static_cast<uint32_t>(database[1]) << 8) |
                             (static_cast<uint32_t>(database[2]) << 16) | (static_cast<uint32_t>(database[3]) << 24);
    std::string summary = "wrote " + out.Name() + ": " + std::to_string(ranges.size()) + " records, edition \"" +
                          edition + "\", data area " + std::to_string(dataEnd) + " bytes (" +
                          Percent(dataEnd, uint64_t(MAX_OFFSET) + 1) + " of the 16 MiB that offsets reach)";
    if (changedTexts > 0) {
        summary += "; " + std::to_string(changedTexts) + (changedTexts == 1 ? " text" : " texts") +
                   " had characters with no GBK form written as \"?\", the first: " + firstChange;
    }
    std::fprintf(outPath == "-" ? stderr : stdout, "%s\n", summary.c_str());
    return EXIT_OK;
}

}  // namespace ipdb
