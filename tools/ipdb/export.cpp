// ipdb export: every record, or a run of them, as the reader resolves it,
// in the line form of the reader's own export. Only a sound database is
// exported, and the output is all or nothing: a damaged file or a failed
// write ends with status 1 and leaves OUT as it was.

#include <cstdio>

#include "commands.h"
#include "database.h"
#include "ip_check.h"
#include "gbk.h"
#include "qqwry/output_file.h"
#include "qqwry/printable.h"
#include "qqwry/tsv.h"
#include "progress.h"
#include "terminal.h"
#include "usage.h"

namespace ipdb {
namespace {

// An address text as given, with the address it is read as when that
// differs (999.1.1.1 is 231.1.1.1), so that a message about its order
// makes sense.
std::string AsRead(const std::string &text, uint32_t value)
{
    const std::string read = qqwry::FormatAddress(value);
    return read == text ? text : text + " (read as " + read + ")";
}

// Writes the lines of the records the reader's export hands over, in the
// reader's own export line, through the checked output; with --utf8 the
// texts are converted first.
class LineWriter {
public:
    LineWriter(const CIpReader *reader, qqwry::OutputFile *out, bool utf8, Progress *progress)
        : m_reader(reader), m_out(out), m_utf8(utf8), m_progress(progress)
    {
    }

    // The reader's sink: writes one record's line; false, with error() set
    // and nothing written, when a text has no UTF-8 form, and false once the
    // output has failed.
    static bool Take(void *self, const IndexRecord &record, const CByteString &country, const CByteString &location)
    {
        return static_cast<LineWriter *>(self)->Write(record, country, location);
    }

    uint64_t lines() const { return m_lines; }
    const std::string &error() const { return m_error; }

private:
    bool Write(const IndexRecord &record, const CByteString &country, const CByteString &location)
    {
        const char *countryBytes = country.data();
        size_t countrySize = country.size();
        const char *locationBytes = location.data();
        size_t locationSize = location.size();
        if (m_utf8) {
            if (!Utf8(country, "country", &m_country) || !Utf8(location, "location", &m_location)) {
                return false;
            }
            countryBytes = m_country.data();
            countrySize = m_country.size();
            locationBytes = m_location.data();
            locationSize = m_location.size();
        }
        m_reader->WriteExportLine(record, countryBytes, countrySize, locationBytes, locationSize, ToOutput, m_out);
        m_progress->Update(++m_lines);
        return !m_out->Failed();
    }

    static void ToOutput(void *out, const char *bytes, size_t count)
    {
        static_cast<qqwry::OutputFile *>(out)->Write(bytes, count);
    }

    bool Utf8(const CByteString &text, const char *which, std::string *converted)
    {
        m_text.assign(text.data(), text.size());
        std::string why;
        if (!m_convert.Convert(m_text, converted, &why)) {
            m_error = std::string(which) + " text: " + why;
            return false;
        }
        return true;
    }

