// The reader's costs beside a floor: each benchmark named ".../reader" runs
// the extension's code on a generated database file, and its ".../floor"
// partner does the same work on the file's bytes held in memory. After the
// run a table gives each reader figure as a multiple of its floor, both
// measured in this same run, so that the ratio survives a noisy machine
// better than either figure alone. Two more measure the check that the
// extension makes before every lookup, and what it adds to a lookup is
// printed after the table.

#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "byte_string_std.h"
#include "ip_reader.h"
#include "reader_model.h"
#include "record_generator.h"

namespace {

const size_t SAMPLE_COUNT = 1 << 16;  // addresses and texts cycled through

struct Fixture {
    std::string strDbPath;
    size_t nRecords = 0;
    size_t nFileBytes = 0;
    CIpReader reader;
    std::unique_ptr<kvo_test::ReaderModel> memory;
    std::vector<uint32_t> addresses;
    std::vector<std::string> addressTexts;
    std::vector<std::string> databaseTexts;
};

Fixture g_fixture;

bool Fail(const std::string &strWhat)
{
    fprintf(stderr, "bench: %s\n", strWhat.c_str());
    return false;
}

// Writes the generated database to a temporary file and opens both readers.
bool SetUp()
{
    kvo_test::Shape shape;
    std::vector<qqwry::Record> records = kvo_test::GenerateRecords(shape);
    std::vector<uint8_t> bytes;
    std::string strError;
    if (!qqwry::BuildDatabase(records, &bytes, &strError)) {
        return Fail("cannot build the database: " + strError);
    }

    const char *pszTmp = getenv("TMPDIR");
    std::string strTemplate = std::string(pszTmp != nullptr && *pszTmp != '\0' ? pszTmp : "/tmp") +
                              "/kvo-bench-XXXXXX";
    std::vector<char> path(strTemplate.begin(), strTemplate.end());
    path.push_back('\0');
    int fd = mkstemp(path.data());
    if (fd < 0) {
        return Fail("cannot create a temporary file from " + strTemplate);
    }
    g_fixture.strDbPath = path.data();
    FILE *fp = fdopen(fd, "wb");
    bool bWritten = fp != nullptr && fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    if (fp != nullptr) {
        bWritten = fclose(fp) == 0 && bWritten;
    } else {
        close(fd);
    }
    if (!bWritten) {
        return Fail("cannot write " + g_fixture.strDbPath);
    }

    g_fixture.nRecords = records.size();
    g_fixture.nFileBytes = bytes.size();
    if (!g_fixture.reader.Open(g_fixture.strDbPath.c_str())) {
        return Fail("cannot open " + g_fixture.strDbPath);
    }
    g_fixture.memory = std::make_unique<kvo_test::ReaderModel>(std::move(bytes));

    std::mt19937 engine(7);
    char szIp[32];
    for (size_t i = 0; i < SAMPLE_COUNT; ++i) {
        uint32_t ulIp = static_cast<uint32_t>(engine());
        g_fixture.addresses.push_back(ulIp);
        g_fixture.reader.IpValue2IpString(ulIp, szIp, sizeof(szIp));
        g_fixture.addressTexts.push_back(szIp);
    }
    // The texts that lookups hand to the conversion, in the mix they come in.
    for (size_t i = 0; i < 4096; ++i) {
        const qqwry::Record &r = records[engine() % records.size()];
        g_fixture.databaseTexts.push_back(i % 2 == 0 ? r.country : r.location);
    }
    return true;
}

void TearDown()
{
    g_fixture.memory.reset();
    if (!g_fixture.strDbPath.empty()) {
        remove(g_fixture.strDbPath.c_str());
    }
}

bool ReadWholeFile(const std::string &strPath, std::string *pContent)
{
    FILE *fp = fopen(strPath.c_str(), "rb");
    if (fp == nullptr) {
        return false;
    }
    pContent->clear();
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), fp)) > 0) {
        pContent->append(buf, n);
    }
    fclose(fp);
    return true;
}

