#ifndef KVO_QQWRY_FORMAT_H
#define KVO_QQWRY_FORMAT_H

// The layout of a qqwry.dat file, the one place its numbers are written
// down; the reader, the load check, the full check and the builder all take
// them from here. All numbers are little-endian.
//
//   header   the offsets of the first and of the last index record, 4 bytes each
//   data     one data record per range: its end address, then its country
//            and location fields
//   index    INDEX_LENGTH bytes per range, in ascending order of start
//            address: the start address, then the data record's offset
//
// A field that starts with a mode byte is not its text but a pointer to it:
// the OFFSET_LENGTH bytes after the mode byte say where to go.
//
// C facilities only: the library includes it.

#include <stdint.h>

const int HEADER_LENGTH = 8;  // bytes of the header: first and last index offsets
// Where the header keeps the offset of the first and of the last index record.
const uint32_t HEADER_FIRST_INDEX = 0;
const uint32_t HEADER_LAST_INDEX = 4;
const int INDEX_LENGTH = 7;   // bytes of an index record: start address, data offset
const int IP_LENGTH = 4;      // bytes of an address
const int OFFSET_LENGTH = 3;  // bytes of an offset inside the file

// The largest offset OFFSET_LENGTH bytes can hold: no data record or text
// may start beyond it.
const uint32_t MAX_OFFSET = 0xFFFFFFu;

enum {
    REDIRECT_MODE_1 = 1,  // the country and location fields stand at another offset
    REDIRECT_MODE_2 = 2,  // the text stands at another offset
};

// A redirected field: the mode byte and the offset after it.
const int REDIRECT_LENGTH = 1 + OFFSET_LENGTH;

#endif
