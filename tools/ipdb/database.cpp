#include "database.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace ipdb {

bool OpenDatabase(CIpReader *reader, const std::string &path, uint64_t *size, std::string *error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) {
        *error = "cannot open database " + path + ": no such file (check the path)";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        *error = "cannot open database " + path + ": not a regular file";
        return false;
    }
    uintmax_t bytes = fs::file_size(path, ec);
    if (ec) {
        *error = "cannot open database " + path + ": " + ec.message();
        return false;
    }
    errno = 0;
    if (!reader->Open(path.c_str())) {
        *error = "cannot open database " + path + ": " +
                 (errno != 0 ? std::strerror(errno) : "unknown error") + " (check the permissions)";
        return false;
    }
    *size = static_cast<uint64_t>(bytes);
    return true;
}

std::string ToUtf8(CIpReader *reader, const std::string &text)
{
    const char *utf8 = reader->ANSIToUTF8(text.data(), text.size());
    // The Windows build refuses texts whose UTF-8 form is too long.
    return utf8 == nullptr ? std::string() : std::string(utf8);
}

void WriteOut(const std::string &bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}
}  // namespace ipdb
