#ifndef KVO_TOOLS_IPDB_PROGRESS_H
#define KVO_TOOLS_IPDB_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <string>

namespace ipdb {

// How far a job of total steps has come after done steps and elapsed
// seconds: "45%, about 12 s left". The time left is the time so far scaled
// to the steps left; it is left out until a first step is done.
std::string ProgressText(uint64_t done, uint64_t total, double elapsed);

// One line of progress on standard error, redrawn in place a few times a
// second, shown only when standard error is a terminal: a file or a pipe
// gets nothing, and so does a job that asks for none (one whose own output
// goes to that terminal). The line is cleared when the job ends, so that
// the result's own message stands alone.
class Progress {
public:
    Progress(const std::string &label, uint64_t total, bool wanted = true);
    ~Progress();

    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // Cheap enough to call for every step.
    void Update(uint64_t done);
    // Shows the job complete; a job that fails ends without it.
    void Finish();

private:
    void Draw(uint64_t done);

    bool m_shown = false;
    std::string m_label;
    uint64_t m_total = 0;
    std::chrono::steady_clock::time_point m_begin;
    std::chrono::steady_clock::time_point m_lastDraw;
    size_t m_width = 0;  // of the line on screen, to clear it
};

}  // namespace ipdb

#endif
