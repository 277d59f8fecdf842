/*
 * Hands a test paths inside a fresh directory and moves whole files through them in binary mode,
 * so GBK bytes, NULs and line ends pass unchanged. No stream error is reported: an unreadable file
 * reads as an empty string.
 */
#ifndef KVO_TESTS_SUPPORT_H
#define KVO_TESTS_SUPPORT_H

// Small helpers shared by the test programs: a scratch directory that
// removes itself, and whole-file reads and writes.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace kvo_test {

// Its paths are good only while the object lives, so declare it before whatever uses them.
class TempDir {
public:
    TempDir()
    {
        std::random_device rd;
        std::filesystem::path base = std::filesystem::temp_directory_path();
        // create_directory returns false for a name already taken, so another is drawn; a real
        // failure throws and ends the loop.
        for (;;) {
            m_path = base / ("kvo-test-" + std::to_string(rd()) + std::to_string(rd()));
            if (std::filesystem::create_directory(m_path)) {
                break;
            }
        }
    }
    ~TempDir()
    {
        // With an error code remove_all reports a failure here instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    // A copy would remove the directory while the other object still used it.
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    std::string file(const std::string &name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kvo_test

#endif
