/*
 * Loads a whole database file into one buffer through the reader's stream, and words the messages
 * for reads that fail. The reader holds the state of a failed read, so callers look at it right
 * after a query and turn it into text through the helpers here. FileBytes::Read ends with either
 * the complete bytes or an empty buffer and a message.
 */
#include "file_bytes.h"

#include <algorithm>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ipdb {

namespace {

// One read call each: a real database is a few of them.
const uint32_t READ_RUN = 1u << 20;
// One past the highest offset that 32 bits can hold, so the constant and the position compared
// with it need 64 bits.
const uint64_t OFFSET_SPACE = 0x100000000ULL;

}  // namespace

void AdviseHugePages(void *p, size_t bytes)
{
#if defined(__linux__)
    // Advice only: a system without huge pages to spare gives small ones.
    madvise(p, bytes, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

std::string ReadFailure(const CIpReader &reader, const std::string &path)
{
    char why[256];
    reader.DescribeReadFailure(why, sizeof(why));
    return "cannot read " + path + ": " + why;
}

void NoteReadFailure(const CIpReader &reader, const std::string &path, std::string *failure)
{
    if (failure->empty() && reader.ReadFailed()) {
        *failure = ReadFailure(reader, path);
    }
}

bool FileBytes::Read(const CIpReader &reader, const std::string &path, uint64_t expectedSize, std::string *error)
{
    m_bytes.clear();
    try {
        // One run more, where the read that finds the end goes.
        m_bytes.reserve(static_cast<size_t>(std::min<uint64_t>(expectedSize, OFFSET_SPACE) + READ_RUN));
        for (uint64_t at = 0; at < OFFSET_SPACE;) {
            const uint64_t left = OFFSET_SPACE - at;
            const uint32_t ask = left < READ_RUN ? static_cast<uint32_t>(left) : READ_RUN;
            // Growing may move the buffer, so data() is taken only afterwards. A file of 2.5 MiB
            // comes in as 1, 1 and 0.5 MiB, and the short third run ends the loop; one of exactly
            // 2 MiB needs a third read that gets 0.
            m_bytes.resize(static_cast<size_t>(at) + ask);
            const uint32_t got = reader.ReadRun(static_cast<uint32_t>(at), m_bytes.data() + at, ask);
            if (reader.ReadFailed()) {
                m_bytes.clear();
                *error = ReadFailure(reader, path);
                return false;
            }
            at += got;
            if (got < ask) {
                m_bytes.resize(static_cast<size_t>(at));
                break;
            }
        }
    } catch (const std::bad_alloc &) {
        m_bytes.clear();
        // clear() alone keeps the capacity, which matters when memory has just run out.
        m_bytes.shrink_to_fit();
        *error = "cannot read " + path + ": not enough memory for the whole file";
        return false;
    }
    return true;
}

}  // namespace ipdb
