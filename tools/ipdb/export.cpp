// ipdb export: the reader's own export, with the checks that tell an admin
// why an export could not start, which the reader reports only as 0 lines.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "commands.h"
#include "database.h"
#include "options.h"
#include "progress.h"
#include "usage.h"

namespace ipdb {
namespace {

// How many lines the export should write, for the progress display only.
uint64_t ExpectedLines(const CIpReader &reader, uint64_t fileSize, bool ranged, uint32_t startValue,
                       uint32_t endValue)
{
    const uint64_t step = INDEX_LENGTH;
    if (ranged) {
        uint64_t first = reader.SearchIp(startValue);
        uint64_t last = reader.SearchIp(endValue);
        return last > first ? (last - first + step - 1) / step : 0;
    }
    uint64_t first = reader.GetValue4(0);
    uint64_t last = reader.GetValue4(4);
    if (last < first || first >= fileSize) {
        return 0;
    }
    uint64_t named = (last - first) / step + 1;
    uint64_t inside = (fileSize - first + step - 1) / step;
    return named < inside ? named : inside;
}

bool SameFile(const std::string &a, const std::string &b)
{
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

int RunExport(const Arguments &args)
{
    Options options;
    std::string problem;
    if (!ParseOptions(args, {}, &options, &problem)) {
        return UsageError("export", problem);
    }
    if (options.help) {
        return ShowHelp("export");
    }
    const std::vector<std::string> &pos = options.positional;
    if (pos.size() != 2 && pos.size() != 4) {
        return UsageError("export", "export needs DB and OUT, and optionally START and END");
    }
    const std::string &dbPath = pos[0];
    const std::string &outPath = pos[1];
    const bool ranged = pos.size() == 4;

    CIpReader reader;
    uint64_t fileSize = 0;
    if (!OpenDatabase(&reader, dbPath, &fileSize, &problem)) {
        std::fprintf(stderr, "ipdb export: %s\n", problem.c_str());
        return EXIT_FAILED;
    }
    if (ranged) {
        for (size_t i = 2; i < 4; ++i) {
            if (!reader.IsRightIpString(pos[i].c_str())) {
                std::fprintf(stderr, "ipdb export: %s \"%s\" is not an address (dotted text such as 192.168.0.1)\n",
                             i == 2 ? "START" : "END", Printable(pos[i]).c_str());
                return EXIT_FAILED;
            }
        }
    }
    if (SameFile(dbPath, outPath)) {
        std::fprintf(stderr, "ipdb export: OUT %s is the database itself; name another file\n", outPath.c_str());
        return EXIT_FAILED;
    }
    // The reader reports a file it cannot create only as 0 lines; trying
    // first gives the reason.
    errno = 0;
    std::FILE *probe = std::fopen(outPath.c_str(), "wb");
    if (probe == nullptr) {
        std::fprintf(stderr, "ipdb export: cannot create %s: %s (check that the directory exists and is writable)\n",
                     outPath.c_str(), errno != 0 ? std::strerror(errno) : "unknown error");
        return EXIT_FAILED;
    }
    std::fclose(probe);

    const uint32_t startValue = ranged ? reader.IpString2IpValue(pos[2].c_str()) : 0;
    const uint32_t endValue = ranged ? reader.IpString2IpValue(pos[3].c_str()) : 0;
    uint32_t lines = 0;
    {
        ExportProgress progress(outPath, ExpectedLines(reader, fileSize, ranged, startValue, endValue));
        lines = ranged ? reader.OutputDataByIp(outPath.c_str(), pos[2].c_str(), pos[3].c_str())
                       : reader.OutputData(outPath.c_str());
    }
    std::printf("wrote %lu lines to %s\n", static_cast<unsigned long>(lines), outPath.c_str());
    if (ranged && lines == 0) {
        std::fprintf(stderr, "ipdb export: START and END lie in the same record, or START lies above END\n");
    }
    return EXIT_OK;
}

}  // namespace ipdb