// A floor that does not compute what the reader computes would make every
// ratio meaningless, so both must agree before anything is measured.
bool CheckFloorAgrees()
{
    CByteString c1, l1;
    std::string c2, l2;
    for (size_t i = 0; i < SAMPLE_COUNT; ++i) {
        g_fixture.reader.GetAddressByIp(g_fixture.addresses[i], c1, l1);
        g_fixture.memory->Lookup(g_fixture.addresses[i], c2, l2);
        if (c1 != c2 || l1 != l2 || c1.empty()) {
            return Fail("the floor disagrees with the reader at " + g_fixture.addressTexts[i]);
        }
    }

    std::string strReaderOut = g_fixture.strDbPath + ".reader.tsv";
    std::string strFloorOut = g_fixture.strDbPath + ".floor.tsv";
    uint32_t ulReaderLines = g_fixture.reader.OutputData(strReaderOut.c_str());
    FILE *fp = fopen(strFloorOut.c_str(), "wb");
    if (fp == nullptr) {
        return Fail("cannot create " + strFloorOut);
    }
    uint32_t ulFloorLines = g_fixture.memory->Export(fp);
    fclose(fp);
    std::string strReader, strFloor;
    bool bRead = ReadWholeFile(strReaderOut, &strReader) && ReadWholeFile(strFloorOut, &strFloor);
    remove(strReaderOut.c_str());
    remove(strFloorOut.c_str());
    if (!bRead) {
        return Fail("cannot read the exports back");
    }
    if (ulReaderLines != g_fixture.nRecords || ulFloorLines != g_fixture.nRecords) {
        return Fail("export line counts " + std::to_string(ulReaderLines) + " and " +
                    std::to_string(ulFloorLines) + ", expected " + std::to_string(g_fixture.nRecords));
    }
    if (strReader != strFloor) {
        return Fail("the floor's export differs from the reader's");
    }
    return true;
}

void LookupValueReader(benchmark::State &state)
{
    CByteString strCountry, strLocation;
    size_t i = 0;
    for (auto _ : state) {
        g_fixture.reader.GetAddressByIp(g_fixture.addresses[i++ & (SAMPLE_COUNT - 1)], strCountry,
                                          strLocation);
        benchmark::DoNotOptimize(strCountry.data());
        benchmark::DoNotOptimize(strLocation.data());
    }
}

void LookupValueFloor(benchmark::State &state)
{
    std::string strCountry, strLocation;
    size_t i = 0;
    for (auto _ : state) {
        g_fixture.memory->Lookup(g_fixture.addresses[i++ & (SAMPLE_COUNT - 1)], strCountry,
                                          strLocation);
        benchmark::DoNotOptimize(strCountry.data());
        benchmark::DoNotOptimize(strLocation.data());
    }
}

void LookupTextReader(benchmark::State &state)
{
    CByteString strCountry, strLocation;
    size_t i = 0;
    for (auto _ : state) {
        g_fixture.reader.GetAddressByIp(g_fixture.addressTexts[i++ & (SAMPLE_COUNT - 1)].c_str(),
                                          strCountry, strLocation);
        benchmark::DoNotOptimize(strCountry.data());
        benchmark::DoNotOptimize(strLocation.data());
    }
}

void LookupTextFloor(benchmark::State &state)
{
    // The text form is stateless: a reader without a stream validates and
    // converts exactly as the open one does.
    static const CIpReader s_textForm;
    std::string strCountry, strLocation;
    size_t i = 0;
    for (auto _ : state) {
        const char *pszIp = g_fixture.addressTexts[i++ & (SAMPLE_COUNT - 1)].c_str();
        if (s_textForm.IsRightIpString(pszIp)) {
            g_fixture.memory->Lookup(s_textForm.IpString2IpValue(pszIp), strCountry, strLocation);
        }
        benchmark::DoNotOptimize(strCountry.data());
        benchmark::DoNotOptimize(strLocation.data());
    }
}

// At most once a second, a lookup of the extension looks at the database:
// whether the open file was written over in place, and what the path names
// now. The look alone; and a lookup that takes one, beside
// lookup_value/reader, which does not (every other lookup reads the clock
// alone, which costs no system call).
bool LookAtDatabase()
{
    kvo::FileIdentity identity;
    kvo::FileStamp stamp;
    const bool bChanged = g_fixture.reader.StreamChangedSinceOpen();
    const kvo::PathState path = kvo::StatOfPath(g_fixture.strDbPath.c_str(), &identity, &stamp);
    return !bChanged && path == kvo::PATH_FILE;
}

