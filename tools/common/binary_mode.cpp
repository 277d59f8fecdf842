/*
 * Switches the stream's file descriptor to binary on Windows and does nothing elsewhere.
 */
#include "binary_mode.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace kvo {

void UseBinaryMode(std::FILE *stream)
{
#if defined(_WIN32)
    _setmode(_fileno(stream), _O_BINARY);
#else
    (void)stream;
#endif
}

}  // namespace kvo
