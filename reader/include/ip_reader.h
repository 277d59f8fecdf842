#ifndef KVO_IP_READER_H
#define KVO_IP_READER_H

// The reader of one qqwry.dat database: the search of its index, the
// resolution of its records, the dotted text form of addresses, the range
// export and the conversion of its texts to UTF-8. The format's layout is
// in qqwry_format.h.
// It knows nothing of the host: the extension object derives from it, and
// the tools, fuzzers and benchmarks use it on its own. Like the library it
// builds into, it needs the C library only.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "byte_string.h"
#include "file_stamp.h"
#include "qqwry_format.h"

// One index record as a range: its start address, the offset of its data
// record, and the end address that data record begins with.
struct IndexRecord {
    uint32_t ipValueStart;
    uint32_t ipValueEnd;
    uint32_t ulRecordOffset;
};

// Where an export line goes, a run of bytes at a time, in order.
typedef void (*ExportLineSink)(void *pContext, const char *pBytes, size_t nLength);

// Where an export hands each record, resolved: its index record and its two
// texts as the file holds them. False stops the export (the caller's own
// failure, such as a write that failed).
typedef bool (*ExportRecordSink)(void *pContext, const IndexRecord &record, const CByteString &strCountry,
                                 const CByteString &strLocation);

// Every query reads through the one stream: nothing of the file is loaded or
// cached, so the queries share its position and must not overlap. Offsets
// and addresses are 32-bit unsigned; their sums wrap modulo 2^32 by design,
// and an offset past the end of the file yields 0xFF. (The tools' reader,
// CIpBytesReader in ip_bytes_reader.h, answers the same queries from a
// file's bytes in memory instead.)
//
// A read can fail: a dying disk or a network share reports an error, or the
// file is cut short in place while it is open. A query whose reads failed
// answers as a reader without a stream does (empty texts, 0, false, no
// lines), never with the bytes it did get; ReadFailed tells it apart, and
// the next query reads again.
class CIpReader {
public:
    CIpReader();
    explicit CIpReader(const char *pszFileName);
    ~CIpReader();

    CIpReader(const CIpReader &) = delete;
    CIpReader &operator=(const CIpReader &) = delete;

    // Opens the file for reading and reads the header. A reader that already
    // holds a stream closes it first. When the file cannot be opened, errno
    // holds fopen's reason.
    bool Open(const char *pszFileName);
    // Takes over a stream the caller opened for reading, as Open would have
    // opened it, and reads the header; the reader closes it from then on.
    // For a caller that needs the file's descriptor too, so that it opens
    // the file once. False, and nothing taken, for a null stream.
    bool Adopt(FILE *fp);
    // Closes the stream, if any: the reader then answers as one that never
    // opened a file (no texts, offsets 0).
    void Close();
    bool IsOpen() const { return m_fpIpDataFile != NULL || m_bSpan; }
    // Hands the stream to the caller, open, and answers from then on as
    // Close leaves the reader; null without a stream. With Adopt, a stream
    // opened and checked on the side takes the place of the reader's own.
    FILE *Release();

    // Whether the file behind the stream has been written over in place
    // since Open: its size or modification time differs from what Open saw.
    // A file renamed over the path is not seen: the stream still reads the
    // file it opened. False without a stream, and when the system cannot
    // tell, at Open or now. One system call; the stream is not touched.
    bool StreamChangedSinceOpen() const;
    // The identity and the stamp of the file the stream reads, as the system
    // tells them now; false without a stream or when it cannot tell.
    bool IdentifyStream(kvo::FileIdentity *pIdentity, kvo::FileStamp *pStamp) const;