void LookAlone(benchmark::State &state)
{
    for (auto _ : state) {
        if (!LookAtDatabase()) {
            state.SkipWithError("the database file changed during the run");
            break;
        }
    }
}

void LookupValueLooking(benchmark::State &state)
{
    CByteString strCountry, strLocation;
    size_t i = 0;
    for (auto _ : state) {
        if (!LookAtDatabase()) {
            state.SkipWithError("the database file changed during the run");
            break;
        }
        g_fixture.reader.GetAddressByIp(g_fixture.addresses[i++ & (SAMPLE_COUNT - 1)], strCountry,
                                          strLocation);
        benchmark::DoNotOptimize(strCountry.data());
        benchmark::DoNotOptimize(strLocation.data());
    }
}

void AnsiToUtf8Reader(benchmark::State &state)
{
    size_t i = 0;
    for (auto _ : state) {
        const std::string &s = g_fixture.databaseTexts[i++ & 4095];
        benchmark::DoNotOptimize(g_fixture.reader.ANSIToUTF8(s.data(), s.size()));
    }
}

// The conversion alone, with one converter kept open and no buffer cleared:
// what the reader's conversion pays on top of it is opening a converter and
// clearing its buffers on every call.
void AnsiToUtf8Floor(benchmark::State &state)
{
    iconv_t cd = iconv_open("utf-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv cannot convert from GBK");
        return;
    }
    char szOut[1024];
    size_t i = 0;
    for (auto _ : state) {
        const std::string &s = g_fixture.databaseTexts[i++ & 4095];
        char *pIn = const_cast<char *>(s.data());
        size_t nIn = s.size();
        char *pOut = szOut;
        size_t nOut = sizeof(szOut) - 1;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        iconv(cd, &pIn, &nIn, &pOut, &nOut);
        *pOut = '\0';
        benchmark::DoNotOptimize(szOut);
    }
    iconv_close(cd);
}

void ExportReader(benchmark::State &state)
{
    for (auto _ : state) {
        uint32_t ulLines = g_fixture.reader.OutputData("/dev/null");
        if (ulLines != g_fixture.nRecords) {
            state.SkipWithError("the export wrote the wrong number of lines");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g_fixture.nRecords));
}

void ExportFloor(benchmark::State &state)
{
    for (auto _ : state) {
        // Opened and closed per export, as the reader's export does.
        FILE *fp = fopen("/dev/null", "wb");
        if (fp == nullptr) {
            state.SkipWithError("cannot open /dev/null");
            break;
        }
        uint32_t ulLines = g_fixture.memory->Export(fp);
        fclose(fp);
        if (ulLines != g_fixture.nRecords) {
            state.SkipWithError("the export wrote the wrong number of lines");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g_fixture.nRecords));
}

// Collects every run as the console shows it, then sets each reader figure
// against its floor.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions opts) : ConsoleReporter(opts) {}

    void ReportRuns(const std::vector<Run> &reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run &run : reports) {
            const std::string &strName = run.run_name.function_name;
            if (run.error_occurred) {
                if (std::find(m_failed.begin(), m_failed.end(), strName) == m_failed.end()) {
                    m_failed.push_back(strName);
                }
                continue;
            }
            double dToNs = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            Times &t = m_times[strName];
            if (run.run_type == Run::RT_Iteration) {
                t.real.push_back(run.GetAdjustedRealTime() * dToNs);
                t.cpu.push_back(run.GetAdjustedCPUTime() * dToNs);
                m_nRepetitions = std::max(m_nRepetitions, t.real.size());
            } else if (run.aggregate_name == "median") {
                t.medianReal = run.GetAdjustedRealTime() * dToNs;
                t.medianCpu = run.GetAdjustedCPUTime() * dToNs;
            }
        }
    }

    // One line per operation, in the order given; returns false when a
    // benchmark failed or an operation was measured on one side only.
    // Operations that a filter left out entirely are only listed.
    bool PrintRatios(FILE *fp, const std::vector<std::string> &operations)
    {
        fprintf(fp, "\n%-14s %12s %12s %12s %12s %10s %10s\n", "operation", "reader real", "floor real",
                "reader cpu", "floor cpu", "real ratio", "cpu ratio");
        bool bComplete = true;
        for (const std::string &strBase : operations) {
            auto reader = m_times.find(strBase + "/reader");
            auto floor = m_times.find(strBase + "/floor");
            if (reader == m_times.end() && floor == m_times.end()) {
                fprintf(fp, "%-14s (not run)\n", strBase.c_str());
                continue;
            }
            if (reader == m_times.end() || floor == m_times.end()) {
                fprintf(fp, "%-14s (only one side measured: no ratio)\n", strBase.c_str());
                bComplete = false;
                continue;
            }
            const Times &r = reader->second;
            const Times &f = floor->second;
            fprintf(fp, "%-14s %12s %12s %12s %12s %9.1fx %9.1fx\n", strBase.c_str(),
                    Format(r.MedianReal()).c_str(), Format(f.MedianReal()).c_str(),
                    Format(r.MedianCpu()).c_str(), Format(f.MedianCpu()).c_str(),
                    r.MedianReal() / f.MedianReal(), r.MedianCpu() / f.MedianCpu());
        }
        fprintf(fp, "(medians of %zu repetitions; times per operation)\n", m_nRepetitions);
        PrintCheckCost(fp);
        for (const std::string &strName : m_failed) {
            fprintf(fp, "FAILED: %s\n", strName.c_str());
            bComplete = false;
        }
        return bComplete;
    }

