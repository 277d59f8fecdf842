#ifndef KVO_TOOLS_IPDB_FILE_BYTES_H
#define KVO_TOOLS_IPDB_FILE_BYTES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ip_reader.h"

namespace ipdb {

// A huge page of x86's, the alignment of a file's bytes.
const size_t FILE_ALIGNMENT = size_t(2) << 20;

// Asks the system to back [p, p + bytes) with huge pages; nothing where it
// has no such advice.
void AdviseHugePages(void *p, size_t bytes);

// Where a file's bytes are kept: in memory aligned to 2 MiB, which Linux is
// asked to back with huge pages, and left unfilled as the vector grows. On a
// virtual machine where each page fault exits to the host, the 2,000 faults
// of an 8 MB file's small pages cost more than the rest of a run (measured
// in the developer guide); every byte is read into before it is used, and
// filling them with zeros first would cost as much as reading them.
template <typename T>
struct FileAllocator {
    using value_type = T;

    FileAllocator() = default;
    template <typename U>
    FileAllocator(const FileAllocator<U> &) noexcept
    {
    }

    T *allocate(size_t count)
    {
        const size_t bytes = count * sizeof(T);
        void *p = ::operator new(bytes, std::align_val_t(FILE_ALIGNMENT));
        AdviseHugePages(p, bytes);
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t) noexcept { ::operator delete(p, std::align_val_t(FILE_ALIGNMENT)); }

    template <typename U>
    void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }

    friend bool operator==(const FileAllocator &, const FileAllocator &) { return true; }
    friend bool operator!=(const FileAllocator &, const FileAllocator &) { return false; }
};

// A whole database file's bytes in memory: the full check walks them, and
// the reader then answers every command from them (CIpBytesReader), so that
// the bytes a command answers from are the bytes that were checked. They are
// read through the reader's stream in large runs rather than mapped, so that
// a disk that fails a read is told as a read error at an offset: a mapping
// would stop the process there instead.
class FileBytes {
public:
    // Reads the file the reader holds, from its start to its end, or to
    // 4 GiB where no offset reaches; expectedSize, the size the file system
    // gave, spares the copies of a growing buffer. False with *error set,
    // naming path and the reader's reason, when a read fails or memory runs
    // out.
    bool Read(const CIpReader &reader, const std::string &path, uint64_t expectedSize, std::string *error);

    const uint8_t *data() const { return m_bytes.data(); }
    uint64_t size() const { return m_bytes.size(); }

private:
    std::vector<uint8_t, FileAllocator<uint8_t>> m_bytes;
};

// The message for a query of the reader whose reads failed: "cannot read
// PATH: read error at offset 0x...: Input/output error".
std::string ReadFailure(const CIpReader &reader, const std::string &path);

// After a query of a run of them: the message for its failed reads kept in
// *failure, unless one is there already; the first failure is the one told.
void NoteReadFailure(const CIpReader &reader, const std::string &path, std::string *failure);

}  // namespace ipdb

#endif