    // The load check (ip_check.h) of the open file, made on the reader's own
    // stream: true for a usable file; false with the fault written into
    // pszFault, cut to nMaxFault bytes and always terminated. The stream is
    // left wherever the check leaves it, which no read depends on.
    bool CheckHeader(char *pszFault, size_t nMaxFault) const;
    // Whether the open file is sound enough to answer from: CheckHeader,
    // then the first and the last index record point at data records
    // between the header and the index. A file made at its full size before
    // its bytes come holds zeros there, which point into the header; so does
    // an index not yet written. The load and the watch over a running server
    // both decide by this alone. A few reads, whatever the file's size; the
    // fault as CheckHeader writes it.
    bool CheckAnswerable(char *pszFault, size_t nMaxFault) const;

    uint32_t GetValue3(uint32_t indexStart) const;
    uint32_t GetValue4(uint32_t indexStart) const;
    // Reads the NUL-terminated text at the offset into str; returns its
    // length + 1, the distance to the byte after its terminator.
    uint32_t GetString(CByteString &str, uint32_t indexStart) const;
    // Copies up to ulCount bytes from ulOffset on into pBuffer; returns how
    // many, fewer only where the file ends (or 2^32 does).
    uint32_t ReadRun(uint32_t ulOffset, void *pBuffer, uint32_t ulCount) const;

    // Whether the reads of the last query failed: the stream reported an
    // error, or the file ended before the size it had when the reader took
    // it (the file was cut short in place). A read that meets the file's
    // real end is no failure. The stream's error is cleared, so that the
    // next query tries again.
    bool ReadFailed() const { return m_bReadFailed; }
    // The first failed read of the last query in words, for a message:
    // "read error at offset 0x0001F3A0: Input/output error", or "the file
    // ends at offset 0x..., short of the N bytes it had when it was opened".
    // Cut to nMaxText bytes and always terminated; empty when none failed.
    void DescribeReadFailure(char *pszText, size_t nMaxText) const;

    // Reads the index record at ulIndexOffset: its start address, its data
    // offset, then the end address at that offset, each read as GetValue4
    // and GetValue3 read. False, and all zero, without a stream.
    bool ReadIndexRecord(uint32_t ulIndexOffset, IndexRecord &record) const;
    // How many records the header's index bounds hold, as `ipdb info` counts
    // them; 0 without a stream or when the last index offset lies below the
    // first.
    uint32_t RecordCount() const;
    // The texts of the last record, where a published file names its edition.
    void GetLastRecord(CByteString &strCountry, CByteString &strLocation) const;

    // Offset of the last index record in [indexStart, indexEnd) whose start
    // address is <= ipValue. indexStart 0 is the first record; indexEnd 0 is
    // just past the last record.
    uint32_t SearchIp(uint32_t ipValue, uint32_t indexStart = 0, uint32_t indexEnd = 0) const;
    uint32_t SearchIp(const char *pszIp, uint32_t indexStart = 0, uint32_t indexEnd = 0) const;

    void GetAddressByIp(uint32_t ipValue, CByteString &strCountry, CByteString &strLocation) const;
    void GetAddressByIp(const char *pszIp, CByteString &strCountry, CByteString &strLocation) const;
    // The same lookup, which also gives the index record it found: its
    // offset into *pulIndexOffset, and what ReadIndexRecord would read there
    // into *pRecord, from the windows the lookup read anyway. All zero when
    // the reads fail.
    void GetAddressByIp(uint32_t ipValue, CByteString &strCountry, CByteString &strLocation,
                        uint32_t *pulIndexOffset, IndexRecord *pRecord) const;
    void GetAddressByOffset(uint32_t ulOffset, CByteString &strCountry, CByteString &strLocation) const;

    bool IsRightIpString(const char *pszIp) const;
    // Why the nLen bytes at pText are not read as an address, with the rule
    // that reads them, as one text for every message that refuses one; NULL
    // for a text that is read as one (IsRightIpString).
    static const char *IpTextRefusal(const char *pText, size_t nLen);
    uint32_t IpString2IpValue(const char *pszIp) const;
    void IpValue2IpString(uint32_t ipValue, char *pszIpAddress, int nMaxCount) const;

