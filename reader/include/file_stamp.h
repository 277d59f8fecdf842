#ifndef KVO_FILE_STAMP_H
#define KVO_FILE_STAMP_H

// What sets a file's content apart from other content written over it in
// place: its size and its modification time, read from an open stream's
// descriptor, so that a file renamed over the path leaves the stamp alone.
// The change time is left out on purpose: it moves when the file merely
// loses its name to such a rename, which is the advised way to replace it.

#include <stdint.h>
#include <stdio.h>

namespace kvo {

struct FileStamp {
    uint64_t ullSize;
    // The modification time in the platform's own units (seconds and
    // nanoseconds on Linux, 100-nanosecond ticks on Windows); only ever
    // compared for equality.
    uint64_t ullModified;
    uint32_t ulModifiedFraction;
};

// The stamp of the file open as fp; false when the system cannot tell.
bool StampOfStream(FILE *fp, FileStamp *pStamp);

// Which file a name or a stream leads to, whatever its content: device and
// inode on Linux, volume serial number and file index on Windows. A file
// renamed over a path gives the path another identity; one written over in
// place keeps its own.
struct FileIdentity {
    uint64_t ullDevice;
    uint64_t ullIndex;
};

inline bool SameIdentity(const FileIdentity &a, const FileIdentity &b)
{
    return a.ullDevice == b.ullDevice && a.ullIndex == b.ullIndex;
}

// The identity and the stamp of the file open as fp; false when the system
// cannot tell. One system call; the stream is not touched.
bool IdentifyStream(FILE *fp, FileIdentity *pIdentity, FileStamp *pStamp);

enum PathState {
    PATH_FILE,     // something is there: its identity and stamp are filled in
    PATH_MISSING,  // nothing is there, or a directory on the way is missing
    PATH_UNKNOWN,  // the system cannot tell (no permission, an I/O error)
};

// What the path names now, without opening it for reading: one system
// call on Linux; on Windows an open for attributes alone, which shares
// reading, writing and deletion with every other opener, its query and its
// close.
PathState StatOfPath(const char *pszPath, FileIdentity *pIdentity, FileStamp *pStamp);

// What an open stream reads from, for the load check: the C library of Linux
// opens a directory for reading as it opens a file.
enum FileKind {
    FILE_KIND_UNKNOWN,  // the system cannot tell
    FILE_KIND_REGULAR,
    FILE_KIND_DIRECTORY,
    FILE_KIND_OTHER,  // a device, a pipe
};

// One system call; the stream is not touched.
FileKind KindOfStream(FILE *fp);

inline bool SameStamp(const FileStamp &a, const FileStamp &b)
{
    return a.ullSize == b.ullSize && a.ullModified == b.ullModified &&
           a.ulModifiedFraction == b.ulModifiedFraction;
}

}  // namespace kvo

#endif
