// A server's life at random: lookups, time passing, sound and damaged files
// renamed over the path or copied in place, files written at the path piece
// by piece or made at full size with zeros first, the path removed and put
// back, and reads or opens failing for a while; in any order, on a clock
// the test moves (virtual_clock.h). A model of what may be answered checks
// every answer:
// - safety: empty, or the whole answer of a sound file that the model says
//   may be open (the one answered from last, or a sound file at the path);
//   never a damaged file's, never a mix of two;
// - liveness: a sound file that has stood at the path for longer than the
//   look interval and the steady time, with healthy reads, answers the next
//   lookup;
// - the log: a file taken up is a sound one the model had at the path; a
//   new file answered from was announced; no line repeats while the path
//   stays as it is.
// A failing sequence is cut down to the shortest one that still fails and
// printed with its seed. KVO_LIFE_SEED and KVO_LIFE_SEQUENCES run others.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "open_failure.h"
#include "virtual_clock.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using namespace host_test;

const uint64_t kLookInterval = 1000;
const uint64_t kSteady = 2000;
const char *const kProbes[] = {"1.0.0.1", "8.8.8.8", "36.2.3.4"};
const int kDatabases = 3;

enum class Op {
    Lookup,
    ShortWait,
    LongWait,
    RenameSound,    // a sound file, written a moment ago, renamed over the path
    CopySound,      // a sound file copied over the path's file in place
    RenameDamaged,  // a file cut short renamed over the path
    CopyCutShort,   // a copy in place cut short midway
    CopyZeros,      // a copy in place of a file made at full size, zeros after its header
    WriteBegin,     // the path's file removed, a new one begun there, a quarter of it
    WriteMore,      // the next quarter of that file
    Preallocate,    // the path's file removed, a new one made at full size with zeros
    Fill,           // that file's bytes written in
    Remove,
    PutBack,        // a sound file renamed to the path after it was removed
    FailReads,      // Linux: the extension's reads fail from now on
    HealReads,
    FailOpens,      // the library's opens of the path fail from now on, its file unchanged
    HealOpens,
};

struct Step {
    Op op;
    int db;  // which sound database, where the step takes one
};

std::string Describe(const Step &step)
{
    static const char *const kNames[] = {"lookup",       "short wait",   "long wait", "rename sound", "copy sound",
                                         "rename damaged", "copy cut short", "copy zeros", "write begin",
                                         "write more",   "preallocate",  "fill",      "remove",       "put back",
                                         "fail reads",   "heal reads", "fail opens", "heal opens"};
    std::string text = kNames[static_cast<int>(step.op)];
    if (step.op == Op::RenameSound || step.op == Op::CopySound || step.op == Op::RenameDamaged ||
        step.op == Op::CopyCutShort || step.op == Op::CopyZeros || step.op == Op::WriteBegin ||
        step.op == Op::Preallocate || step.op == Op::PutBack) {
        text += std::string(" ") + static_cast<char>('A' + step.db);
    }
    return text;
}

// The three sound databases: the sample with texts of their own at the
// probes and an edition each, of three sizes. Records of their own fill
// 40.0.0.0 to 126.255.255.255, so that each file is many times the
// stream's buffer and a lookup reads the file, not what the buffer kept.
struct Databases {
    std::string bytes[kDatabases];
    std::string edition[kDatabases];

    explicit Databases(const kvo_test::TempDir &dir)
    {
        for (int v = 0; v < kDatabases; ++v) {
            const std::string tag(static_cast<size_t>(v + 1), static_cast<char>('A' + v));
            std::vector<qqwry::Record> records = SampleRecords();
            records[1].country = "Land-" + tag;
            records[1].location = "City-" + tag;
            records[3].country = "Land-" + tag;
            records[3].location = "Net-" + tag;
            records[4].country = "Isle-" + tag;
            records[4].location = "Town-" + tag;
            edition[v] = "Edition-" + tag;
            records.back().location = edition[v];
            for (uint32_t n = 0; n < 87 * 16; ++n) {
                const uint32_t start = Ip(40, 0, 0, 0) + n * 0x100000u;
                records.push_back({start, start + 0xFFFFFu, "Fill-" + tag, "Block-" + std::to_string(n) + tag});
            }
            std::sort(records.begin(), records.end(),
                      [](const qqwry::Record &a, const qqwry::Record &b) { return a.start < b.start; });
            const std::string path = dir.file("db" + tag + ".dat");
            std::string error;
            EXPECT_TRUE(qqwry::WriteDatabaseFile(path, records, &error)) << error;
            bytes[v] = kvo_test::ReadFile(path);
        }
    }

