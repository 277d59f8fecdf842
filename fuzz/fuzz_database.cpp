// The input is a whole database file. Whatever its bytes, opening it, looking
// addresses up by value and by text, exporting a run of records and checking
// its structure must return, and every answer must be the one the in-memory
// model reads from the same bytes: texts can then only be runs of the file's
// own bytes, never longer than the file. The reader answers from a stream
// over the input, where reads fail as the input chooses, and from the
// input's bytes in memory.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "byte_string_std.h"
#include "fuzz_support.h"
#include "ip_bytes_reader.h"
#include "ip_check.h"
#include "ip_reader.h"
#include "memory_file.h"
#include "reader_model.h"
#include "verify.h"

namespace {

// A text the reader hands out is a run of bytes of the file: nothing else
// can have put it there.
KVO_FUZZ_CHECKER void ExpectFromFile(const CByteString &text, const std::vector<uint8_t> &file, const char *what)
{
    if (text.empty()) {
        return;
    }
    KVO_FUZZ_EXPECT(text.size() <= file.size(), what);
    KVO_FUZZ_EXPECT(memmem(file.data(), file.size(), text.data(), text.size()) != NULL, what);
}

// Reads four bytes of the input from pos on, as far as there are any.
KVO_FUZZ_CHECKER uint32_t Word(const std::vector<uint8_t> &file, size_t pos)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4 && pos + i < file.size(); ++i) {
        value |= static_cast<uint32_t>(file[pos + i]) << (8 * i);
    }
    return value;
}

KVO_FUZZ_CHECKER void CheckPrimitives(const CIpReader &finder, const kvo_test::ReaderModel &model,
                     const std::vector<uint8_t> &file)
{
    const uint32_t size = static_cast<uint32_t>(file.size());
    const uint32_t offsets[] = {
        0, 4, model.IndexStart(), model.IndexEnd(), model.IndexEnd() + 7, size - 1, size, size + 1,
        0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFDu, 0xFFFFFFFFu, Word(file, 8), Word(file, size / 2),
    };
    CByteString text;
    std::string expected;
    for (uint32_t offset : offsets) {
        KVO_FUZZ_EXPECT(finder.GetValue3(offset) == model.Number(offset, 3), "GetValue3");
        KVO_FUZZ_EXPECT(finder.GetValue4(offset) == model.Number(offset, 4), "GetValue4");
        uint32_t count = finder.GetString(text, offset);
        KVO_FUZZ_EXPECT(count == model.Text(expected, offset), "GetString count");
        KVO_FUZZ_EXPECT(text == expected, "GetString text");
        KVO_FUZZ_EXPECT(count == text.size() + 1, "GetString count is length + 1");
        ExpectFromFile(text, file, "GetString text not from the file");
    }
}

// Each lookup costs a search of up to 32 probes, so the value-keyed path
// takes a few addresses and the text-keyed path and the explicit bounds one:
// the text overloads only validate and convert before they reach the same
// search.
KVO_FUZZ_CHECKER void CheckLookups(const CIpReader &finder, const kvo_test::ReaderModel &model,
                  const std::vector<uint8_t> &file)
{
    const uint32_t first = model.Number(model.IndexStart(), 4);
    const uint32_t last = model.Number(model.IndexEnd(), 4);
    const uint32_t ips[] = {Word(file, file.size() >= 4 ? file.size() - 4 : 0), last, first - 1, 0xFFFFFFFFu};
    CByteString country;
    CByteString location;
    std::string expectedCountry;
    std::string expectedLocation;
    for (uint32_t ip : ips) {
        finder.GetAddressByIp(ip, country, location);
        model.Lookup(ip, expectedCountry, expectedLocation);
        KVO_FUZZ_EXPECT(country == expectedCountry, "country by value");
        KVO_FUZZ_EXPECT(location == expectedLocation, "location by value");
        ExpectFromFile(country, file, "country not from the file");
        ExpectFromFile(location, file, "location not from the file");
    }

    {
        const uint32_t ip = ips[0];
        KVO_FUZZ_EXPECT(finder.SearchIp(ip, 0, 0) == model.Search(ip, 0, 0), "SearchIp by value");

        char szIp[16];
        finder.IpValue2IpString(ip, szIp, sizeof(szIp));
        KVO_FUZZ_EXPECT(finder.SearchIp(szIp, 0, 0) == model.Search(ip, 0, 0), "SearchIp by text");
        country = ToByteString("stale");
        location = ToByteString("stale");
        finder.GetAddressByIp(szIp, country, location);
        model.Lookup(ip, expectedCountry, expectedLocation);
        KVO_FUZZ_EXPECT(country == expectedCountry, "country by text");
        KVO_FUZZ_EXPECT(location == expectedLocation, "location by text");

        // Bounds a caller could pass: a run of records from the first, and
        // two words of the file taken as they are, reversed or wrapping.
        const uint32_t start = model.IndexStart() + 7 * (Word(file, 12) % 64);
        const uint32_t bounds[][2] = {
            {start, start + 7 * (Word(file, 16) % 64)},
            {Word(file, 20), Word(file, 24)},
        };
        for (const auto &b : bounds) {
            KVO_FUZZ_EXPECT(finder.SearchIp(ip, b[0], b[1]) == model.Search(ip, b[0], b[1]),
                            "SearchIp with explicit bounds");
        }
    }

    // A text taken from the file's bytes: mostly rejected, which must leave
    // the strings as they were; otherwise the lookup of its value.
    char szText[24] = {0};
    size_t from = file.size() > 32 ? file.size() - 32 : 0;
    for (size_t i = 0; i + 1 < sizeof(szText) && from + i < file.size(); ++i) {
        szText[i] = static_cast<char>(file[from + i]);
    }
    country = ToByteString("stale");
    location = ToByteString("stale");
    finder.GetAddressByIp(szText, country, location);
    if (finder.IsRightIpString(szText)) {
        model.Lookup(finder.IpString2IpValue(szText), expectedCountry, expectedLocation);
    } else {
        expectedCountry = "stale";
        expectedLocation = "stale";
    }
    KVO_FUZZ_EXPECT(country == expectedCountry && location == expectedLocation, "lookup by raw text");
}

