#include "whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "ip_check.h"

namespace ipdb {

bool ReadWholeFile(const std::string &path, const char *pszWhat, std::string *contents, std::string *error)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        *error = "cannot read " + path + ": " IP_CHECK_DIRECTORY_FAULT " (name " + pszWhat + ")";
        return false;
    }
    errno = 0;
    std::FILE *fp = std::fopen(path.c_str(), "rb");
    if (fp == nullptr) {
        *error = "cannot read " + path + ": " + (errno != 0 ? std::strerror(errno) : "unknown error");
        return false;
    }
    char buffer[65536];
    size_t count = std::fread(buffer, 1, sizeof(buffer), fp);
    // A size known beforehand spares the copies of a growing buffer, which
    // for a 40 MB source would double the memory the read takes. It is asked
    // only once a first read has worked: a directory's is no size at all.
    if (count == sizeof(buffer) && std::fseek(fp, 0, SEEK_END) == 0) {
        const long size = std::ftell(fp);
        if (size > 0) {
            contents->reserve(static_cast<size_t>(size));
        }
        std::fseek(fp, static_cast<long>(count), SEEK_SET);
    }
    for (; count > 0; count = std::fread(buffer, 1, sizeof(buffer), fp)) {
        contents->append(buffer, count);
    }
    const bool failed = std::ferror(fp) != 0;
    std::fclose(fp);
    if (failed) {
        *error = "cannot read " + path + ": read error";
        return false;
    }
    return true;
}

}  // namespace ipdb
