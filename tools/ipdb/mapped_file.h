#ifndef KVO_TOOLS_IPDB_MAPPED_FILE_H
#define KVO_TOOLS_IPDB_MAPPED_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace ipdb {

// A whole file's bytes, mapped into memory read-only rather than copied: a
// lookup then touches only the few pages its record lies on, and a walk
// over every record costs no copy of the file.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();

    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    // Maps the file open as fp, so that a command that reads it through a
    // stream too opens it once; the stream stays the caller's, and the
    // mapping outlives it. False with *error set, naming path, when the
    // file cannot be mapped.
    bool Map(std::FILE *fp, const std::string &path, std::string *error);

    const uint8_t *data() const { return m_data; }
    uint64_t size() const { return m_size; }

private:
    void Close();

    const uint8_t *m_data = nullptr;  // null for an empty file
    uint64_t m_size = 0;
#if defined(_WIN32)
    void *m_mapping = nullptr;
#endif
};

}  // namespace ipdb

#endif