// What an export writes into a stream in memory: the written bytes, and the
// count the export returned.
template <typename Export>
KVO_FUZZ_CHECKER std::string ExportToMemory(Export exportTo, uint32_t *lines)
{
    char *buffer = NULL;
    size_t size = 0;
    FILE *fp = open_memstream(&buffer, &size);
    if (fp == NULL) {
        perror("open_memstream");
        abort();  // the machine, not the code under test
    }
    *lines = exportTo(fp);
    fclose(fp);
    std::string out(buffer, size);
    free(buffer);
    return out;
}

// The reader's export against the model's export of the same records.
KVO_FUZZ_CHECKER void CheckExport(const CIpReader &finder, const kvo_test::ReaderModel &model, uint32_t start,
                 uint32_t end)
{
    uint32_t lines = 0;
    const std::string expected =
        ExportToMemory([&](FILE *fp) { return model.Export(fp, start, end); }, &lines);
    uint32_t written = 0;
    const std::string actual =
        ExportToMemory([&](FILE *fp) { return finder.OutputDataToStream(fp, start, end); }, &written);
    KVO_FUZZ_EXPECT(written == lines, "OutputData line count");
    KVO_FUZZ_EXPECT(actual == expected, "OutputData content");
}

// One read of the stream fails, at a point and in a way the input chooses:
// the lookup and the export that meet it answer right or as a reader without
// a stream does (empty texts, no export), never with other texts, and the
// next query reads again.
KVO_FUZZ_CHECKER void CheckFailedRead(const CIpReader &finder, kvo_test::ReadFault *fault,
                                      const kvo_test::ReaderModel &model, const std::vector<uint8_t> &file,
                                      uint32_t start, uint32_t end)
{
    const uint32_t choice = Word(file, 40);
    const kvo_test::ReadFault::Mode mode =
        choice % 2 == 0 ? kvo_test::ReadFault::FAIL_ERROR : kvo_test::ReadFault::FAIL_SHORT;
    const uint32_t ip = Word(file, 44);
    std::string expectedCountry;
    std::string expectedLocation;
    model.Lookup(ip, expectedCountry, expectedLocation);
    CByteString country;
    CByteString location;

    fault->Arm(mode, 1 + (choice >> 1) % 12);
    finder.GetAddressByIp(ip, country, location);
    if (finder.ReadFailed()) {
        KVO_FUZZ_EXPECT(fault->bFailed, "a read failure where none was made");
        KVO_FUZZ_EXPECT(country.empty() && location.empty(), "texts from a lookup whose read failed");
    } else {
        KVO_FUZZ_EXPECT(country == expectedCountry && location == expectedLocation,
                        "another text from a lookup with a failed read");
    }
    fault->Disarm();
    finder.GetAddressByIp(ip, country, location);
    KVO_FUZZ_EXPECT(!finder.ReadFailed(), "the lookup after a failed read fails too");
    KVO_FUZZ_EXPECT(country == expectedCountry && location == expectedLocation, "the lookup after a failed read");

    uint32_t lines = 0;
    const std::string expected = ExportToMemory([&](FILE *fp) { return model.Export(fp, start, end); }, &lines);
    fault->Arm(mode, 1 + (choice >> 5) % 24);
    uint32_t written = 0;
    const std::string actual =
        ExportToMemory([&](FILE *fp) { return finder.OutputDataToStream(fp, start, end); }, &written);
    if (finder.ReadFailed()) {
        KVO_FUZZ_EXPECT(written == 0, "a line count from an export whose read failed");
        KVO_FUZZ_EXPECT(expected.compare(0, actual.size(), actual) == 0, "other lines from an export whose read failed");
    } else {
        KVO_FUZZ_EXPECT(written == lines && actual == expected, "another export with a failed read");
    }
    fault->Disarm();
}

