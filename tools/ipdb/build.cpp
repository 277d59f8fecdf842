// ipdb build: a database from tab-separated lines, all or nothing.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qqwry/builder.h"
#include "commands.h"
#include "options.h"
#include "qqwry/tsv.h"
#include "usage.h"
#include "utf8_to_gbk.h"

namespace ipdb {
namespace {

bool ReadWholeFile(const std::string &path, std::string *contents, std::string *error)
{
    errno = 0;
    std::FILE *fp = std::fopen(path.c_str(), "rb");
    if (fp == nullptr) {
        *error = "cannot read " + path + ": " + (errno != 0 ? std::strerror(errno) : "unknown error");
        return false;
    }
    char buffer[65536];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof(buffer), fp)) > 0) {
        contents->append(buffer, count);
    }
    const bool failed = std::ferror(fp) != 0;
    std::fclose(fp);
    if (failed) {
        *error = "cannot read " + path + ": read error (is it a directory?)";
        return false;
    }
    return true;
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

    std::string text;
    if (!ReadWholeFile(tsvPath, &text, &problem)) {
        std::fprintf(stderr, "ipdb build: %s\n", problem.c_str());
        return EXIT_FAILED;
    }
    qqwry::TextConverter convert;
    if (options.Has("--utf8")) {
        convert = Utf8ToGbk;
    }
    std::vector<qqwry::Record> records;
    if (!qqwry::ParseTsv(text, convert, &records, &problem)) {
        std::fprintf(stderr, "ipdb build: %s: %s\n", tsvPath.c_str(), problem.c_str());
        std::fprintf(stderr, "ipdb build: nothing written to %s\n", outPath.c_str());
        return EXIT_FAILED;
    }
    if (!qqwry::WriteDatabaseFile(outPath, records, &problem)) {
        std::fprintf(stderr, "ipdb build: %s\n", problem.c_str());
        return EXIT_FAILED;
    }
    std::printf("wrote %s: %lu records\n", outPath.c_str(), static_cast<unsigned long>(records.size()));
    return EXIT_OK;
}

}  // namespace ipdb
