#ifndef KVO_EXTHOST_MSVC_PLATFORM_H
#define KVO_EXTHOST_MSVC_PLATFORM_H

// Everything this host needs from the system, in one small layer with one
// file per platform. Under Microsoft's ABI there is no C++ runtime to lean
// on (no MSVC headers or libraries on the build machine), so the Windows
// file speaks to kernel32 and msvcrt directly. Everything else in the host
// is freestanding C++: no standard library, no exceptions, no RTTI, no
// object that needs a constructor before the entry point runs.

#include <stdarg.h>
#include <stddef.h>

#include "sm_platform.h"

namespace exthost_msvc {

// The host's own path size, and the separator of its paths: the server
// turns every foreign separator of a path it builds into its own.
const size_t kHostMaxPath = PLATFORM_MAX_PATH;
#if defined(_WIN32)
const char kPathSeparator = '\\';
const char kForeignSeparator = '/';
#else
const char kPathSeparator = '/';
const char kForeignSeparator = '\\';
#endif

enum Stream {
    kStdout = 1,
    kStderr = 2,
};

// Memory from the system's heap; null when there is none left.
void *Allocate(size_t nBytes);
void *Reallocate(void *pBlock, size_t nBytes);
void Release(void *pBlock);

// Reads at most nBytes of standard input: the count read, 0 at its end,
// -1 when it cannot be read.
long ReadInput(char *buffer, size_t nBytes);
// Writes every byte as it is (no line-end translation); false when the
// stream refused them.
bool Write(Stream stream, const char *data, size_t nBytes);

// Formats into buffer (size > 0) with the C library's printf rules and
// terminates it. True when the whole text fitted; false when it was cut to
// size - 1 bytes. *pWritten receives the length in the buffer.
bool FormatV(char *buffer, size_t size, const char *fmt, va_list ap, size_t *pWritten);

// Loads a library file the way the server does; a bare file name means the
// file in the current directory, not one on the system's search path.
// Null on failure, with the system's reason in reason (reasonSize > 0).
void *OpenLibrary(const char *path, char *reason, size_t reasonSize);
// Address of an exported symbol, or null.
void *FindSymbol(void *library, const char *name);
void CloseLibrary(void *library);

// Ends the process at once with that status: no exit handlers and no
// static destructors, neither ours nor the extension's. Nothing buffered
// is written; flush first.
[[noreturn]] void ExitNow(int status);

}  // namespace exthost_msvc

// The host's own main, called by each platform's entry point with the
// command line; its result is the exit status.
int HostMain(int argc, char **argv);

#endif
