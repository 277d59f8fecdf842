// What a link of the host against the C library alone needs beyond the
// host's own code: the C++ ABI's hooks, and a start that a glibc older
// than the build machine's accepts. Linked into the C-runtime-only Linux
// build only; any other build takes all of it from its runtimes.

#include <stddef.h>

#include "unexpected.h"

// Only an extension that calls a host object under construction or
// destruction gets here.
extern "C" void __cxa_pure_virtual()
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

#if defined(EXTHOST_OLD_GLIBC)
// The startup object of glibc 2.34 and later calls __libc_start_main by its
// version of 2.34, unknown to an older glibc, and leaves the program's
// constructors to it. Defined here, the call binds to this function
// instead, which passes it on to the first version, kept by every glibc
// since, with the constructors to run: a glibc before 2.34 runs only what
// it is given, a later one runs what it is given in place of its own walk.
extern "C" {

typedef int (*MainFunction)(int, char **, char **);
typedef void (*InitFunction)(int, char **, char **);
typedef void (*PlainFunction)();

int FirstLibcStartMain(MainFunction main, int argc, char **argv, InitFunction init, PlainFunction fini,
                       PlainFunction rtldFini, void *stackEnd);
#if defined(__i386__)
__asm__(".symver FirstLibcStartMain, __libc_start_main@GLIBC_2.0");
#elif defined(__x86_64__)
__asm__(".symver FirstLibcStartMain, __libc_start_main@GLIBC_2.2.5");
#else
#error "EXTHOST_OLD_GLIBC: name the first glibc version of __libc_start_main for this processor"
#endif

// From the startup objects (crti.o) and the linker: the program's own
// constructors, run as glibc's __libc_csu_init ran them. The dynamic
// loader runs the preinit array itself.
void _init();
extern InitFunction __init_array_start[] __attribute__((visibility("hidden")));
extern InitFunction __init_array_end[] __attribute__((visibility("hidden")));

static void RunConstructors(int argc, char **argv, char **envp)
{
    _init();
    for (InitFunction *pInit = __init_array_start; pInit != __init_array_end; ++pInit) {
        (*pInit)(argc, argv, envp);
    }
}

__attribute__((visibility("hidden"))) int __libc_start_main(MainFunction main, int argc, char **argv,
                                                             InitFunction init, PlainFunction fini,
                                                             PlainFunction rtldFini, void *stackEnd)
{
    return FirstLibcStartMain(main, argc, argv, init != nullptr ? init : RunConstructors, fini, rtldFini, stackEnd);
}

}  // extern "C"
#endif
