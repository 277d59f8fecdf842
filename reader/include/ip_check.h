#ifndef KVO_IP_CHECK_H
#define KVO_IP_CHECK_H

// The cheap check of a database file that the extension makes at load and
// that ipdb makes before it answers: the path names a regular file, its
// header can be read, and the index that the header names is in order, a
// whole number of records and inside the file. It reads the header and
// nothing else, so its cost does not grow with the file; the records
// themselves are walked only by `ipdb verify`.
//
// C facilities only (stdio, string.h, stat): the extension calls it and
// takes no C++ runtime types.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// Bytes for any fault text, terminator included.
const size_t IP_CHECK_FAULT_LENGTH = 160;

// The line that tells an admin about a file that fails the check; the
// extension writes it to the host's error log, ipdb to standard error.
// Arguments: the path, then the fault text.
#define IP_CHECK_DAMAGED_FORMAT \
    "qqwry.dat at \"%s\" is damaged: %s; every lookup will return empty texts. Check it with ipdb verify."

// The fault of a path that names a directory, as every command and the
// extension word it.
#define IP_CHECK_DIRECTORY_FAULT "it is a directory, not a file"

// Checks the file at pszFileName. True for a usable file; false with the
// fault written into pszFault, for example "its index lies outside the file
// (100000 bytes)", cut to nMaxFault bytes and always terminated. A missing
// file fails as well ("it cannot be found"); the extension refuses that
// case with its own text before it gets here.
bool CheckIpDataFile(const char *pszFileName, char *pszFault, size_t nMaxFault);

// The same check of a file already open as fp for reading, so that a caller
// that keeps the stream opens the file once: CheckIpDataFile is the path's
// own checks, the open, then this. The stream is left wherever the check
// leaves it. A null stream fails ("no file was opened").
bool CheckIpDataStream(FILE *fp, char *pszFault, size_t nMaxFault);

// The part of the check that needs no file system: the first bytes of the
// file (up to 8; fewer when the file is shorter) and its size. ipdb's full
// check starts with it, so that both name a header fault alike.
bool CheckIpDataHeader(const unsigned char *pHeader, size_t nHeaderBytes, uint64_t ullFileSize, char *pszFault,
                       size_t nMaxFault);

// A record's place, as every fault of one record begins: its number, from 1
// in index order, and the offset of its index record. Arguments: the two
// as unsigned long long.
#define IP_CHECK_RECORD_FORMAT "record %llu (index offset 0x%llX): "

// Whether an index record's data offset leaves room, between the header
// and the index at ullIndexStart, for the record's end address and the
// first byte of its fields: every other read of the record starts there.
bool DataOffsetInside(uint64_t ullDataOffset, uint64_t ullIndexStart);

// Writes why a data offset that fails DataOffsetInside is refused, "data
// offset 0x25B lies outside the data area (0x8 to 0x25A)", cut to nMaxFault
// bytes and always terminated: the words ipdb verify lists the record with,
// and the extension refuses a file for.
void FormatDataOffsetOutside(char *pszFault, size_t nMaxFault, uint64_t ullDataOffset, uint64_t ullIndexStart);

// Writes IP_CHECK_DAMAGED_FORMAT filled in, cut to nMaxLength bytes and
// always terminated.
void FormatIpDataDamage(char *pszMessage, size_t nMaxLength, const char *pszFileName, const char *pszFault);

#endif
