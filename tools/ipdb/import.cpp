// ipdb import: the maintained qqwry data, published as an IPIP.net database
// (.ipdb), turned into the qqwry.dat the extension reads, all or nothing.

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

std::string Address(uint32_t ip)
{
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." + std::to_string((ip >> 8) & 0xFF) +
           "." + std::to_string(ip & 0xFF);
}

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
    *error = "the file has " + std::to_string(meta.languages.size()) + " languages:";
    const char *separator = " ";
    for (const auto &l : meta.languages) {
        *error += separator + Printable(l.first);
        separator = ", ";
    }
    *error += "; choose one with --language NAME";
    return false;
}

// The record texts of the walk's classes: the texts of each distinct pair,
// and a leaf that holds it, by which its fields are named.
class Texts {
public:
    Texts(const ipipdb::Database &db, const ipipdb::TextMaker &maker) : m_db(db), m_maker(maker) {}

    bool Classify(uint64_t leaf, uint32_t *id, std::string *error)
    {
        auto known = m_ofLeaf.find(leaf);
        if (known != m_ofLeaf.end()) {
            *id = known->second;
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
        m_ofLeaf.emplace(leaf, *id);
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
        std::unordered_map<uint64_t, uint32_t>().swap(m_ofLeaf);
        std::unordered_map<std::string, uint32_t>().swap(m_ofText);
    }

private:
    const ipipdb::Database &m_db;
    const ipipdb::TextMaker &m_maker;
    std::unordered_map<uint64_t, uint32_t> m_ofLeaf;
    std::unordered_map<std::string, uint32_t> m_ofText;
    std::vector<uint64_t> m_leaves;
    std::vector<std::string_view> m_fields;
    ipipdb::Pieces m_pieces;
};

// One text's GBK form, converted field by field so that a character with
// no GBK form is named with its field.
bool ToGbk(const ipipdb::Pieces &pieces, const char *separator, std::string *gbk, Unmappable *unmappable,
           std::string *field, std::string *error)
{
    gbk->clear();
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

    if (qqwry::SameFile(sourcePath, outPath)) {
        return Fail("OUT " + outPath + " is SOURCE itself; name another file (nothing written)");
    }
    std::string source;
    std::string problem;
    if (!ReadWholeFile(sourcePath, &source, &problem)) {
        return Fail(problem);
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

    // Each class's texts in GBK, converted where the class first appears so
    // that a failure names the first range that has it.
    std::vector<std::string> country(texts.Count());
    std::vector<std::string> location(texts.Count());
    std::vector<bool> converted(texts.Count(), false);
    Unmappable unmappable;
    unmappable.replace = options.Has("--replace-unmappable");
    size_t changedTexts = 0;
    std::string firstChange;
    ipipdb::Pieces countryPieces;
    ipipdb::Pieces locationPieces;
    for (const ipipdb::Range &range : ranges) {
        if (converted[range.id]) {
            continue;
        }
        converted[range.id] = true;
        texts.Pieces(range.id, &countryPieces, &locationPieces);
        const std::string where = "range " + Address(range.start) + "-" + Address(range.end);
        const struct {
            const ipipdb::Pieces &pieces;
            const char *separator;
            std::string *gbk;
        } both[] = {{countryPieces, ipipdb::COUNTRY_SEPARATOR, &country[range.id]},
                    {locationPieces, ipipdb::LOCATION_SEPARATOR, &location[range.id]}};
        for (const auto &text : both) {
            std::string field;
            const size_t before = unmappable.replaced;
            if (!ToGbk(text.pieces, text.separator, text.gbk, &unmappable, &field, &problem)) {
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

    std::vector<uint8_t> database;
    const bool built = qqwry::BuildDatabase(
        ranges.size(),
        [&](size_t i) {
            const ipipdb::Range &r = ranges[i];
            return qqwry::RecordView{r.start, r.end, country[r.id], location[r.id]};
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
    const Utf8Console console(outPath != "-");
    std::fprintf(outPath == "-" ? stderr : stdout, "%s\n", summary.c_str());
    return EXIT_OK;
}

}  // namespace ipdb
