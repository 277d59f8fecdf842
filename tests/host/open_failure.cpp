/*
 * Makes fopen of one chosen path fail with EACCES and passes other opens on to the C library. The
 * replacement function consults a flag and a path that Start sets; Stop clears only the flag. Both
 * are globals, so OpenFailure objects share them, and destroying one ends the failure for all.
 */
#include "open_failure.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "import_patch.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace {

std::atomic<bool> g_failing(false);
std::string g_path;  // lexically normal

bool IsFailedPath(const char *pszPath)
{
    // The flag is tested first, so g_path is not read before Start has filled it. Paths are
    // compared as text: "a/./b" matches "a/b", but a symlink to the file does not.
    return g_failing.load() && pszPath != nullptr &&
           std::filesystem::path(pszPath).lexically_normal().string() == g_path;
}

#if defined(_WIN32)

FILE *__cdecl FailingFopen(const char *pszPath, const char *pszMode)
{
    if (IsFailedPath(pszPath)) {
        errno = EACCES;
        return nullptr;
    }
    return std::fopen(pszPath, pszMode);
}

#else

typedef FILE *(*FopenFunction)(const char *, const char *);

FopenFunction RealFopen64()
{
    // RTLD_NEXT skips this program's own fopen64, which would otherwise call itself without end.
    static FopenFunction s_real = reinterpret_cast<FopenFunction>(dlsym(RTLD_NEXT, "fopen64"));
    return s_real;
}

#endif

}  // namespace

#if !defined(_WIN32)
// The library's opens come here first, and so do this program's own.
extern "C" FILE *fopen64(const char *pszPath, const char *pszMode)
{
    if (IsFailedPath(pszPath)) {
        errno = EACCES;
        return nullptr;
    }
    return RealFopen64()(pszPath, pszMode);
}
#endif

namespace host_test {

bool OpenFailure::Start(void *library, const std::string &path, std::string *error)
{
#if defined(_WIN32)
    if (!PatchImport(static_cast<HMODULE>(library), "msvcrt.dll", "fopen", reinterpret_cast<void *>(&FailingFopen),
                     error)) {
        return false;
    }
#else
    (void)library;
    if (RealFopen64() == nullptr) {
        *error = "the C library's fopen64 cannot be found";
        return false;
    }
#endif
    g_path = std::filesystem::path(path).lexically_normal().string();
    g_failing = true;
    return true;
}

void OpenFailure::Stop()
{
    // On Windows the patched import stays in place and, with the flag off, merely forwards.
    g_failing = false;
}

OpenFailure::~OpenFailure()
{
    Stop();
}

}  // namespace host_test
