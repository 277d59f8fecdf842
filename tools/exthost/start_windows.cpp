// The Windows program's start, and what the MSVC runtime's startup and
// support code would provide: there is none, since no MSVC library exists on
// the build machine. clang builds this for Microsoft's C++ ABI, the ABI of
// SourceMod's own Windows server, and lld-link makes HostStart the image's
// entry point.

#include "platform.h"
#include "unexpected.h"

#if !defined(_WIN32) || !defined(_MSC_VER)
#error "the Windows exthost plays a server built with Microsoft's compiler: configure the windows32-msvc or windows64-msvc preset (clang --target=i686- or x86_64-pc-windows-msvc), not mingw"
#endif

extern "C" {

// msvcrt.dll sets itself up when it is loaded, so it serves a program that
// has none of the MSVC runtime's startup code.
struct MsvcrtStartupInfo {
    int newmode;
};
// 1: a console program, whose runtime errors go to standard error.
__declspec(dllimport) void __cdecl __set_app_type(int appType);
__declspec(dllimport) int __cdecl __getmainargs(int *argc, char ***argv, char ***envp, int doWildCard,
                                                MsvcrtStartupInfo *startInfo);
__declspec(dllimport) int __cdecl _setmode(int fd, int mode);
__declspec(dllimport) int __cdecl _write(int fd, const void *buffer, unsigned int count);
__declspec(dllimport) void __cdecl exit(int status);

}  // extern "C"

namespace {

const int O_BINARY = 0x8000;

}  // namespace

// A call through a table slot that still holds a pure virtual function:
// only an extension that calls a host object under construction or
// destruction gets here.
extern "C" int __cdecl _purecall(void)
{
    exthost::UnexpectedCall("a pure virtual method");
}

// This host creates no object with new, so a delete can only be an
// extension destroying an object of the host's.
void operator delete(void *) noexcept
{
    exthost::UnexpectedCall("operator delete on a host object");
}

void operator delete(void *, size_t) noexcept
{
    exthost::UnexpectedCall("operator delete on a host object");
}

// The process starts here: there is no MSVC runtime startup object to call
// a main, so this is the image's entry point (lld-link /entry:HostStart).
extern "C" void __cdecl HostStart(void)
{
    __set_app_type(1);
    int argc = 0;
    char **argv = nullptr;
    char **envp = nullptr;
    MsvcrtStartupInfo startInfo = {0};
    if (__getmainargs(&argc, &argv, &envp, 0, &startInfo) != 0 || argv == nullptr) {
        static const char MESSAGE[] = "exthost: cannot read the command line\n";
        _write(2, MESSAGE, sizeof(MESSAGE) - 1);
        exit(1);
    }
    // Database bytes and line ends pass through as they are, also in the
    // extension's refusal text on standard error.
    _setmode(0, O_BINARY);
    _setmode(1, O_BINARY);
    _setmode(2, O_BINARY);
    exit(HostMain(argc, argv));
}
