#ifndef KVO_READ_WINDOW_H
#define KVO_READ_WINDOW_H

// The windows through which the stream serves a lookup or an export: runs of
// the file's bytes held on the query's stack for the rest of that query, so
// that the fields of a record and the probes at the end of the index search
// cost one read of the stream instead of a seek each. Nothing outlives the
// query. Only the stream source (stream_source.cpp) uses them.

#include <stdio.h>
#include <string.h>

#include "ip_reader.h"

struct CIpReader::CReadWindow {
    // Over no bytes, until one is set over a buffer.
    CReadWindow() : aBytes(NULL), ulCapacity(0), ulStart(0), ulLength(0), ulRead(0), ulLastUse(0) {}
    // Over a buffer of the caller's, which must outlive the window.
    CReadWindow(unsigned char *pBytes, uint32_t ulBytes)
        : aBytes(pBytes), ulCapacity(ulBytes), ulStart(0), ulLength(0), ulRead(0), ulLastUse(0)
    {
    }

    // Whether [ulOffset, ulOffset + ulCount) lies inside the window. An
    // offset before the window wraps to a distance no window reaches.
    bool Holds(uint32_t ulOffset, uint32_t ulCount) const
    {
        const uint32_t ulFrom = ulOffset - ulStart;
        return ulFrom < ulLength && ulLength - ulFrom >= ulCount;
    }

    // Reads ulWant more bytes after the last one, where the stream stands,
    // and returns how many it got. The window then holds at least ulNeed
    // bytes from its start: those that were not read read as 0xFF.
    uint32_t ReadOn(FILE *fp, uint32_t ulWant, uint32_t ulNeed);

    unsigned char *aBytes;
    uint32_t ulCapacity;
    uint32_t ulStart;   // file offset of aBytes[0]
    uint32_t ulLength;  // bytes the window stands for; never past 2^32
    // Bytes really read from ulStart on; past them the file has ended (or
    // failed), so they read as 0xFF in a number and end a text.
    uint32_t ulRead;
    uint32_t ulLastUse;  // for CWindowPool: which window to read anew
};

// A few windows that serve one call together: a record's fields, the texts
// it redirects to, the next records. A read that none holds replaces the
// one used least recently.
struct CIpReader::CWindowPool {
    static const int MAX_WINDOWS = 8;

    explicit CWindowPool(CReadWindow &first) : nCount(1), ulClock(0), pLastPick(&first) { apWindows[0] = &first; }
    void Add(CReadWindow &window)
    {
        if (nCount < MAX_WINDOWS) {
            apWindows[nCount++] = &window;
        }
    }

    CReadWindow *apWindows[MAX_WINDOWS];
    int nCount;
    uint32_t ulClock;
    CReadWindow *pLastPick;
};

#endif
