/*
 * Turns a count of finished steps into a status line that a carriage return lets overwrite itself.
 * The constructor decides once whether anything is shown, and without that the other methods do
 * nothing visible. Update limits redraws by the clock, while the constructor and Finish draw at
 * once. Draw remembers the widest line, so that it and the destructor can blank what is on screen.
 */
#include "progress.h"

#include <cstdio>

#include "terminal.h"

namespace ipdb {
namespace {

const std::chrono::milliseconds REDRAW_EVERY(250);

// Two units at most: 75 gives "1 min 15 s", 3725 gives "1 h 2 min".
std::string Duration(uint64_t seconds)
{
    if (seconds < 60) {
        return std::to_string(seconds) + " s";
    }
    if (seconds < 3600) {
        return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
    }
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds / 60 % 60) + " min";
}

}  // namespace

std::string ProgressText(uint64_t done, uint64_t total, double elapsed)
{
    // Keeps total - done below from wrapping around. A total of 0 makes done 0 as well, and the
    // text is then just "100%".
    if (total == 0 || done > total) {
        done = total;
    }
    const uint64_t percent = total == 0 ? 100 : done * 100 / total;
    std::string text = std::to_string(percent) + "%";
    if (done == 0) {
        return text;
    }
    // Rounded up: "0 s left" only once nothing is left.
    const double left = elapsed * static_cast<double>(total - done) / static_cast<double>(done);
    // 45 of 100 steps in 9.5 seconds leave 9.5 * 55 / 45, about 11.6, shown as 12 s.
    uint64_t seconds = static_cast<uint64_t>(left);
    if (static_cast<double>(seconds) < left) {
        ++seconds;
    }
    return text + ", about " + Duration(seconds) + " left";
}

Progress::Progress(const std::string &label, uint64_t total, bool wanted)
    : m_shown(wanted && IsTerminal(stderr)), m_label(label), m_total(total), m_begin(std::chrono::steady_clock::now())
{
    if (m_shown) {
        Draw(0);
    }
}

Progress::~Progress()
{
    if (!m_shown) {
        return;
    }
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(m_width), "");
    std::fflush(stderr);
}

void Progress::Update(uint64_t done)
{
    if (!m_shown) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastDraw >= REDRAW_EVERY) {
        Draw(done);
    }
}

void Progress::Finish()
{
    if (m_shown) {
        Draw(m_total);
    }
}

void Progress::Draw(uint64_t done)
{
    m_lastDraw = std::chrono::steady_clock::now();
    const std::chrono::duration<double> elapsed = m_lastDraw - m_begin;
    const std::string line = m_label + ": " + ProgressText(done, m_total, elapsed.count());
    // Spaces over the rest of a longer earlier line.
    const size_t pad = line.size() < m_width ? m_width - line.size() : 0;
    std::fprintf(stderr, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
    std::fflush(stderr);
    if (line.size() > m_width) {
        m_width = line.size();
    }
}

}  // namespace ipdb
