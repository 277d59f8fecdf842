#ifndef KVO_TOOLS_IPDB_PROGRESS_H
#define KVO_TOOLS_IPDB_PROGRESS_H

#include <cstdint>
#include <memory>
#include <string>

namespace ipdb {

// Progress of an export on standard error, shown only when standard error
// is a terminal. The export itself is one call of the reader that reports
// nothing until it returns, so a watcher thread reports what can be seen
// from outside: the bytes that have reached the output file and the time
// spent. Where the platform's library has no threads, one line announces
// the export instead. Stops and clears its line when destroyed.
class ExportProgress {
public:
    ExportProgress(const std::string &outPath, uint64_t expectedRecords);
    ~ExportProgress();

    ExportProgress(const ExportProgress &) = delete;
    ExportProgress &operator=(const ExportProgress &) = delete;

private:
    struct Watcher;
    std::unique_ptr<Watcher> m_watcher;
};

}  // namespace ipdb

#endif
