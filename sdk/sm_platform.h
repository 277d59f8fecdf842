#ifndef KVO_SDK_SM_PLATFORM_H
#define KVO_SDK_SM_PLATFORM_H

// The longest path the host builds, with its terminator: the size of a
// buffer that BuildPath fills.

#if defined(_WIN32)
#define PLATFORM_MAX_PATH 260
#else
#include <limits.h>
#define PLATFORM_MAX_PATH PATH_MAX
#endif

#endif
