// The POSIX program's start: the C library's startup calls main.

#include "platform.h"

int main(int argc, char **argv)
{
    return HostMain(argc, argv);
}
