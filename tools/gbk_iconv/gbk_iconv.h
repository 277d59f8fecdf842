#ifndef KVO_TOOLS_GBK_ICONV_GBK_ICONV_H
#define KVO_TOOLS_GBK_ICONV_GBK_ICONV_H

// GBK to and from UTF-8 with the observable behaviour of the C library's
// iconv, from tables written at build time by asking that iconv
// (gbk_tables.h). The static ipdb has no gconv modules to load: iconv_api.cpp
// defines iconv_open, iconv and iconv_close over these three for it. They
// are also callable under these names, so that a test can hold them to the
// system's iconv in one program.

#include <cstddef>

namespace kvo_gbk {

// iconv_open: "UTF-8" to or from "GBK", in any letter case. Any other
// pair: (void *)-1 with errno EINVAL.
void *Open(const char *toCode, const char *fromCode);

// iconv: converts whole characters until the input ends (0, the count of
// irreversible conversions, as the C library's for these two) or stops
// with (size_t)-1 and errno EILSEQ at an invalid sequence or a character
// with no form in the target, EINVAL at a sequence cut by the end of the
// input, E2BIG at the first character whose converted form does not fit (or
// at any readable character once the output is full); *inBuf and *outBuf
// then stand at that character and at the end of what was written. A null
// inBuf (or *inBuf) resets the converter, which has no state.
size_t Convert(void *cd, char **inBuf, size_t *inBytesLeft, char **outBuf, size_t *outBytesLeft);

// iconv_close.
int Close(void *cd);

}  // namespace kvo_gbk

#endif