    const CIpReader *m_reader;
    qqwry::OutputFile *m_out;
    bool m_utf8;
    Progress *m_progress;
    GbkToUtf8 m_convert;
    uint64_t m_lines = 0;
    std::string m_error;
    // Kept from line to line, so that no line allocates.
    std::string m_text;
    std::string m_country;
    std::string m_location;
};

}  // namespace

int RunExport(const Arguments &args)
{
    Options options;
    int status = EXIT_OK;
    if (!StartCommand("export", args, {"--utf8"}, &options, &status)) {
        return status;
    }
    const std::vector<std::string> &pos = options.positional;
    if (pos.size() != 2 && pos.size() != 4) {
        return UsageError("export", "export needs DB and OUT, and optionally START and END");
    }
    const std::string &dbPath = pos[0];
    const std::string &outPath = pos[1];
    const bool ranged = pos.size() == 4;

    Database db;
    if (!OpenForCommand("export", dbPath, HeaderCheck::Required, &db)) {
        return EXIT_FAILED;
    }
    CIpReader &reader = db.reader();
    if (ranged) {
        for (size_t i = 2; i < 4; ++i) {
            if (const char *why = CIpReader::IpTextRefusal(pos[i].data(), pos[i].size())) {
                std::fprintf(stderr, "ipdb export: %s \"%s\" is not an address: %s\n", i == 2 ? "START" : "END",
                             Printable(pos[i]).c_str(), why);
                return EXIT_FAILED;
            }
        }
        // Taken the other way round, the range would be empty and OUT
        // replaced by nothing; the same address twice is a range, though an
        // empty one.
        const uint32_t startValue = reader.IpString2IpValue(pos[2].c_str());
        const uint32_t endValue = reader.IpString2IpValue(pos[3].c_str());
        if (startValue > endValue) {
            std::fprintf(stderr,
                         "ipdb export: the start address %s is above the end address %s: give the lower address "
                         "first\n",
                         AsRead(pos[2], startValue).c_str(), AsRead(pos[3], endValue).c_str());
            return EXIT_FAILED;
        }
    }
    if (outPath != "-" && qqwry::SameFile(dbPath, outPath)) {
        std::fprintf(stderr, "ipdb export: OUT %s is the database itself; name another file\n", outPath.c_str());
        return EXIT_FAILED;
    }

    // The lines of a damaged record would be made up of whatever bytes its
    // offsets lead to, and would build into a database that looks sound.
    const qqwry::VerifyReport report = qqwry::VerifyDatabase(db.file().data(), db.file().size(), 1);
    if (!report.Sound()) {
        std::fprintf(stderr,
                     "ipdb export: qqwry.dat at \"%s\" is damaged: %s; nothing was exported. Check it with ipdb "
                     "verify.\n",
                     dbPath.c_str(), DamageSummary(report).c_str());
        return EXIT_FAILED;
    }

    // The header's bounds, the last record included; or the records from
    // the one holding START up to, not including, the one holding END.
    std::string failure;
    const uint32_t first = reader.GetValue4(HEADER_FIRST_INDEX);
    NoteReadFailure(reader, dbPath, &failure);
    const uint32_t last = reader.GetValue4(HEADER_LAST_INDEX);
    NoteReadFailure(reader, dbPath, &failure);
    uint64_t indexStart = first;
    uint64_t indexEnd = static_cast<uint64_t>(last) + INDEX_LENGTH;
    if (ranged) {
        indexStart = reader.SearchIp(pos[2].c_str());
        NoteReadFailure(reader, dbPath, &failure);
        indexEnd = reader.SearchIp(pos[3].c_str());
        NoteReadFailure(reader, dbPath, &failure);
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "ipdb export: %s; nothing was exported\n", failure.c_str());
        return EXIT_FAILED;
    }
    const uint64_t total = indexEnd > indexStart ? (indexEnd - indexStart + INDEX_LENGTH - 1) / INDEX_LENGTH : 0;

    std::string problem;
    qqwry::OutputFile out;
    if (!out.Open(outPath, &problem)) {
        std::fprintf(stderr, "ipdb export: %s\n", problem.c_str());
        return EXIT_FAILED;
    }
    const Utf8Console console(outPath == "-" && options.Has("--utf8"));
    uint64_t lines = 0;
    {
        // Lines on a terminal would run through the progress line.
        const bool linesOnTerminal = outPath == "-" && IsTerminal(stdout);
        Progress progress("exporting " + std::to_string(total) + " records to " + out.Name(), total, !linesOnTerminal);
        LineWriter writer(&reader, &out, options.Has("--utf8"), &progress);
        // Through the reader's own export, over the bytes that were checked.
        // The end as it is: 2^32 for an index that ends a file of 4 GiB.
        reader.ExportRecords(LineWriter::Take, &writer, static_cast<uint32_t>(indexStart), indexEnd);
        lines = writer.lines();
        // The record it stopped at, when it stopped early.
        const uint64_t at = indexStart + lines * INDEX_LENGTH;
        std::string stopped;
        if (reader.ReadFailed()) {
            stopped = ReadFailure(reader, dbPath);
        } else if (!writer.error().empty()) {
            stopped = writer.error();
        }
        if (!stopped.empty()) {
            // Left out, the text would be lost without a word.
            char place[64];
            std::snprintf(place, sizeof(place), IP_CHECK_RECORD_FORMAT,
                          static_cast<unsigned long long>((at - first) / INDEX_LENGTH + 1),
                          static_cast<unsigned long long>(at));
            out.Abandon(place + stopped);
        }
        if (!out.Failed()) {
            progress.Finish();
        }
    }
    if (!out.Commit(&problem)) {
        std::fprintf(stderr, "ipdb export: %s\n", problem.c_str());
        return EXIT_FAILED;
    }
    std::fprintf(stderr, "wrote %llu lines to %s\n", static_cast<unsigned long long>(lines), out.Name().c_str());
    if (ranged && lines == 0) {
        std::fprintf(stderr,
                     "ipdb export: START and END lie in the same record, and END's record is never written; to "
                     "include it, give an END in a later record\n");
    }
    return EXIT_OK;
}

}  // namespace ipdb