private:
    // What a look at the database adds to the lookup that takes it (one a
    // second at most), from the same run.
    void PrintCheckCost(FILE *fp) const
    {
        auto alone = m_times.find("database_look/alone");
        auto checked = m_times.find("lookup_value/looking");
        auto plain = m_times.find("lookup_value/reader");
        if (alone != m_times.end()) {
            fprintf(fp, "look at the database alone: %s real, %s cpu\n", Format(alone->second.MedianReal()).c_str(),
                    Format(alone->second.MedianCpu()).c_str());
        }
        if (checked != m_times.end() && plain != m_times.end()) {
            fprintf(fp, "lookup_value that looks: %s real, %s cpu; added: %.0f ns real, %.0f ns cpu\n",
                    Format(checked->second.MedianReal()).c_str(), Format(checked->second.MedianCpu()).c_str(),
                    checked->second.MedianReal() - plain->second.MedianReal(),
                    checked->second.MedianCpu() - plain->second.MedianCpu());
        }
    }

    struct Times {
        std::vector<double> real, cpu;
        double medianReal = 0, medianCpu = 0;

        static double Median(std::vector<double> v, double dFallback)
        {
            if (v.empty()) {
                return dFallback;
            }
            std::sort(v.begin(), v.end());
            size_t n = v.size();
            return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        }
        double MedianReal() const { return Median(real, medianReal); }
        double MedianCpu() const { return Median(cpu, medianCpu); }
    };

    static std::string Format(double dNs)
    {
        char sz[32];
        if (dNs >= 1e6) {
            snprintf(sz, sizeof(sz), "%.1f ms", dNs / 1e6);
        } else if (dNs >= 1e3) {
            snprintf(sz, sizeof(sz), "%.2f us", dNs / 1e3);
        } else {
            snprintf(sz, sizeof(sz), "%.0f ns", dNs);
        }
        return sz;
    }

    std::map<std::string, Times> m_times;
    std::vector<std::string> m_failed;
    size_t m_nRepetitions = 0;
};

// Registers the pairs; returns the operations' names in table order.
std::vector<std::string> Register()
{
    benchmark::RegisterBenchmark("lookup_value/reader", LookupValueReader);
    benchmark::RegisterBenchmark("lookup_value/floor", LookupValueFloor);
    benchmark::RegisterBenchmark("lookup_value/looking", LookupValueLooking);
    benchmark::RegisterBenchmark("database_look/alone", LookAlone);
    benchmark::RegisterBenchmark("lookup_text/reader", LookupTextReader);
    benchmark::RegisterBenchmark("lookup_text/floor", LookupTextFloor);
    benchmark::RegisterBenchmark("ansi_to_utf8/reader", AnsiToUtf8Reader);
    benchmark::RegisterBenchmark("ansi_to_utf8/floor", AnsiToUtf8Floor);
    benchmark::RegisterBenchmark("export/reader", ExportReader)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("export/floor", ExportFloor)->Unit(benchmark::kMillisecond);
    return {"lookup_value", "lookup_text", "ansi_to_utf8", "export"};
}

}  // namespace

