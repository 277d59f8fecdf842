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

// False, nothing printed and *failure set, when the record's reads fail.
bool PrintRecord(CIpReader *reader, const std::string &path, uint64_t fileSize, const char *label, uint32_t at,
                 std::string *failure)
{
    // Summed in 64 bits, because an offset just below 4 GiB would wrap to a small number in 32 and
    // seem to lie inside the file. Such a record is a finding about the file and no failed read,
    // so the caller goes on.
    if (static_cast<uint64_t>(at) + INDEX_LENGTH > fileSize) {
        std::printf("%-14snone: index offset %s lies outside the file\n", label, Hex(at).c_str());
        return true;
    }
    IndexRecord record;
    CByteString country;
    CByteString location;
    // The texts are found through the offset held in the record, so they are looked up only once
    // the record itself has been read.
    if (reader->ReadIndexRecord(at, record)) {
        reader->GetAddressByOffset(record.ulRecordOffset, country, location);
    }
    // One look covers both queries, and it comes before the first printf so that a failed record
    // leaves no half line.
    NoteReadFailure(*reader, path, failure);
    if (!failure->empty()) {
        return false;
    }
    std::printf("%-14s", label);
    std::printf("%s - %s\t", qqwry::FormatAddress(record.ipValueStart).c_str(),
                qqwry::FormatAddress(record.ipValueEnd).c_str());
    WriteOut(ToUtf8(reader, ToStdString(country)));
    WriteOut("\t");
    WriteOut(ToUtf8(reader, ToStdString(location)));
    WriteOut("\n");
    return true;
}

}  // namespace

// Prints the header's bounds, the first and last records and then the verdict of the full check. A
// damaged file is still described as far as it can be, and the exit status tells it from a sound
// one.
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
    std::string failure;
    // Both bounds are read before the report begins, so a read failure here prints only the error.
    const uint32_t first = reader.GetValue4(HEADER_FIRST_INDEX);
    NoteReadFailure(reader, path, &failure);
    const uint32_t last = reader.GetValue4(HEADER_LAST_INDEX);
    NoteReadFailure(reader, path, &failure);
    if (!failure.empty()) {
        std::fprintf(stderr, "ipdb info: %s\n", failure.c_str());
        return EXIT_FAILED;
    }
    std::printf("%-14s%s\n", "file:", path.c_str());
    std::printf("%-14s%llu bytes\n", "size:", static_cast<unsigned long long>(fileSize));
    // A file shorter than the header has no bounds to show; it gets its name and size, and then
    // the check below.
    if (fileSize >= static_cast<uint64_t>(HEADER_LENGTH)) {
        std::printf("%-14s%s (%lu)\n", "first index:", Hex(first).c_str(), static_cast<unsigned long>(first));
        std::printf("%-14s%s (%lu)\n", "last index:", Hex(last).c_str(), static_cast<unsigned long>(last));
        if (last >= first) {
            // Both offsets are starts of records, so their distance should be a multiple of
            // INDEX_LENGTH. A remainder is noted beside the count and does not end the report.
            std::printf("%-14s%lu%s\n", "records:", static_cast<unsigned long>(reader.RecordCount()),
                        (last - first) % INDEX_LENGTH == 0 ? "" : " (the offsets are not whole records apart)");
        } else {
            // The offsets are unsigned, so a count taken here would come from a wrapped
            // difference: 90 - 100 gives 4294967286.
            std::printf("%-14sunknown: the last index offset lies below the first\n", "records:");
        }
        // A failure at the first record skips the last one. With a single record both offsets are
        // the same and it is printed twice.
        if (!PrintRecord(&reader, path, fileSize, "first record:", first, &failure) ||
            !PrintRecord(&reader, path, fileSize, "last record:", last, &failure)) {
            // Standard output may be buffered; flushed first, the lines already printed come
            // before the error when both go to one place.
            std::fflush(stdout);
            std::fprintf(stderr, "ipdb info: %s\n", failure.c_str());
            return EXIT_FAILED;
        }
    }

    // Runs for a file of any size, on the bytes already in memory, so the verdict concerns the
    // same bytes as the lines above.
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
