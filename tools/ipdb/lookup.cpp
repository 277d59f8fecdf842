// ipdb lookup: one output line per address, so that a list of addresses
// and its answers can be pasted side by side.

#include <cstdio>
#include <iostream>
#include <string>

#include "commands.h"
#include "database.h"
#include "options.h"
#include "terminal.h"
#include "usage.h"
#include "byte_string_std.h"

namespace ipdb {
namespace {

class Lookup {
public:
    Lookup(CIpReader *reader, bool raw) : m_reader(reader), m_raw(raw) {}

    // Prints the answer for one address text; where names the text's origin
    // in the message for a rejected one.
    void Answer(const std::string &text, const std::string &where)
    {
        // A NUL byte would cut the text short and let a prefix pass.
        if (text.find('\0') != std::string::npos || !m_reader->IsRightIpString(text.c_str())) {
            WriteOut("\t\n");
            std::fprintf(stderr, "ipdb lookup: %s\"%s\" is not an address (dotted text such as 192.168.0.1)\n",
                         where.c_str(), Printable(text).c_str());
            m_rejected = true;
            return;
        }
        CByteString country;
        CByteString location;
        m_reader->GetAddressByIp(text.c_str(), country, location);
        // The conversion returns one static buffer: each text is written
        // out before the next is converted.
        WriteOut(m_raw ? ToStdString(country) : ToUtf8(m_reader, ToStdString(country)));
        WriteOut("\t");
        WriteOut(m_raw ? ToStdString(location) : ToUtf8(m_reader, ToStdString(location)));
        WriteOut("\n");
    }

    bool Rejected() const { return m_rejected; }

private:
    CIpReader *m_reader;
    bool m_raw;
    bool m_rejected = false;
};

}  // namespace

int RunLookup(const Arguments &args)
{
    Options options;
    std::string problem;
    if (!ParseOptions(args, {"--raw"}, &options, &problem)) {
        return UsageError("lookup", problem);
    }
    if (options.help) {
        return ShowHelp("lookup");
    }
    if (options.positional.empty()) {
        return UsageError("lookup", "lookup needs a database file");
    }

    CIpReader reader;
    uint64_t size = 0;
    if (!OpenDatabase(&reader, options.positional[0], &size, &problem)) {
        std::fprintf(stderr, "ipdb lookup: %s\n", problem.c_str());
        return EXIT_FAILED;
    }

    Lookup lookup(&reader, options.Has("--raw"));
    if (options.positional.size() > 1) {
        for (size_t i = 1; i < options.positional.size(); ++i) {
            lookup.Answer(options.positional[i], "");
        }
    } else {
        // Someone typing addresses wants each answer at once; a pipe is
        // better served by the stream's buffering.
        const bool interactive = IsTerminal(stdin);
        std::string line;
        for (unsigned long number = 1; std::getline(std::cin, line); ++number) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lookup.Answer(line, "line " + std::to_string(number) + ": ");
            if (interactive) {
                std::fflush(stdout);
            }
        }
    }
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "ipdb lookup: cannot write the answers to standard output\n");
        return EXIT_FAILED;
    }
    return lookup.Rejected() ? EXIT_FAILED : EXIT_OK;
}

}  // namespace ipdb
