#ifndef KVO_DATABASE_BYTES_H
#define KVO_DATABASE_BYTES_H

// Between the format and its bytes. The format (the header, the index
// search, the resolution of a record, the export's walk) asks for numbers
// and texts at offsets, and says what it will read next where that helps;
// how the bytes are fetched, and whether fetching them failed, is the
// source's business:
//   the stream (stream_source.cpp): seeks and reads of the one stream,
//     through windows on the query's stack (read_window.h), a short or
//     failed read noted for the query;
//   memory (memory_source.h): a span of bytes the caller owns, read with
//     no system call, never failing.
// One object serves one query and lives on its stack. Offsets are 32-bit;
// bytes past the end read as 0xFF, and a text ends there as a terminator
// would end it. A failed read is the reader's to know (ReadFailed): the
// format carries on with 0xFF bytes, and the query drops what it got.

#include <stdint.h>

#include "ip_reader.h"

class CIpReader::CDatabaseBytes {
public:
    // The part of the file a number lies in: a source may keep runs of the
    // index apart from those of the records (the stream's export does).
    enum Part { PART_INDEX, PART_RECORDS };

    // nBytes (1 to 4) little-endian bytes at ulOffset.
    virtual uint32_t Number(Part ePart, uint32_t ulOffset, int nBytes) = 0;
    // The text at ulOffset, up to its zero byte, into str (cut where the
    // string's length ends, see byte_string.h); returns its whole length + 1,
    // the distance to the byte after its terminator.
    virtual uint32_t Text(CByteString &str, uint32_t ulOffset) = 0;
    // Copies up to ulCount bytes from ulOffset on; returns how many, fewer
    // only where the bytes end. The caller keeps ulOffset + ulCount within
    // 2^32.
    virtual uint32_t Copy(uint32_t ulOffset, unsigned char *pBuffer, uint32_t ulCount) = 0;

    // The index search's probe: the start address of the index record at
    // ulOffset, while the search's interval is [indexLeft, indexRight) (a
    // reversed one when the header is damaged).
    virtual uint32_t Probe(uint32_t ulOffset, uint32_t indexLeft, uint32_t indexRight) = 0;
    // The index will be read in order from ulOffset up to indexEnd (the
    // export's walk).
    virtual void IndexAhead(uint32_t ulOffset, uint64_t indexEnd) = 0;
    // Just past the last byte there is, for a walk that must not go past
    // it; 2^32 at most.
    virtual uint64_t End() = 0;

protected:
    ~CDatabaseBytes() {}
};

#endif
