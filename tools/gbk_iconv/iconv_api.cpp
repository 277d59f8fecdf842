// iconv_open, iconv and iconv_close for the static ipdb: a static C library
// cannot load the system's gconv modules, so these take the place of its
// own and convert exactly GBK to and from UTF-8 (gbk_iconv.h). Linked into
// ipdb as objects, they are found before the C library's.

#include <iconv.h>

#include "gbk_iconv.h"

extern "C" {

iconv_t iconv_open(const char *tocode, const char *fromcode)
{
    return static_cast<iconv_t>(kvo_gbk::Open(tocode, fromcode));
}

size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft)
{
    return kvo_gbk::Convert(cd, inbuf, inbytesleft, outbuf, outbytesleft);
}

int iconv_close(iconv_t cd)
{
    return kvo_gbk::Close(cd);
}

}  // extern "C"
