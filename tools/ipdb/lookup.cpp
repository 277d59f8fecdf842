// ipdb lookup: one output line per address, so that a list of addresses
// and its answers can be pasted side by side.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "database.h"
#include "qqwry/encoding.h"
#include "qqwry/tsv.h"
#include "qqwry/verify.h"
#include "terminal.h"
#include "usage.h"
#include "byte_string.h"

namespace ipdb {
namespace {

enum class Format { Texts, Tsv, Json };

// A JSON string: quotes, backslashes and control bytes escaped; bytes that
// are not UTF-8 (an argument can hold anything) become U+FFFD.
std::string JsonString(const std::string &text)
{
    std::string out = "\"";
    for (size_t pos = 0; pos < text.size();) {
        uint32_t codePoint = 0;
        const size_t length = qqwry::Utf8SequenceLength(text, pos, &codePoint);
        if (length == 0) {
            out += "\\ufffd";
            ++pos;
            continue;
        }
        if (codePoint == '"' || codePoint == '\\') {
            out += '\\';
            out += static_cast<char>(codePoint);
        } else if (codePoint < 0x20 || codePoint == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned>(codePoint));
            out += escaped;
        } else {
            out.append(text, pos, length);
        }
        pos += length;
    }
    return out + "\"";
}

class Lookup {
public:
    Lookup(CIpReader *reader, const std::string &path, const FileBytes &file, Format format, bool raw)
        : m_reader(reader), m_path(path), m_checks(file.data(), file.size()), m_format(format), m_raw(raw)
    {
    }

    // Prints the answer for one address text: an argument (line 0) or the
    // given line of standard input, as messages name it.
    void Answer(const std::string &text, unsigned long line)
    {
        // Four components of 0-255 are what a person means by an address,
        // and the extension reads them as the same value; it also reads
        // looser texts (999.1.1.1, 1.2.3.4.5, 10.20.30, a bare number), and
        // a script may rely on that.
        uint32_t value = 0;
        if (!qqwry::ParseAddress(text, &value, qqwry::LeadingZeros::Allowed)) {
            // Read with its length: a NUL byte would cut the text short and
            // let a prefix pass.
            if (const char *why = CIpReader::IpTextRefusal(text.data(), text.size())) {
                Unanswered(text, "not an address");
                std::fprintf(stderr, "ipdb lookup: %s\"%s\" is not an address: %s\n", Where(line).c_str(),
                             Printable(text).c_str(), why);
                m_failed = true;
                return;
            }
            value = m_reader->IpString2IpValue(text.c_str());
            std::fprintf(stderr, "ipdb lookup: %swarning: \"%s\" is not a plain a.b.c.d address; it is read as %s, as the extension reads it\n",
                         Where(line).c_str(), text.c_str(), qqwry::FormatAddress(value).c_str());
        }

        // One lookup, as the extension makes it, gives the texts and the
        // record found, with its range, from the bytes that were checked.
        // A read that fails leaves no answer to stand, not even an empty
        // one that the file might hold.
        uint32_t index = 0;
        IndexRecord record;
        m_reader->GetAddressByIp(value, m_country, m_location, &index, &record);
        if (m_reader->ReadFailed()) {
            Unanswered(text, "cannot be read");
            std::fprintf(stderr, "ipdb lookup: %s\"%s\": %s; no answer for it\n", Where(line).c_str(),
                         Printable(text).c_str(), ReadFailure(*m_reader, m_path).c_str());
            m_failed = true;
            return;
        }
        if (m_format == Format::Texts) {
            // The common case, written straight from the reader's texts.
            WriteOut(Shown(m_country));
            std::putc('\t', stdout);
            WriteOut(Shown(m_location));
            std::putc('\n', stdout);
        } else {
            const std::string country(Shown(m_country));
            const std::string location(Shown(m_location));
            Range(text, qqwry::FormatAddress(value), qqwry::FormatAddress(record.ipValueStart),
                  qqwry::FormatAddress(record.ipValueEnd), country, location);
        }

        // The answer stands as the extension would give it; whether it came
        // from a sound record is said beside it.
        for (const std::string &problem : m_checks.Of(index)) {
            std::fprintf(stderr, "ipdb lookup: %s\"%s\": the answer comes from a damaged record: %s. Check %s with ipdb verify.\n",
                         Where(line).c_str(), text.c_str(), problem.c_str(), m_path.c_str());
            m_failed = true;
        }
    }

    bool Failed() const { return m_failed; }

private:
    static std::string Where(unsigned long line)
    {
        return line == 0 ? std::string() : "line " + std::to_string(line) + ": ";
    }

