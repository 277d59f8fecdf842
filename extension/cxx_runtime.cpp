// The one piece of the C++ runtime the library's classes need, so that the
// library links against the C library alone: the entry that a table of
// virtual functions holds for a pure virtual method. No such method is ever
// called on a finished object; should a damaged build do it, stop at once
// rather than run on.

#include <stdlib.h>

extern "C" void __cxa_pure_virtual()
{
    abort();
}
