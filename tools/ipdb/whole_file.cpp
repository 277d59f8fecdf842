#include "whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ipdb {

bool ReadWholeFile(const std::string &path, std::string *contents, std::string *error)
{
    errno = 0;
    std::FILE *fp = std::fopen(path.c_str(), "rb");
    if (fp == nullptr) {
        *error = "cannot read " + path + ": " + (errno != 0 ? std::strerror(errno) : "unknown error");
        return false;
    }
    // A size known beforehand spares the copies of a growing buffer, which
    // for a 40 MB source would double the memory the read takes.
    if (std::fseek(fp, 0, SEEK_END) == 0) {
        const long size = std::ftell(fp);
        if (size > 0) {
            contents->reserve(static_cast<size_t>(size));
        }
        std::rewind(fp);
    }
    char buffer[65536];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof(buffer), fp)) > 0) {
        contents->append(buffer, count);
    }
    const bool failed = std::ferror(fp) != 0;
    std::fclose(fp);
    if (failed) {
        *error = "cannot read " + path + ": read error (is it a directory?)";
        return false;
    }
    return true;
}

}  // namespace ipdb