    // The database whose answer this is, or -1.
    int Answering(int probe, const std::string &country, const std::string &location) const
    {
        static const char *const kCountries[] = {"Land-", "Land-", "Isle-"};
        static const char *const kLocations[] = {"City-", "Net-", "Town-"};
        for (int v = 0; v < kDatabases; ++v) {
            const std::string tag(static_cast<size_t>(v + 1), static_cast<char>('A' + v));
            if (country == kCountries[probe] + tag && location == kLocations[probe] + tag) {
                return v;
            }
        }
        return -1;
    }

    int ByEdition(const std::string &text) const
    {
        for (int v = 0; v < kDatabases; ++v) {
            if (text == edition[v]) {
                return v;
            }
        }
        return -1;
    }
};

std::string Zeros(const std::string &sound)
{
    std::string zeros(sound.size(), '\0');
    zeros.replace(0, 8, sound, 0, 8);
    return zeros;
}

struct Figures {
    uint64_t sequences = 0;
    uint64_t steps = 0;
    uint64_t answers = 0;
    uint64_t empty = 0;
    uint64_t wrong = 0;
    uint64_t refusals = 0;  // "is not taken up" lines
};

// One sequence run on a freshly loaded extension; Run gives the first
// violation, or "".
class Life {
public:
    Life(const Databases &dbs, Figures *figures) : m_dbs(dbs), m_figures(figures) {}

    std::string Run(const std::vector<Step> &steps)
    {
        const std::string sourcemod = m_dir.file("sourcemod");
        MakeDatabaseDir(sourcemod);
        m_db = DatabasePath(sourcemod);
        kvo_test::WriteFile(m_db, m_dbs.bytes[0]);
        TestHost host(sourcemod);
        std::string error;
        if (!host.Open(kLibraryPath, &error)) {
            return "cannot open the library: " + error;
        }
        VirtualClock clock;
        if (!clock.Start(host.Library(), &error)) {
            return "cannot put the clock under the library: " + error;
        }
        m_clock = &clock;
        clock.Stamp(m_db);
        if (!host.Load(&error)) {
            return "load refused: " + error;
        }
        m_host = &host;
        m_native = host.shareSys().FindNative("dozorir_kvo");
        m_path = {true, true, 0, clock.Milliseconds()};
        m_mayAnswer = {0};
        m_lastAnswered = 0;
        m_failing = false;
        m_opensFailing = false;
        m_opensHealedAt = 0;
        m_healedAt = 0;
        m_logSeen = 0;
        m_messagesSeen = 0;
        m_linesSincePathChange.clear();
        m_announced.clear();
        std::string violation;
        for (size_t i = 0; i < steps.size() && violation.empty(); ++i) {
            violation = DoStep(steps[i]);
            if (violation.empty()) {
                violation = CheckLog();
            }
            if (!violation.empty()) {
                violation = "step " + std::to_string(i + 1) + " (" + Describe(steps[i]) + "): " + violation;
            }
            ++m_figures->steps;
        }
        Heal();
        host.Close();
        m_host = nullptr;
        return violation;
    }

private:
    struct PathState {
        bool present;
        bool sound;
        int db;
        uint64_t since;  // when its bytes last changed
    };

    void PathChanged(bool present, bool sound, int db)
    {
        m_path = {present, sound, db, m_clock->Milliseconds()};
        if (sound) {
            m_mayAnswer.insert(db);
        }
        m_linesSincePathChange.clear();
    }

