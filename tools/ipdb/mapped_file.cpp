/*
 * Gives callers a whole file as read-only memory, through a file mapping and a view on Windows and
 * through mmap elsewhere. Map drops any earlier mapping, measures the file behind the stream,
 * refuses one too large to address, and sets the pointer last. Close undoes whatever part of that
 * was reached and leaves the object empty, so the destructor and a repeated Map can share it. An
 * empty file is a success with a null pointer and size 0.
 */
#include "mapped_file.h"

#include <cerrno>
#include <cstring>
#include <limits>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ipdb {

MappedFile::~MappedFile()
{
    Close();
}

#if defined(_WIN32)

bool MappedFile::Map(std::FILE *fp, const std::string &path, std::string *error)
{
    Close();
    const intptr_t raw = _get_osfhandle(_fileno(fp));
    if (raw == -1) {
        *error = "cannot read " + path + ": the file is not open";
        return false;
    }
    HANDLE file = reinterpret_cast<HANDLE>(raw);
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        *error = "cannot read " + path + ": error " + std::to_string(GetLastError());
        return false;
    }
    if (static_cast<unsigned long long>(size.QuadPart) > std::numeric_limits<size_t>::max() / 2) {
        *error = "cannot read " + path + ": the file is too large for a database";
        return false;
    }
    m_size = static_cast<uint64_t>(size.QuadPart);
    // Windows cannot create a mapping of a zero-length file, so an empty one has to leave here as
    // a success.
    if (m_size == 0) {
        return true;  // nothing to map
    }
    // The mapping keeps the file; the stream's handle stays the stream's.
    m_mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const void *view = m_mapping == nullptr ? nullptr : MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) {
        *error = "cannot read " + path + ": error " + std::to_string(GetLastError());
        // Either call may have failed: Close frees a mapping that got no view and resets m_size,
        // which is already set.
        Close();
        return false;
    }
    m_data = static_cast<const uint8_t *>(view);
    return true;
}

void MappedFile::Close()
{
    if (m_data != nullptr) {
        UnmapViewOfFile(m_data);
    }
    if (m_mapping != nullptr) {
        CloseHandle(m_mapping);
    }
    m_data = nullptr;
    m_mapping = nullptr;
    m_size = 0;
}

#else

bool MappedFile::Map(std::FILE *fp, const std::string &path, std::string *error)
{
    Close();
    const int fd = fileno(fp);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    // With a 32-bit size_t the limit is 2147483647 bytes, so the cast in the mmap call cannot cut
    // a size short.
    if (static_cast<unsigned long long>(st.st_size) > std::numeric_limits<size_t>::max() / 2) {
        *error = "cannot read " + path + ": the file is too large for a database";
        return false;
    }
    m_size = static_cast<uint64_t>(st.st_size);
    if (m_size == 0) {
        return true;  // nothing to map
    }
    // The mapping keeps the file when the stream closes its descriptor.
    void *map = mmap(nullptr, static_cast<size_t>(m_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        // m_data is still null, so only the size has to go back to 0.
        m_size = 0;
        return false;
    }
    m_data = static_cast<const uint8_t *>(map);
    return true;
}

void MappedFile::Close()
{
    // munmap needs the length, so m_size is cleared only afterwards.
    if (m_data != nullptr) {
        munmap(const_cast<uint8_t *>(m_data), static_cast<size_t>(m_size));
    }
    m_data = nullptr;
    m_size = 0;
}

#endif

}  // namespace ipdb
