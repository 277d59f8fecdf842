#ifndef KVO_STREAM_SOURCE_H
#define KVO_STREAM_SOURCE_H

// The stream as the format's source: the extension's one stream, nothing of
// the file loaded or kept past a query. A query that reads a few fields
// seeks and reads each (CStreamDirect); a lookup and an export read through
// windows on the query's stack (CStreamWindows, read_window.h), so that the
// fields of a record, and the probes at the end of the index search, cost
// one read of the stream instead of a seek each. A short or failed read is
// noted for the query (NoteShortRead).

#include "database_bytes.h"
#include "read_window.h"

// Each number and text read where it lies, straight from the stream.
class CIpReader::CStreamDirect final : public CIpReader::CDatabaseBytes {
public:
    explicit CStreamDirect(const CIpReader &reader) : m_reader(reader) {}

    uint32_t Number(Part ePart, uint32_t ulOffset, int nBytes) override;
    uint32_t Text(CByteString &str, uint32_t ulOffset) override;
    uint32_t Copy(uint32_t ulOffset, unsigned char *pBuffer, uint32_t ulCount) override;
    uint32_t Probe(uint32_t ulOffset, uint32_t indexLeft, uint32_t indexRight) override;
    void IndexAhead(uint32_t ulOffset, uint64_t indexEnd) override;
    uint64_t End() override;

private:
    const CIpReader &m_reader;
};

// A lookup's window (8 KiB: the search's last interval, then the record), or
// the export's (the index in 1 KiB runs, the records through seven windows
// of 1 KiB): 8 KiB of the stack either way.
class CIpReader::CStreamWindows final : public CIpReader::CDatabaseBytes {
public:
    CStreamWindows(const CIpReader &reader, QueryReads eReads);

    uint32_t Number(Part ePart, uint32_t ulOffset, int nBytes) override;
    uint32_t Text(CByteString &str, uint32_t ulOffset) override;
    uint32_t Copy(uint32_t ulOffset, unsigned char *pBuffer, uint32_t ulCount) override;
    uint32_t Probe(uint32_t ulOffset, uint32_t indexLeft, uint32_t indexRight) override;
    void IndexAhead(uint32_t ulOffset, uint64_t indexEnd) override;
    uint64_t End() override;

private:
    static const int MAX_WINDOWS = 8;
    static const uint32_t STACK_BYTES = 8192;

    // The pool that serves a part: the export keeps the index apart.
    CWindowPool &PoolFor(Part ePart) { return ePart == PART_INDEX ? m_indexPool : m_recordPool; }

    // Whether the stream stands just after the window's last byte, so that
    // reading on extends the window without a seek.
    bool StreamAtEnd(const CReadWindow &window) const;
    // Makes the window hold [ulOffset, ulOffset + ulCount); false when it
    // cannot (the run is longer than the window, or goes past 2^32). bWide
    // also takes the bytes around it that the stream's buffer already holds.
    bool FillWindow(CReadWindow &window, uint32_t ulOffset, uint32_t ulCount, bool bWide);
    // CReadWindow::ReadOn on the reader's stream, a short read noted.
    void ReadWindowOn(CReadWindow &window, uint32_t ulWant, uint32_t ulNeed);
    // The window of the pool that holds the run, or can read on to it, or
    // else the one to read it into.
    CReadWindow &PickWindow(CWindowPool &pool, uint32_t ulOffset, uint32_t ulCount);

    const CIpReader &m_reader;
    QueryReads m_eReads;
    unsigned char m_aBytes[STACK_BYTES];
    CReadWindow m_aWindows[MAX_WINDOWS];
    // A lookup's pools both hold its one window; the export's index pool
    // holds the first, its record pool the other seven.
    CWindowPool m_indexPool;
    CWindowPool m_recordPool;
};

#endif
