#ifndef KVO_READ_WINDOW_H
#define KVO_READ_WINDOW_H

// The window through which a lookup or an export reads: one run of the
// file's bytes held on the caller's stack for the rest of that call, so that
// the fields of a record and the probes at the end of the index search cost
// one read of the stream instead of a seek each. Nothing outlives the call.

#include <string.h>

#include "ip_reader.h"

struct CIpReader::CReadWindow {
    // One block of the stream's buffer, as the C libraries commonly size it
    // (glibc from the file system, up to 8 KiB; the Windows runtime 4 KiB).
    static const uint32_t CAPACITY = 8192;

    CReadWindow() : ulStart(0), ulLength(0), ulRead(0), bAtEnd(false) {}

    // Whether [ulOffset, ulOffset + ulCount) lies inside the window. An
    // offset before the window wraps to a distance no window reaches.
    bool Holds(uint32_t ulOffset, uint32_t ulCount) const
    {
        const uint32_t ulFrom = ulOffset - ulStart;
        return ulFrom < ulLength && ulLength - ulFrom >= ulCount;
    }

    // Reads ulWant more bytes after the last one, where the stream stands.
    // The window then holds at least ulNeed bytes from its start: those
    // that the file does not have read as 0xFF.
    void ReadOn(FILE *fp, uint32_t ulWant, uint32_t ulNeed);

    uint32_t ulStart;   // file offset of aBytes[0]
    uint32_t ulLength;  // bytes the window stands for; never past 2^32
    // Bytes really read from ulStart on; past them the file has ended (or
    // failed), so they read as 0xFF in a number and end a text.
    uint32_t ulRead;
    // The stream stands just after the window's last byte, so reading on
    // extends the window without a seek.
    bool bAtEnd;
    unsigned char aBytes[CAPACITY];
};

#endif