    // A write takes a moment: no two writes share a time.
    void Write(const std::string &path, const std::string &bytes, bool bAppend = false)
    {
        m_clock->Advance(1);
        {
            std::ofstream out(path, std::ios::binary | (bAppend ? std::ios::app : std::ios::trunc));
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        m_clock->Stamp(path);
    }

    // False where the system refuses it: Windows will not rename over, nor
    // remove, a file the extension holds open.
    bool RenameOver(const std::string &bytes)
    {
        const std::string incoming = m_dir.file("incoming.dat");
        Write(incoming, bytes);
        std::error_code ec;
        std::filesystem::rename(incoming, m_db, ec);
        if (ec) {
            std::filesystem::remove(incoming, ec);
            return false;
        }
        return true;
    }

    bool Remove()
    {
        std::error_code ec;
        return std::filesystem::remove(m_db, ec) && !ec;
    }

    std::string Do(const Step &step)
    {
        switch (step.op) {
        case Op::Lookup:
            return LookUp();
        case Op::ShortWait:
            // Within the look interval, or just past it.
            m_clock->Advance(50 + static_cast<uint64_t>(step.db) * 500);
            return "";
        case Op::LongWait:
            m_clock->Advance(kLookInterval + kSteady - 500 + static_cast<uint64_t>(step.db) * 800);
            return "";
        case Op::RenameSound:
        case Op::PutBack:
            if ((step.op == Op::RenameSound || !m_path.present) && RenameOver(m_dbs.bytes[step.db])) {
                PathChanged(true, true, step.db);
                m_writing = -1;
            }
            return "";
        case Op::CopySound:
            Write(m_db, m_dbs.bytes[step.db]);
            PathChanged(true, true, step.db);
            m_writing = -1;
            return "";
        case Op::RenameDamaged:
            if (RenameOver(m_dbs.bytes[step.db].substr(0, m_dbs.bytes[step.db].size() * 3 / 5))) {
                PathChanged(true, false, -1);
                m_writing = -1;
            }
            return "";
        case Op::CopyCutShort:
            Write(m_db, m_dbs.bytes[step.db].substr(0, m_dbs.bytes[step.db].size() / 2));
            PathChanged(true, false, -1);
            m_writing = -1;
            return "";
        case Op::CopyZeros:
            Write(m_db, Zeros(m_dbs.bytes[step.db]));
            PathChanged(true, false, -1);
            m_writing = -1;
            return "";
        case Op::WriteBegin:
        case Op::Preallocate:
            if (m_path.present && !Remove()) {
                return "";
            }
            PathChanged(false, false, -1);
            if (step.op == Op::WriteBegin) {
                Write(m_db, m_dbs.bytes[step.db].substr(0, m_dbs.bytes[step.db].size() / 4));
                m_pieces = 1;
            } else {
                Write(m_db, Zeros(m_dbs.bytes[step.db]));
                m_pieces = 0;
            }
            m_writing = step.db;
            PathChanged(true, false, -1);
            return "";
        case Op::WriteMore:
            if (m_writing >= 0 && m_pieces > 0) {
                const std::string &bytes = m_dbs.bytes[m_writing];
                const size_t from = bytes.size() * static_cast<size_t>(m_pieces) / 4;
                ++m_pieces;
                const size_t to = m_pieces == 4 ? bytes.size() : bytes.size() * static_cast<size_t>(m_pieces) / 4;
                Write(m_db, bytes.substr(from, to - from), true);
                PathChanged(true, m_pieces == 4, m_pieces == 4 ? m_writing : -1);
                if (m_pieces == 4) {
                    m_writing = -1;
                }
            }
            return "";
        case Op::Fill:
            if (m_writing >= 0 && m_pieces == 0) {
                Write(m_db, m_dbs.bytes[m_writing]);
                PathChanged(true, true, m_writing);
                m_writing = -1;
            }
            return "";
        case Op::Remove:
            if (m_path.present && Remove()) {
                PathChanged(false, false, -1);
                m_writing = -1;
            }
            return "";
        case Op::FailReads:
            if (!m_failing && PutUnderTheStream(O_WRONLY_FLAG)) {
                m_failing = true;
            }
            return "";
        case Op::HealReads:
            HealReads();
            return "";
        case Op::FailOpens:
        case Op::HealOpens:
            break;
        }
        return "";
    }

    // Each step runs as the model says, whatever opens fail: the test's own
    // writes at the path (on Linux, its opens fail as the library's do) are
    // let through for the moment they take.
    std::string DoStep(const Step &step)
    {
        if (step.op == Op::FailOpens || step.op == Op::HealOpens) {
            SetOpensFailing(step.op == Op::FailOpens);
            return "";
        }
        if (!m_opensFailing || step.op == Op::Lookup) {
            return Do(step);
        }
        m_openFailure.Stop();
        const std::string violation = Do(step);
        std::string error;
        m_openFailure.Start(m_host->Library(), m_db, &error);
        return violation;
    }

    // The library's opens of the path fail from now on, or work again.
    void SetOpensFailing(bool bFail)
    {
        if (bFail == m_opensFailing) {
            return;
        }
        if (bFail) {
            std::string error;
            m_opensFailing = m_openFailure.Start(m_host->Library(), m_db, &error);
        } else {
            m_openFailure.Stop();
            m_opensFailing = false;
            m_opensHealedAt = m_clock->Milliseconds();
        }
    }

#if defined(_WIN32)
    static const int O_WRONLY_FLAG = 0;
    bool PutUnderTheStream(int) { return false; }
    void HealReads() {}
#else
    static const int O_WRONLY_FLAG = O_WRONLY;

    // The extension's descriptors on the database, whatever name the file
    // has now: the test keeps none open.
    std::vector<int> StreamDescriptors() const
    {
        std::vector<int> fds;
        const std::string dir = std::filesystem::canonical(std::filesystem::path(m_db).parent_path()).string() + "/";
        for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
            if (!ec && target.compare(0, dir.size(), dir) == 0) {
                fds.push_back(std::stoi(entry.path().filename().string()));
            }
        }
        return fds;
    }