    // Writes the index records in [indexStart, indexEnd) as tab-separated
    // lines; returns the number of lines written. indexEnd is 64-bit: the
    // index of a file of 4 GiB ends at 2^32. An export whose reads fail
    // stops before the record they were for and returns 0 (ReadFailed): the
    // lines before it stay in the file, which is no export.
    uint32_t OutputData(const char *pszFileName, uint32_t indexStart = 0, uint64_t indexEnd = 0) const;
    // The same lines written to a stream the caller opened for writing and
    // still owns: nothing is flushed or closed. 0 for a null stream, and
    // when the reads fail, as above.
    uint32_t OutputDataToStream(FILE *fpOut, uint32_t indexStart = 0, uint64_t indexEnd = 0) const;
    // The records of that export handed to pfnSink one by one, for a caller
    // that writes them its own way; returns how many the sink took (the
    // one it refused is not counted), and 0 when the reads fail.
    uint32_t ExportRecords(ExportRecordSink pfnSink, void *pContext, uint32_t indexStart = 0,
                           uint64_t indexEnd = 0) const;
    uint32_t OutputDataByIp(const char *pszFileName, uint32_t ipValueStart, uint32_t ipValueEnd) const;
    uint32_t OutputDataByIp(const char *pszFileName, const char *pszStartIp, const char *pszEndIp) const;
    // The export's line of one record, given its texts, handed to pfnSink:
    // start and end address in dotted form, country and location text,
    // tab-separated, ended by a line feed. The texts go as they are, in
    // whatever encoding the caller holds them.
    void WriteExportLine(const IndexRecord &record, const char *pCountry, size_t nCountry, const char *pLocation,
                         size_t nLocation, ExportLineSink pfnSink, void *pContext) const;

    // Converts database text (GBK) to UTF-8 in a static buffer that the next
    // call overwrites. The Linux build never returns null; the Windows build
    // returns null when the UTF-8 form would exceed 1023 bytes.
    char *ANSIToUTF8(const char *lpString, size_t nSize);
    // Whether this system has the converter ANSIToUTF8 uses; without it every
    // converted text is empty. It is a part of the system that can be left
    // out (glibc's GBK module, Windows' GBK code page), and a server that
    // lacks it must say so rather than answer empty texts in silence. On
    // Linux, false leaves iconv_open's reason in errno.
    static bool CanConvertToUtf8();
    // Where ANSIToUTF8's conversion meets what it cannot convert in the
    // nSize bytes at pText: the offset of that byte, or nSize when the text
    // converts whole (its length aside). Linux's iconv stops there, so a
    // lookup's text is cut; Windows' code page puts a replacement character
    // there. For the full check (ipdb verify), which must judge a text as
    // lookups convert it. A system without the converter judges nothing
    // (nSize): the load tells the admin of it. Keeps one converter open for
    // the process, so that the texts of a whole file cost no more than
    // their conversion; not for use from two threads at once.
    static size_t FindUnconvertible(const char *pText, size_t nSize);

protected:
    // Reads from nBytes at pBytes from then on, a span of memory the caller
    // owns and that must outlive the reader's use of it (until Open, Adopt,
    // Close, Release or the next AdoptBytes), with no system call; a stream
    // the reader held is closed. Bytes past the span's end read as 0xFF, as
    // bytes past a file's end do, and no read of the span fails. For the
    // tools (CIpBytesReader), which check a whole file's bytes before they
    // answer from them; the extension reads through its stream alone.
    bool AdoptBytes(const void *pBytes, size_t nBytes);

private:
    // The one way the format reaches its bytes during a query, and its two
    // sources: the stream (stream_source.cpp, with the windows of
    // read_window.h) and a span of memory (memory_source.h). See
    // database_bytes.h.
    class CDatabaseBytes;
    class CStreamDirect;
    class CStreamWindows;
    class CMemoryBytes;
    struct CReadWindow;
    struct CWindowPool;
    // The span of one public query, over which its reads fail or not; see
    // read_query.h.
    class CReadQuery;
    // How a query reads: a few numbers and texts where they lie, a lookup
    // (the index search and one record), or the export's walk.
    enum QueryReads { READS_DIRECT, READS_LOOKUP, READS_EXPORT };
    // Calls use with the bytes of the reader's source, read as eReads says;
    // defined in byte_sources.h.
    template <typename Use>
    void WithBytes(QueryReads eReads, Use use) const;

