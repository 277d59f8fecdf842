#ifndef KVO_TOOLS_IPDB_MAPPED_FILE_H
#define KVO_TOOLS_IPDB_MAPPED_FILE_H

#include <cstdint>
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

    // False with *error set when the file cannot be mapped.
    bool Open(const std::string &path, std::string *error);

    const uint8_t *data() const { return m_data; }
    uint64_t size() const { return m_size; }

private:
    void Close();

    const uint8_t *m_data = nullptr;  // null for an empty file
    uint64_t m_size = 0;
#if defined(_WIN32)
    void *m_file = nullptr;
    void *m_mapping = nullptr;
#endif
};

}  // namespace ipdb

#endif
