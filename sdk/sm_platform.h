#ifndef KVO_SDK_SM_PLATFORM_H
#define KVO_SDK_SM_PLATFORM_H

// The longest path the host builds, with its terminator: the size of a
// buffer that BuildPath fills. Windows' MAX_PATH, and PATH_MAX of Linux,
// written as numbers so that the freestanding stand-in host, which has no
// C library headers, takes its size from here as well.

#if defined(_WIN32)
#define PLATFORM_MAX_PATH 260
#else
#define PLATFORM_MAX_PATH 4096
#endif

#endif