// The full check against what a reader needs of a file. A file it passes
// must answer a lookup of a record's own start address with that record; the
// gross faults (index reversed or past the end of the file, data offsets
// past the end) must never pass; and the load check of the reader's stream
// names its header's fault in the very words of the full check.
KVO_FUZZ_CHECKER void CheckStructure(const CIpReader &finder, const kvo_test::ReaderModel &model,
                    const std::vector<uint8_t> &file)
{
    const uint64_t size = file.size();
    const uint64_t first = model.IndexStart();
    const uint64_t last = model.IndexEnd();
    const qqwry::VerifyReport report = qqwry::VerifyDatabase(file, 16);
    KVO_FUZZ_EXPECT(report.listed.size() <= 16, "VerifyDatabase lists more than asked");

    char szFault[IP_CHECK_FAULT_LENGTH] = "";
    // The load check as the extension makes it, on the reader's own stream;
    // the searches below then read after it has moved the stream.
    const bool bLoadCheck = finder.CheckHeader(szFault, sizeof(szFault));
    KVO_FUZZ_EXPECT(bLoadCheck == report.headerFault.empty(), "load check and full check disagree on the header");
    KVO_FUZZ_EXPECT(bLoadCheck || report.headerFault == szFault, "load check and full check word a fault apart");

    bool gross = size < 8 || last < first || last + 7 > size;
    if (!gross) {
        for (uint64_t at = first; at <= last; at += 7) {
            if (model.Number(static_cast<uint32_t>(at + 4), 3) >= size) {
                gross = true;
                break;
            }
        }
    }
    if (gross) {
        KVO_FUZZ_EXPECT(!report.Sound(), "VerifyDatabase passes a file with a gross fault");
        return;
    }
    if (!report.Sound()) {
        return;
    }
    // What the full check passes, the extension answers from.
    KVO_FUZZ_EXPECT(finder.CheckAnswerable(szFault, sizeof(szFault)), "full check passes what the extension refuses");
    KVO_FUZZ_EXPECT((last - first) % 7 == 0, "VerifyDatabase passes misaligned header offsets");
    // Some records spread over the index, the first and the last among them.
    const uint64_t records = (last - first) / 7 + 1;
    std::vector<uint64_t> sample;
    for (uint64_t n = 0; n < records; n += records / 16 + 1) {
        sample.push_back(n);
    }
    sample.push_back(records - 1);
    for (uint64_t n : sample) {
        const uint64_t at = first + 7 * n;
        uint32_t start = model.Number(static_cast<uint32_t>(at), 4);
        KVO_FUZZ_EXPECT(finder.SearchIp(start, 0, 0) == at, "a record of a sound file not found by its start");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const kvo_test::ReaderModel model(std::vector<uint8_t>(data, data + size));
    const std::vector<uint8_t> &file = model.File();

    // The reader reads the input from a stream in memory that positions and
    // ends as a file does: the stream calls it makes are the same as on a
    // file, without a system call each.
    kvo_test::ReadFault fault;  // outlives the stream, which the reader closes
    CIpReader finder;
    FILE *fpMemory = kvo_test::OpenMemoryFile(file.data(), file.size(), &fault);
    if (fpMemory == NULL) {
        perror("fopencookie");
        abort();  // the machine, not the code under test
    }
    KVO_FUZZ_EXPECT(finder.Adopt(fpMemory), "adopting a stream");

    CheckPrimitives(finder, model, file);
    CheckLookups(finder, model, file);

    // One export per input, a run of at most 48 records, its bounds chosen
    // by the input: the defaults (on a short index), a run from the header's
    // first record, or any start at all (near 2^32, between records) with an
    // end a little above or, wrapping, below it.
    const uint32_t maxSpan = 7 * 48;
    const uint32_t choice = Word(file, 28);
    const uint32_t first = model.IndexStart();
    const uint64_t defaultEnd = std::min<uint64_t>(static_cast<uint32_t>(model.IndexEnd() + 7), size);
    uint32_t start = Word(file, 32);
    uint32_t end = start + Word(file, 36) % (maxSpan + 1);
    if (choice % 3 == 0 && (first >= defaultEnd || defaultEnd - first <= maxSpan)) {
        start = 0;
        end = 0;
    } else if (choice % 3 == 1) {
        start = first;
        end = first + 7 * (Word(file, 32) % 49);
    }
    CheckExport(finder, model, start, end);

    // The same queries of the same bytes in memory, as the tools read them:
    // the model's answers too, and no read past the input's end, which is
    // the end of its buffer. Nothing fails there, so the stream's failures
    // below stay the stream's.
    CIpBytesReader bytes;
    KVO_FUZZ_EXPECT(bytes.Attach(file.data(), file.size()), "taking the bytes");
    CheckPrimitives(bytes, model, file);
    CheckLookups(bytes, model, file);
    CheckExport(bytes, model, start, end);

    CheckStructure(finder, model, file);
    CheckFailedRead(finder, &fault, model, file, start, end);
    return 0;
}