    // Puts a descriptor of the same file, opened with these flags, under
    // the extension's own: write-only makes its reads fail while the file
    // and its stamp stay as they were.
    bool PutUnderTheStream(int flags)
    {
        bool bDone = false;
        for (int fd : StreamDescriptors()) {
            const int other = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), flags);
            if (other >= 0) {
                bDone = dup2(other, fd) == fd || bDone;
                close(other);
            }
        }
        return bDone;
    }

    void HealReads()
    {
        if (m_failing) {
            PutUnderTheStream(O_RDONLY);
            m_failing = false;
            m_healedAt = m_clock->Milliseconds();
        }
    }

#endif

    void Heal()
    {
        SetOpensFailing(false);
        HealReads();
    }

    std::string LookUp()
    {
        const uint64_t now = m_clock->Milliseconds();
        // A file that could not be opened has stood still meanwhile: the
        // first look once opens work takes it up.
        const bool bLive = m_path.present && m_path.sound && !m_failing && !m_opensFailing &&
                           now - std::max(m_path.since, m_healedAt) > kLookInterval + kSteady &&
                           now - m_opensHealedAt > kLookInterval;
        for (int probe = 0; probe < 3; ++probe) {
            const LookupResult answer = Lookup(m_native, kProbes[probe], 64, 64, false);
            ++m_figures->answers;
            // What the lookup logged, such as a file taken up, comes first.
            const std::string logged = CheckLog();
            if (!logged.empty()) {
                return logged;
            }
            const std::string shown = std::string(kProbes[probe]) + " answered \"" + answer.country + "\" \"" +
                                      answer.location + "\"";
            if (answer.country.empty() && answer.location.empty()) {
                ++m_figures->empty;
                if (bLive) {
                    ++m_figures->wrong;
                    return shown + ", but database " + static_cast<char>('A' + m_path.db) + " has stood at the path for " +
                           std::to_string(now - m_path.since) + " ms";
                }
                continue;
            }
            const int v = m_dbs.Answering(probe, answer.country, answer.location);
            if (v < 0 || m_mayAnswer.count(v) == 0 || (bLive && v != m_path.db)) {
                ++m_figures->wrong;
                return shown + (v < 0 ? ": the answer of no sound file" : ": not a file the model allows");
            }
            if (v != m_lastAnswered) {
                // A file answered from anew was announced.
                if (m_announced.count(v) == 0) {
                    return shown + ": answered from database " + static_cast<char>('A' + v) +
                           " with no \"taken up\" line for it";
                }
                m_announced.clear();
                m_lastAnswered = v;
            }
            m_mayAnswer = {v};
            if (m_path.present && m_path.sound) {
                m_mayAnswer.insert(m_path.db);
            }
        }
        return "";
    }

    std::string CheckLog()
    {
        const std::vector<std::string> &errors = m_host->log().ErrorLog();
        const std::vector<std::string> &messages = m_host->log().MessageLog();
        for (; m_messagesSeen < messages.size(); ++m_messagesSeen) {
            const std::string &line = messages[m_messagesSeen];
            const size_t at = line.find("edition \"");
            const size_t end = line.find('"', at + 9);
            const int v = at == std::string::npos || end == std::string::npos
                              ? -1
                              : m_dbs.ByEdition(line.substr(at + 9, end - at - 9));
            if (v < 0 || m_mayAnswer.count(v) == 0) {
                return "taken up what the model has no sound file for: " + line;
            }
            m_announced.insert(v);
            if (!m_linesSincePathChange.insert(line).second) {
                return "said twice while the path stood as it was: " + line;
            }
        }
        for (; m_logSeen < errors.size(); ++m_logSeen) {
            const std::string &line = errors[m_logSeen];
            if (line.find("is not taken up") != std::string::npos) {
                ++m_figures->refusals;
            }
            // A failing disk is told again after each lookup that succeeds.
            if (line.find("cannot be read") == std::string::npos && !m_linesSincePathChange.insert(line).second) {
                return "said twice while the path stood as it was: " + line;
            }
        }
        return "";
    }

    const Databases &m_dbs;
    Figures *m_figures;
    kvo_test::TempDir m_dir;
    std::string m_db;
    VirtualClock *m_clock = nullptr;
    TestHost *m_host = nullptr;
    SPVM_NATIVE_FUNC m_native = nullptr;
    PathState m_path = {};
    std::set<int> m_mayAnswer;
    int m_lastAnswered = 0;
    std::set<int> m_announced;
    int m_writing = -1;
    int m_pieces = 0;
    bool m_failing = false;
    bool m_opensFailing = false;
    uint64_t m_opensHealedAt = 0;
    OpenFailure m_openFailure;
    uint64_t m_healedAt = 0;
    size_t m_logSeen = 0;
    size_t m_messagesSeen = 0;
    std::set<std::string> m_linesSincePathChange;
};