    // A database text as the output wants it: as it is, or in UTF-8; good
    // until the next conversion reuses its buffer.
    std::string_view Shown(const CByteString &text)
    {
        return m_raw ? std::string_view(text.data(), text.size()) : Utf8View(m_reader, text.data(), text.size());
    }

    // The line of an address without an answer, so that the lines still pair
    // with the addresses.
    void Unanswered(const std::string &text, const char *error)
    {
        switch (m_format) {
        case Format::Texts:
            WriteOut("\t\n");
            break;
        case Format::Tsv:
            WriteOut(Printable(text) + "\t\t\t\t\n");
            break;
        case Format::Json:
            WriteOut("{\"address\":" + JsonString(text) + ",\"error\":\"" + error + "\"}\n");
            break;
        }
    }

    // TSV keeps its five columns, which scripts take apart by position; a
    // JSON object can grow a field that old readers pass over. read_as is
    // always there, so that a reader need not know when it would be.
    void Range(const std::string &text, const std::string &readAs, const std::string &start, const std::string &end,
               const std::string &country, const std::string &location)
    {
        if (m_format == Format::Tsv) {
            WriteOut(text + "\t" + start + "\t" + end + "\t" + country + "\t" + location + "\n");
        } else {
            WriteOut("{\"address\":" + JsonString(text) + ",\"start\":\"" + start + "\",\"end\":\"" + end +
                     "\",\"country\":" + JsonString(country) + ",\"location\":" + JsonString(location) +
                     ",\"read_as\":\"" + readAs + "\"}\n");
        }
    }

    CIpReader *m_reader;
    const std::string &m_path;
    qqwry::RecordChecks m_checks;
    // Kept from one answer to the next, so that their memory is too.
    CByteString m_country;
    CByteString m_location;
    Format m_format;
    bool m_raw;
    bool m_failed = false;
};

}  // namespace

int RunLookup(const Arguments &args)
{
    Options options;
    int status = EXIT_OK;
    if (!StartCommand("lookup", args, {"--raw"}, &options, &status, {"--format"})) {
        return status;
    }
    const std::string formatName = options.Value("--format", "texts");
    Format format = Format::Texts;
    if (formatName == "tsv") {
        format = Format::Tsv;
    } else if (formatName == "json") {
        format = Format::Json;
    } else if (formatName != "texts") {
        return UsageError("lookup", "unknown format '" + formatName + "': use tsv or json");
    }
    if (format == Format::Json && options.Has("--raw")) {
        return UsageError("lookup", "--raw cannot be used with --format json, whose texts are UTF-8");
    }
    if (options.positional.empty()) {
        return UsageError("lookup", "lookup needs a database file");
    }

    const std::string &path = options.positional[0];
    Database db;
    if (!OpenForCommand("lookup", path, HeaderCheck::Required, &db)) {
        return EXIT_FAILED;
    }

    const Utf8Console console(!options.Has("--raw"));
    Lookup lookup(&db.reader(), path, db.file(), format, options.Has("--raw"));
    if (options.positional.size() > 1) {
        for (size_t i = 1; i < options.positional.size(); ++i) {
            lookup.Answer(options.positional[i], 0);
        }
    } else {
        // Someone typing addresses wants each answer at once; a pipe is
        // better served by the stream's buffering. Nothing else reads
        // standard input, so std::cin need not keep step with the C stream
        // (kept in step, it reads a byte at a time).
        const bool interactive = IsTerminal(stdin);
        std::ios::sync_with_stdio(false);
        // Answers go out as the C stream buffers them, not before each read.
        std::cin.tie(nullptr);
        std::string line;
        unsigned long number = 0;
        int readError = 0;
        for (;;) {
            errno = 0;
            if (!std::getline(std::cin, line)) {
                readError = errno;
                break;
            }
            ++number;
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lookup.Answer(line, number);
            if (interactive) {
                std::fflush(stdout);
            }
        }
        // A disk or a pipe that fails is not the end of the addresses: those
        // after the last answer were never seen.
        if (std::cin.bad()) {
            std::fflush(stdout);
            const char *why = readError != 0 ? std::strerror(readError) : "read error";
            if (number == 0) {
                std::fprintf(stderr, "ipdb lookup: cannot read standard input (%s): no address was read\n", why);
            } else {
                std::fprintf(stderr,
                             "ipdb lookup: cannot read standard input after line %lu (%s): the addresses after it "
                             "have no answers; give them again\n",
                             number, why);
            }
            return EXIT_FAILED;
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "ipdb lookup: cannot write the answers to standard output\n");
        return EXIT_FAILED;
    }
    return lookup.Failed() ? EXIT_FAILED : EXIT_OK;
}

}  // namespace ipdb
