#include "virtual_clock.h"

#include "import_patch.h"

#include <atomic>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#endif

namespace {

std::atomic<bool> g_running(false);
std::atomic<uint64_t> g_elapsedMilliseconds(0);

#if defined(_WIN32)

uint64_t g_baseTicks = 0;      // GetTickCount64 at the start
uint64_t g_baseFileTime = 0;   // GetSystemTimeAsFileTime at the start

ULONGLONG WINAPI VirtualTickCount64()
{
    return g_baseTicks + g_elapsedMilliseconds.load();
}

void WINAPI VirtualSystemTimeAsFileTime(LPFILETIME pTime)
{
    // A FILETIME counts units of 100 ns, 10000 to the millisecond: advancing by 1500 ms adds
    // 15000000.
    const uint64_t ullNow = g_baseFileTime + g_elapsedMilliseconds.load() * 10000u;
    pTime->dwLowDateTime = static_cast<DWORD>(ullNow);
    pTime->dwHighDateTime = static_cast<DWORD>(ullNow >> 32);
}

uint64_t RealFileTime()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

#else

struct timespec g_baseMonotonic;
struct timespec g_baseRealtime;

typedef int (*ClockFunction)(clockid_t, struct timespec *);

ClockFunction RealClock()
{
    // RTLD_NEXT searches past this program, whose own clock_gettime would otherwise be found and
    // call itself without end. The result may be null, which Start checks.
    static ClockFunction s_real = reinterpret_cast<ClockFunction>(dlsym(RTLD_NEXT, "clock_gettime"));
    return s_real;
}

void AddMilliseconds(const struct timespec &base, uint64_t ullMilliseconds, struct timespec *pOut)
{
    // The part below a second can pass one second and carry. From 10 s and 900000000 ns, 1250 ms
    // gives 1150000000 ns here, so the result is 10 + 1 + 1 = 12 s and 150000000 ns.
    const uint64_t ullNanoseconds = static_cast<uint64_t>(base.tv_nsec) + (ullMilliseconds % 1000u) * 1000000u;
    pOut->tv_sec = base.tv_sec + static_cast<time_t>(ullMilliseconds / 1000u + ullNanoseconds / 1000000000u);
    pOut->tv_nsec = static_cast<long>(ullNanoseconds % 1000000000u);
}

#endif

}  // namespace

#if !defined(_WIN32)
// The library's clock reads come here first, and so do this program's own.
extern "C" int clock_gettime(clockid_t id, struct timespec *pTime)
{
    // Other clocks, such as those of CPU time, keep their real readings even while the virtual
    // clock runs.
    if (g_running.load() && (id == CLOCK_MONOTONIC || id == CLOCK_REALTIME)) {
        AddMilliseconds(id == CLOCK_MONOTONIC ? g_baseMonotonic : g_baseRealtime, g_elapsedMilliseconds.load(), pTime);
        return 0;
    }
    return RealClock()(id, pTime);
}
#endif

namespace host_test {

bool VirtualClock::Start(void *library, std::string *error)
{
    g_elapsedMilliseconds = 0;
#if defined(_WIN32)
    g_baseTicks = GetTickCount64();
    g_baseFileTime = RealFileTime();
    HMODULE module = static_cast<HMODULE>(library);
    if (!PatchImport(module, "kernel32.dll", "GetTickCount64", reinterpret_cast<void *>(&VirtualTickCount64),
                     error) ||
        !PatchImport(module, "kernel32.dll", "GetSystemTimeAsFileTime",
                     reinterpret_cast<void *>(&VirtualSystemTimeAsFileTime), error)) {
        return false;
    }
#else
    (void)library;
    if (RealClock() == nullptr) {
        *error = "the C library's clock_gettime cannot be found";
        return false;
    }
    RealClock()(CLOCK_MONOTONIC, &g_baseMonotonic);
    RealClock()(CLOCK_REALTIME, &g_baseRealtime);
#endif
    g_running = true;
    return true;
}

VirtualClock::~VirtualClock()
{
    g_running = false;
}

void VirtualClock::Advance(uint64_t ullMilliseconds)
{
    g_elapsedMilliseconds += ullMilliseconds;
}

uint64_t VirtualClock::Milliseconds() const
{
    return g_elapsedMilliseconds.load();
}

bool VirtualClock::Stamp(const std::string &path) const
{
#if defined(_WIN32)
    const uint64_t ullNow = g_baseFileTime + g_elapsedMilliseconds.load() * 10000u;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ullNow);
    time.dwHighDateTime = static_cast<DWORD>(ullNow >> 32);
    // Attribute access is enough to set times, and full sharing lets a file be stamped while
    // others hold it open. A missing file is not created but gives false.
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    // The null pointers leave the creation and access times as they were.
    const bool bSet = SetFileTime(file, nullptr, nullptr, &time) != 0;
    CloseHandle(file);
    return bSet;
#else
    struct timespec times[2];
    AddMilliseconds(g_baseRealtime, g_elapsedMilliseconds.load(), &times[0]);
    // The access time is given the same value as the modification time.
    times[1] = times[0];
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
#endif
}

}  // namespace host_test
