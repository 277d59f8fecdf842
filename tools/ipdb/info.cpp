// ipdb info: what the header says, what the first and last records hold,
// and whether the file's structure lets a reader give meaningful answers.

#include <cstdio>
#include <string>

#include "commands.h"
#include "database.h"
#include "qqwry/tsv.h"
#include "qqwry/verify.h"
#include "report.h"
#include "terminal.h"
#include "usage.h"
#include "byte_string_std.h"

namespace ipdb {
namespace {

using qqwry::Hex;

void PrintRecord(CIpReader *reader, uint64_t fileSize, const char *label, uint32_t at)
{
    std::printf("%-14s", label);
    if (static_cast<uint64_t>(at) + INDEX_LENGTH > fileSize) {
        std::printf("none: index offset %s lies outside the file\n", Hex(at).c_str());
        return;
    }
    IndexRecord record;
    reader->ReadIndexRecord(at, record);
    CByteString country;
    CByteString location;
    reader->GetAddressByOffset(record.ulRecordOffset, country, location);
    std::printf("%s - %s\t", qqwry::FormatAddress(record.ipValueStart).c_str(),
                qqwry::FormatAddress(record.ipValueEnd).c_str());
    WriteOut(ToUtf8(reader, ToStdString(country)));
    WriteOut("\t");
    WriteOut(ToUtf8(reader, ToStdString(location)));
    WriteOut("\n");
}

}  // namespace

int RunInfo(const Arguments &args)
{
    Options options;
    Database db;
    int status = EXIT_OK;
    if (!StartDescribing("info", args, &options, &db, &status)) {
        return status;
    }
    const std::string &path = options.positional[0];
    CIpReader &reader = db.reader();
    const uint64_t fileSize = db.file().size();

    const Utf8Console console(true);  // the records' texts
    const uint32_t first = reader.GetValue4(HEADER_FIRST_INDEX);
    const uint32_t last = reader.GetValue4(HEADER_LAST_INDEX);
    std::printf("%-14s%s\n", "file:", path.c_str());
    std::printf("%-14s%llu bytes\n", "size:", static_cast<unsigned long long>(fileSize));
    if (fileSize >= static_cast<uint64_t>(HEADER_LENGTH)) {
        std::printf("%-14s%s (%lu)\n", "first index:", Hex(first).c_str(), static_cast<unsigned long>(first));
        std::printf("%-14s%s (%lu)\n", "last index:", Hex(last).c_str(), static_cast<unsigned long>(last));
        if (last >= first) {
            std::printf("%-14s%lu%s\n", "records:", static_cast<unsigned long>(reader.RecordCount()),
                        (last - first) % INDEX_LENGTH == 0 ? "" : " (the offsets are not whole records apart)");
        } else {
            std::printf("%-14sunknown: the last index offset lies below the first\n", "records:");
        }
        PrintRecord(&reader, fileSize, "first record:", first);
        PrintRecord(&reader, fileSize, "last record:", last);
    }

    const qqwry::VerifyReport report = qqwry::VerifyDatabase(db.file().data(), fileSize, MAX_LISTED);
    if (report.Sound()) {
        std::printf("%-14sok\n", "check:");
        return EXIT_OK;
    }
    std::printf("%-14sfailed: the file is damaged or is not a qqwry.dat database; do not deploy it\n", "check:");
    PrintProblems(report);
    return EXIT_FAILED;
}

}  // namespace ipdb