std::vector<Step> RandomSteps(std::mt19937 &random, size_t count)
{
    // Lookups and time most often, as on a server; every change of the file
    // often enough to meet every other.
    const Op kOps[] = {Op::Lookup,    Op::Lookup,       Op::Lookup,    Op::Lookup,      Op::ShortWait, Op::ShortWait,
                       Op::LongWait,  Op::LongWait,     Op::RenameSound, Op::CopySound, Op::RenameDamaged,
                       Op::CopyCutShort, Op::CopyZeros, Op::WriteBegin, Op::WriteMore,  Op::WriteMore,
                       Op::Preallocate, Op::Fill,       Op::Remove,    Op::PutBack,     Op::FailReads, Op::HealReads,
                       Op::FailOpens, Op::HealOpens};
    std::uniform_int_distribution<size_t> pick(0, sizeof(kOps) / sizeof(kOps[0]) - 1);
    std::uniform_int_distribution<int> db(0, kDatabases - 1);
    std::vector<Step> steps;
    for (size_t i = 0; i < count; ++i) {
        steps.push_back({kOps[pick(random)], db(random)});
    }
    return steps;
}

// Drops steps one at a time while the sequence still fails.
std::vector<Step> Shrink(const Databases &dbs, std::vector<Step> steps)
{
    Figures unused;
    for (bool bShorter = true; bShorter;) {
        bShorter = false;
        for (size_t i = 0; i < steps.size(); ++i) {
            std::vector<Step> fewer;
            for (size_t j = 0; j < steps.size(); ++j) {
                if (j != i) {
                    fewer.push_back(steps[j]);
                }
            }
            if (!Life(dbs, &unused).Run(fewer).empty()) {
                steps = fewer;
                bShorter = true;
                break;
            }
        }
    }
    return steps;
}

// About a minute of the test command per deliverable: wine loads and
// frees a library and writes a file several times slower than Linux.
#if defined(_WIN32)
const uint64_t kDefaultSequences = 300;
#else
const uint64_t kDefaultSequences = 1000;
#endif