// --count-calls=setup|lookup|search|export: sets up, makes the one operation
// (every address of the mix looked up once, or only searched for in the
// index, or one whole export) and ends, timing nothing. bench/run.sh runs each under strace -c; setup's calls, taken
// away from the others', leave the operation's own.
int CountCalls(const std::string &strMode)
{
    if (strMode != "setup" && strMode != "lookup" && strMode != "export" && strMode != "search") {
        fprintf(stderr, "bench: --count-calls takes setup, lookup, search or export, not '%s'\n", strMode.c_str());
        return 2;
    }
    if (!SetUp()) {
        TearDown();
        return 1;
    }
    CByteString strCountry, strLocation;
    uint32_t ulUnits = 0;
    if (strMode == "lookup") {
        for (uint32_t ulIp : g_fixture.addresses) {
            g_fixture.reader.GetAddressByIp(ulIp, strCountry, strLocation);
        }
        ulUnits = static_cast<uint32_t>(g_fixture.addresses.size());
    } else if (strMode == "search") {
        for (uint32_t ulIp : g_fixture.addresses) {
            benchmark::DoNotOptimize(g_fixture.reader.SearchIp(ulIp));
        }
        ulUnits = static_cast<uint32_t>(g_fixture.addresses.size());
    } else if (strMode == "export") {
        ulUnits = g_fixture.reader.OutputData("/dev/null");
    }
    TearDown();
    printf("units: %u\n", ulUnits);
    return 0;
}

// The addresses ipdb lookup reads, of the mix the benchmarks cycle through.
const size_t TOOL_ADDRESSES = 20000;

// Median wall time in milliseconds of three runs of fn; false from fn fails.
template <typename Fn>
bool MedianMilliseconds(Fn fn, double *pdMedian)
{
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        if (!fn()) {
            return false;
        }
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    std::sort(times.begin(), times.end());
    *pdMedian = times[1];
    return true;
}

bool RunQuietly(const std::string &strCommand)
{
    if (system(strCommand.c_str()) != 0) {
        return Fail("failed: " + strCommand);
    }
    return true;
}

// --time-tools=IPDB: ipdb as admins run it, whole processes on the generated
// database (start, reads, output, exit): a lookup of TOOL_ADDRESSES addresses
// given on standard input (and of one, the cost every run pays before its
// lookups), and a whole export. Each is set beside its floor
// in the same run: the same lookups and the same export over the file's
// bytes in memory, in this process.
// Writes the first nCount address texts, one a line.
bool WriteAddresses(const std::string &strPath, size_t nCount)
{
    FILE *fp = fopen(strPath.c_str(), "wb");
    if (fp == nullptr) {
        return Fail("cannot create " + strPath);
    }
    for (size_t i = 0; i < nCount; ++i) {
        fprintf(fp, "%s\n", g_fixture.addressTexts[i].c_str());
    }
    return fclose(fp) == 0 || Fail("cannot write " + strPath);
}

// --write-database=PATH: the generated database at PATH, and TOOL_ADDRESSES
// of its addresses in PATH.addresses, for bench/run.sh to count ipdb's
// calls on.
int WriteDatabase(const std::string &strPath)
{
    std::string strBytes;
    bool bOk = SetUp() && ReadWholeFile(g_fixture.strDbPath, &strBytes) &&
               WriteAddresses(strPath + ".addresses", TOOL_ADDRESSES);
    if (bOk) {
        FILE *fp = fopen(strPath.c_str(), "wb");
        bOk = fp != nullptr && fwrite(strBytes.data(), 1, strBytes.size(), fp) == strBytes.size();
        bOk = (fp != nullptr && fclose(fp) == 0 && bOk) || Fail("cannot write " + strPath);
    }
    TearDown();
    return bOk ? 0 : 1;
}