    // The format (ip_reader.cpp, ip_export.cpp): what it reads, over any
    // source.
    // Reads the header's index bounds; a failed read leaves them to be read
    // again by the next query.
    void ReadHeader() const;
    uint32_t SearchIndex(CDatabaseBytes &bytes, uint32_t ipValue, uint32_t indexStart, uint32_t indexEnd) const;
    void ResolveRecord(CDatabaseBytes &bytes, uint32_t ulOffset, CByteString &strCountry,
                       CByteString &strLocation) const;
    void ReadLocation(CDatabaseBytes &bytes, uint32_t ulField, CByteString &strLocation) const;
    // The first and just past the last index record to go through: the
    // header's bounds stand in for a 0. Just past the last record is 2^32
    // for an index that ends a file of 4 GiB, so the end is 64-bit.
    void IndexBounds(uint32_t &indexStart, uint64_t &indexEnd) const;

    // The stream (stream_source.cpp): its failure notes and its reads.
    // After a read that got fewer bytes than it asked for, stopping at
    // ullAt: a failure when the stream reports an error, or when the file
    // had bytes there at open. The stream's error is cleared.
    void NoteShortRead(uint64_t ullAt) const;
    // Records a failed read at ullAt for errno nError, 0 for a file cut
    // short; only the query's first failure is kept.
    void NoteReadFailure(uint64_t ullAt, int nError) const;
    // Clears an error the stream still holds, as a query begins.
    void ClearStreamError() const;
    // Positions the stream at an absolute offset; false when it cannot.
    bool SeekTo(uint32_t ulOffset) const;
    // Reads nCount bytes at ulOffset through the stream, a short read
    // noted; returns how many it got.
    size_t ReadAt(uint32_t ulOffset, unsigned char *pBuffer, size_t nCount) const;
    uint32_t ReadNumber(uint32_t ulOffset, int nBytes) const;
    // How far an export may go: the file's size as it was opened, or as the
    // stream tells it now; 2^32 at most, past which no offset reaches.
    uint64_t StreamEnd() const;
    // Forgets the span, if any: the reader then holds no bytes in memory.
    void DropSpan();

private:
    FILE *m_fpIpDataFile;
    // The span AdoptBytes took, if any (m_bSpan: a span of no bytes has no
    // address).
    const unsigned char *m_pbSpan;
    size_t m_nSpan;
    bool m_bSpan;
    // The header's index bounds: mutable because a query reads them again
    // when a failed read kept them from Adopt.
    mutable uint32_t m_indexStart;
    mutable uint32_t m_indexEnd;
    // The file as Open found it; m_bStamped is false when it could not tell.
    kvo::FileStamp m_openStamp;
    bool m_bStamped;
    // Its size then, by the stamp or by the stream; a read that ends before
    // it has failed. Unknown for a stream that cannot tell, such as a pipe.
    uint64_t m_ullOpenSize;
    bool m_bOpenSized;
    // Whether m_indexStart and m_indexEnd are the header's: false after a
    // failed read of it.
    mutable bool m_bHeaderRead;

    // The last query's reads: whether they failed, where and why (errno,
    // 0 for a file cut short); and how deep queries stand in each other.
    mutable bool m_bReadFailed;
    mutable uint64_t m_ullFailedAt;
    mutable int m_nReadError;
    mutable int m_nQueryDepth;
};

#endif
