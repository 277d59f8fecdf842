#include "terminal.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>

#include <atomic>
#else
#include <unistd.h>
#endif

namespace ipdb {

bool IsTerminal(std::FILE *stream)
{
#if defined(_WIN32)
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

#if defined(_WIN32)
namespace {

// Shared with the console's break handler, which runs on a thread of its
// own; whoever takes the code page out restores it, once.
std::atomic<UINT> g_codePageToRestore{0};

void RestoreCodePage()
{
    const UINT previous = g_codePageToRestore.exchange(0);
    if (previous != 0) {
        SetConsoleOutputCP(previous);
    }
}

// Ctrl+C or a closed window ends the program without running destructors:
// the console, which outlives it, would be left in UTF-8.
BOOL WINAPI RestoreOnBreak(DWORD)
{
    RestoreCodePage();
    return FALSE;  // the default handler still ends the program
}

}  // namespace

Utf8Console::Utf8Console(bool wanted)
{
    if (!wanted) {
        return;
    }
    // _isatty also holds for NUL and serial devices; only a console has a
    // console mode.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == nullptr || out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &mode)) {
        return;
    }
    const UINT previous = GetConsoleOutputCP();
    if (previous == 0 || previous == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) {
        return;
    }
    m_previous = previous;
    g_codePageToRestore = previous;
    SetConsoleCtrlHandler(RestoreOnBreak, TRUE);
}

Utf8Console::~Utf8Console()
{
    if (m_previous == 0) {
        return;
    }
    // The console reads bytes by the code page in force when they reach it:
    // what is still buffered goes out before the old one is back.
    std::fflush(stdout);
    SetConsoleCtrlHandler(RestoreOnBreak, FALSE);
    RestoreCodePage();
}
#else
Utf8Console::Utf8Console(bool) {}

Utf8Console::~Utf8Console() = default;
#endif

}  // namespace ipdb
