// ipdb build: a database from tab-separated lines, all or nothing.

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "gbk.h"
#include "options.h"
#include "qqwry/builder.h"
#include "qqwry/encoding.h"
#include "qqwry/output_file.h"
#include "qqwry/tsv.h"
#include "usage.h"
#include "whole_file.h"

namespace ipdb {
namespace {

// Without --utf8 the texts are database bytes and must be GBK, as an export
// writes them: a UTF-8 file built as they are would give a database whose
// every Chinese text is garbled, and that would still look sound.
bool CheckGbk(std::string *text, std::string *error)
{
    // The result is the offset of the first offending byte, or the text's size when there is none.
    const size_t bad = qqwry::FindNonGbk(reinterpret_cast<const uint8_t *>(text->data()), text->size());
    if (bad == text->size()) {
        return true;
    }
    if (qqwry::IsUtf8(*text)) {
        *error = "UTF-8, not GBK: build with --utf8 to convert the texts";
    } else {
        char byte[8];
        // The cast stops a negative char from printing as FFFFFFD6 instead of D6. The message
        // counts from 1, so offset 4 is named as byte 5.
        std::snprintf(byte, sizeof(byte), "0x%02X", static_cast<unsigned char>((*text)[bad]));
        *error = "not GBK: byte " + std::to_string(bad + 1) + " is " + byte +
                 " (give GBK texts as an export writes them, or UTF-8 ones with --utf8)";
    }
    return false;
}

}  // namespace

int RunBuild(const Arguments &args)
{
    Options options;
    std::string problem;
    if (!ParseOptions(args, {"--utf8"}, &options, &problem)) {
        return UsageError("build", problem);
    }
    if (options.help) {
        return ShowHelp("build");
    }
    if (options.positional.size() != 2) {
        return UsageError("build", "build needs TSV and OUT");
    }
    const std::string &tsvPath = options.positional[0];
    const std::string &outPath = options.positional[1];

    if (qqwry::SameFile(tsvPath, outPath)) {
        std::fprintf(stderr, "ipdb build: OUT %s is the input TSV itself; name another file (nothing written)\n",
                     outPath.c_str());
        return EXIT_FAILED;
    }
    std::string text;
    if (!ReadWholeFile(tsvPath, "the TSV file", &text, &problem)) {
        std::fprintf(stderr, "ipdb build: %s\n", problem.c_str());
        return EXIT_FAILED;
    }
    qqwry::TextConverter convert = CheckGbk;
    if (options.Has("--utf8")) {
        convert = [](std::string *text, std::string *error) { return Utf8ToGbk(text, error); };
    }
    std::vector<qqwry::Record> records;
    if (!qqwry::ParseTsv(text, convert, &records, &problem)) {
        std::fprintf(stderr, "ipdb build: %s: %s\n", tsvPath.c_str(), problem.c_str());
        std::fprintf(stderr, "ipdb build: nothing written to %s\n", outPath.c_str());
        return EXIT_FAILED;
    }
    std::vector<uint8_t> database;
    if (!qqwry::BuildDatabase(records, &database, &problem)) {
        std::fprintf(stderr, "ipdb build: %s\n", problem.c_str());
        return EXIT_FAILED;
    }
    qqwry::OutputFile out;
    if (!out.Open(outPath, &problem)) {
        std::fprintf(stderr, "ipdb build: %s\n", problem.c_str());
        return EXIT_FAILED;
    }
    out.Write(reinterpret_cast<const char *>(database.data()), database.size());
    if (!out.Commit(&problem)) {
        std::fprintf(stderr, "ipdb build: %s\n", problem.c_str());
        return EXIT_FAILED;
    }
    // Standard output may be the database itself.
    std::fprintf(outPath == "-" ? stderr : stdout, "wrote %s: %lu records\n", out.Name().c_str(),
                 static_cast<unsigned long>(records.size()));
    return EXIT_OK;
}

}  // namespace ipdb
