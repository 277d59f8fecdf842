#ifndef KVO_EXTHOST_FORMAT_H
#define KVO_EXTHOST_FORMAT_H

#include <stdarg.h>

#include <string>

namespace exthost {

// printf-style formatting of a host call's variadic arguments, whole.
std::string FormatV(const char *fmt, va_list ap);

}  // namespace exthost

#endif