uint64_t FromEnvironment(const char *name, uint64_t fallback)
{
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

// The shortest sequences the random lives found against the extension as it
// was, each a fault mended since, and the two faults measured on a server.
TEST(ServerLifeTest, FoundSequences)
{
    const std::vector<std::vector<Step>> found = {
        // A file made at full size with zeros after its header was taken
        // up at the next look, and answered from zeros. (Found as its last
        // three steps; the first two close the stream, so that Windows
        // lets the file go too.)
        {{Op::CopyZeros, 0}, {Op::Lookup, 0}, {Op::Preallocate, 1}, {Op::LongWait, 0}, {Op::Lookup, 0}},
        // Zeros copied over the open file in place were read, header bytes
        // as texts, until the next look closed the stream.
        {{Op::CopyZeros, 2}, {Op::Lookup, 0}},
        // A copy in place that stood still before any lookup came was taken
        // up by the third look after it, not the first.
        {{Op::CopySound, 1}, {Op::LongWait, 2}, {Op::Lookup, 0}},
        // A file growing at the path under a new name was tried, and
        // refused, at every look while it grew: now it is not tried
        // before it stands still.
        {{Op::WriteBegin, 2}, {Op::ShortWait, 2}, {Op::Lookup, 0}, {Op::WriteMore, 0}, {Op::ShortWait, 2},
         {Op::Lookup, 0}, {Op::WriteMore, 0}, {Op::ShortWait, 2}, {Op::Lookup, 0}, {Op::WriteMore, 0},
         {Op::LongWait, 1}, {Op::Lookup, 0}},
        // A file that could not be opened was remembered as refused, and
        // never tried again once opens worked: nothing about the file had
        // changed.
        // (The first two steps close the stream, so that Windows lets the
        // file go too.)
        {{Op::CopyZeros, 0}, {Op::Lookup, 0}, {Op::FailOpens, 0}, {Op::RenameSound, 1}, {Op::LongWait, 0},
         {Op::Lookup, 0}, {Op::HealOpens, 0}, {Op::LongWait, 0}, {Op::Lookup, 0}},
    };
    const uint64_t refusals[] = {1, 0, 0, 0, 1};
    kvo_test::TempDir dir;
    const Databases dbs(dir);
    for (size_t i = 0; i < found.size(); ++i) {
        Figures figures;
        EXPECT_EQ("", Life(dbs, &figures).Run(found[i])) << "sequence " << i + 1;
        EXPECT_EQ(refusals[i], figures.refusals) << "sequence " << i + 1;
    }
}

TEST(ServerLifeTest, NeverAWrongAnswerInRandomLives)
{
    const uint64_t seed = FromEnvironment("KVO_LIFE_SEED", 20261218);
    const uint64_t sequences = FromEnvironment("KVO_LIFE_SEQUENCES", kDefaultSequences);
    const size_t kSteps = 80;
    kvo_test::TempDir dir;
    const Databases dbs(dir);
    Figures figures;
    for (uint64_t n = 0; n < sequences; ++n) {
        std::mt19937 random(static_cast<std::mt19937::result_type>(seed + n));
        const std::vector<Step> steps = RandomSteps(random, kSteps);
        const std::string violation = Life(dbs, &figures).Run(steps);
        ++figures.sequences;
        if (!violation.empty()) {
            const std::vector<Step> shortest = Shrink(dbs, steps);
            std::ostringstream text;
            text << "seed " << seed + n << " (KVO_LIFE_SEED=" << seed + n << " KVO_LIFE_SEQUENCES=1): " << violation
                 << "\nshortest failing sequence (" << shortest.size() << " steps): "
                 << Life(dbs, &figures).Run(shortest) << "\n";
            for (const Step &step : shortest) {
                text << "  " << Describe(step) << "\n";
            }
            FAIL() << text.str();
        }
    }
    std::cout << "server life: " << figures.sequences << " sequences from seed " << seed << ", " << figures.steps
              << " steps, " << figures.answers << " answers checked (" << figures.empty << " empty), "
              << figures.wrong << " wrong\n";
    EXPECT_EQ(0u, figures.wrong);
}

}  // namespace