int TimeTools(const std::string &strIpdb)
{
    if (!SetUp()) {
        TearDown();
        return 1;
    }
    const std::string strAddresses = g_fixture.strDbPath + ".addresses";
    if (!WriteAddresses(strAddresses, TOOL_ADDRESSES)) {
        TearDown();
        return 1;
    }
    const std::string strDb = "'" + g_fixture.strDbPath + "'";
    const std::string strIpdbQuoted = "'" + strIpdb + "'";

    // A lookup of one address: what every run pays before its lookups
    // (the start, and the read and check of the whole file).
    const std::string strOneAddress = g_fixture.strDbPath + ".one";
    if (!WriteAddresses(strOneAddress, 1)) {
        remove(strAddresses.c_str());
        TearDown();
        return 1;
    }
    double dLookup = 0, dLookupFloor = 0, dExport = 0, dExportFloor = 0, dOne = 0;
    std::string strCountry, strLocation;
    bool bOk =
        MedianMilliseconds([&] { return RunQuietly(strIpdbQuoted + " lookup --raw " + strDb + " <'" + strAddresses +
                                                   "' >/dev/null"); },
                           &dLookup) &&
        MedianMilliseconds([&] { return RunQuietly(strIpdbQuoted + " lookup --raw " + strDb + " <'" + strOneAddress +
                                                   "' >/dev/null"); },
                           &dOne) &&
        MedianMilliseconds(
            [&] {
                for (size_t i = 0; i < TOOL_ADDRESSES; ++i) {
                    g_fixture.memory->Lookup(g_fixture.addresses[i], strCountry, strLocation);
                    benchmark::DoNotOptimize(strLocation.data());
                }
                return true;
            },
            &dLookupFloor) &&
        MedianMilliseconds([&] { return RunQuietly(strIpdbQuoted + " export " + strDb + " /dev/null 2>/dev/null"); },
                           &dExport) &&
        MedianMilliseconds(
            [&] {
                FILE *fpNull = fopen("/dev/null", "wb");
                if (fpNull == nullptr) {
                    return Fail("cannot open /dev/null");
                }
                g_fixture.memory->Export(fpNull);
                fclose(fpNull);
                return true;
            },
            &dExportFloor);
    remove(strAddresses.c_str());
    remove(strOneAddress.c_str());
    TearDown();
    if (!bOk) {
        return 1;
    }
    printf("\n%-34s %12s %12s %8s\n", "tool, whole process", "process", "floor", "ratio");
    printf("%-34s %9.1f ms %9.1f ms %7.1fx\n", ("ipdb lookup --raw, " + std::to_string(TOOL_ADDRESSES) + " addresses").c_str(),
           dLookup, dLookupFloor, dLookup / dLookupFloor);
    printf("%-34s %9.1f ms\n", "ipdb lookup --raw, 1 address", dOne);
    printf("%-34s %9.1f ms %9.1f ms %7.1fx\n", ("ipdb export, " + std::to_string(g_fixture.nRecords) + " records").c_str(),
           dExport, dExportFloor, dExport / dExportFloor);
    printf("(wall time, medians of 3; the floor is the same work over the file's bytes in memory; a lookup of one\n"
           " address is what each run pays before its lookups: the start, and the read and check of the file)\n");
    return 0;
}

int main(int argc, char **argv)
{
    const std::string strCountFlag = "--count-calls=";
    if (argc == 2 && std::string(argv[1]).compare(0, strCountFlag.size(), strCountFlag) == 0) {
        return CountCalls(std::string(argv[1]).substr(strCountFlag.size()));
    }
    const std::string strToolsFlag = "--time-tools=";
    if (argc == 2 && std::string(argv[1]).compare(0, strToolsFlag.size(), strToolsFlag) == 0) {
        return TimeTools(std::string(argv[1]).substr(strToolsFlag.size()));
    }
    const std::string strWriteFlag = "--write-database=";
    if (argc == 2 && std::string(argv[1]).compare(0, strWriteFlag.size(), strWriteFlag) == 0) {
        return WriteDatabase(std::string(argv[1]).substr(strWriteFlag.size()));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    if (!SetUp() || !CheckFloorAgrees()) {
        TearDown();
        return 1;
    }
    printf("database: %zu records, %zu bytes, floor agrees with the reader\n", g_fixture.nRecords,
           g_fixture.nFileBytes);
    fflush(stdout);

    std::vector<std::string> operations = Register();
    RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool bComplete = reporter.PrintRatios(stdout, operations);
    benchmark::Shutdown();
    TearDown();
    return bComplete ? 0 : 1;
}
