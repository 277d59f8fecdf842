#include "progress.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "terminal.h"

#if !defined(_WIN32)
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace ipdb {

#if !defined(_WIN32)

struct ExportProgress::Watcher {
    std::string path;
    uint64_t records = 0;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread thread;

    void Show(double seconds)
    {
        std::error_code ec;
        uintmax_t bytes = std::filesystem::file_size(path, ec);
        if (ec) {
            bytes = 0;
        }
        std::fprintf(stderr, "\rexporting %llu records to %s: %.1f MiB written, %.0f s ",
                     static_cast<unsigned long long>(records), path.c_str(),
                     static_cast<double>(bytes) / (1024.0 * 1024.0), seconds);
        std::fflush(stderr);
    }

    void Run()
    {
        const auto begin = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
            Show(elapsed.count());
            if (wake.wait_for(lock, std::chrono::milliseconds(250), [this] { return done; })) {
                break;
            }
        }
        // Clear the line for the tool's own result.
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
};

ExportProgress::ExportProgress(const std::string &outPath, uint64_t expectedRecords)
{
    if (!IsTerminal(stderr)) {
        return;
    }
    m_watcher = std::make_unique<Watcher>();
    m_watcher->path = outPath;
    m_watcher->records = expectedRecords;
    Watcher *watcher = m_watcher.get();
    m_watcher->thread = std::thread([watcher] { watcher->Run(); });
}

ExportProgress::~ExportProgress()
{
    if (!m_watcher) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_watcher->mutex);
        m_watcher->done = true;
    }
    m_watcher->wake.notify_one();
    m_watcher->thread.join();
}

#else

struct ExportProgress::Watcher {};

ExportProgress::ExportProgress(const std::string &outPath, uint64_t expectedRecords)
{
    if (IsTerminal(stderr)) {
        std::fprintf(stderr, "exporting %llu records to %s ...\n", static_cast<unsigned long long>(expectedRecords),
                     outPath.c_str());
    }
}

ExportProgress::~ExportProgress() = default;

#endif

}  // namespace ipdb
