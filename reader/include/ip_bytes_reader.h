#ifndef KVO_IP_BYTES_READER_H
#define KVO_IP_BYTES_READER_H

// A reader that answers from a database's bytes in memory: the tools read a
// whole file once, check it, and answer every command from those same bytes,
// with no further read of the file. It is a CIpReader in every other way
// (Open and Adopt take a stream as ever); the extension reads through its
// one stream and has no use for it.

#include "ip_reader.h"

class CIpBytesReader : public CIpReader {
public:
    // Answers from nBytes at pBytes from then on, closing the stream the
    // reader held, if any. The caller owns the bytes, which must stay as
    // they are while the reader reads them; bytes past their end read as
    // 0xFF, as past a file's end. False, and nothing taken, for a null
    // pointer with a size.
    bool Attach(const void *pBytes, size_t nBytes) { return AdoptBytes(pBytes, nBytes); }
};

#endif
