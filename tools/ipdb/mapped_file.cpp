#include "mapped_file.h"

#include <cerrno>
#include <cstring>
#include <limits>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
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

bool MappedFile::Open(const std::string &path, std::string *error)
{
    Close();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = "cannot read " + path + ": error " + std::to_string(GetLastError());
        return false;
    }
    m_file = file;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        *error = "cannot read " + path + ": error " + std::to_string(GetLastError());
        Close();
        return false;
    }
    if (static_cast<unsigned long long>(size.QuadPart) > std::numeric_limits<size_t>::max() / 2) {
        *error = "cannot read " + path + ": the file is too large for a database";
        Close();
        return false;
    }
    m_size = static_cast<uint64_t>(size.QuadPart);
    if (m_size == 0) {
        return true;  // nothing to map
    }
    m_mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const void *view = m_mapping == nullptr ? nullptr : MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) {
        *error = "cannot read " + path + ": error " + std::to_string(GetLastError());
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
    if (m_file != nullptr) {
        CloseHandle(m_file);
    }
    m_data = nullptr;
    m_mapping = nullptr;
    m_file = nullptr;
    m_size = 0;
}

#else

bool MappedFile::Open(const std::string &path, std::string *error)
{
    Close();
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > std::numeric_limits<size_t>::max() / 2) {
        *error = "cannot read " + path + ": the file is too large for a database";
        close(fd);
        return false;
    }
    m_size = static_cast<uint64_t>(st.st_size);
    if (m_size == 0) {
        close(fd);
        return true;  // nothing to map
    }
    void *map = mmap(nullptr, static_cast<size_t>(m_size), PROT_READ, MAP_PRIVATE, fd, 0);
    const int cause = errno;
    close(fd);  // the mapping keeps the file
    if (map == MAP_FAILED) {
        *error = "cannot read " + path + ": " + std::strerror(cause);
        m_size = 0;
        return false;
    }
    m_data = static_cast<const uint8_t *>(map);
    return true;
}

void MappedFile::Close()
{
    if (m_data != nullptr) {
        munmap(const_cast<uint8_t *>(m_data), static_cast<size_t>(m_size));
    }
    m_data = nullptr;
    m_size = 0;
}

#endif

}  // namespace ipdb
