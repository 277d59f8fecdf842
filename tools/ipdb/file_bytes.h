#ifndef KVO_TOOLS_IPDB_FILE_BYTES_H
#define KVO_TOOLS_IPDB_FILE_BYTES_H

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ip_reader.h"

namespace ipdb {

// Leaves the bytes a vector grows by as they are, where std::allocator would
// fill them with zeros: every byte of the file is read into before it is
// used, and filling 8 MB first costs about as much as reading them.
template <typename T>
struct UnfilledAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <typename U>
    UnfilledAllocator(const UnfilledAllocator<U> &) noexcept
    {
    }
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
    std::vector<uint8_t, UnfilledAllocator<uint8_t>> m_bytes;
};

// The message for a query of the reader whose reads failed: "cannot read
// PATH: read error at offset 0x...: Input/output error".
std::string ReadFailure(const CIpReader &reader, const std::string &path);

// After a query of a run of them: the message for its failed reads kept in
// *failure, unless one is there already; the first failure is the one told.
void NoteReadFailure(const CIpReader &reader, const std::string &path, std::string *failure);

}  // namespace ipdb

#endif
