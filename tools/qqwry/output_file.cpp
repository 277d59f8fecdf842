#include "output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ip_check.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qqwry {
namespace {

std::string Cause(int error)
{
    return error != 0 ? std::strerror(error) : "unknown error";
}

// What to tell an admin to do about a failed write, by its cause.
std::string Advice(int error)
{
    if (error == ENOSPC) {
        return " (free some space and run it again)";
    }
    if (error == EACCES || error == EPERM || error == EROFS) {
        return " (check the permissions of the file and its directory)";
    }
    return "";
}

long ProcessId()
{
#if defined(_WIN32)
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(getpid());
#endif
}

// Creates the temporary file that will replace target (named as path in
// messages), or sets *problem when target must not be replaced. A new file
// (no target) gets the mode every program's new file gets. A file replaced
// keeps its permission bits, owner and group, as far as the system lets this
// user give them: an admin who made OUT read-only, or readable by the
// server's group alone, finds it so afterwards. It is made private first, so
// that its bytes are never readable by more than the file it replaces
// allows. The set-user-ID, set-group-ID and sticky bits are not carried
// over: they mean nothing on a data file, and carried to a file of another
// owner they would grant what the old file did not.
//
// Windows has one such mode, read-only, and its own programs refuse to
// replace a read-only file (its rename does, though wine's does not): the
// admin meant it to stay, and is told how to let it be replaced.
std::FILE *CreateReplacement(const std::string &temp, const std::string &target, const std::string &path,
                             bool replaces, std::string *problem)
{
#if defined(_WIN32)
    const DWORD attributes = replaces ? GetFileAttributesA(target.c_str()) : INVALID_FILE_ATTRIBUTES;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        *problem = "cannot write " + path + ": it is read-only (clear that with attrib -r to replace it)";
        return nullptr;
    }
    return std::fopen(temp.c_str(), "wb");
#else
    (void)path;
    (void)problem;
    struct stat st;
    if (!replaces || stat(target.c_str(), &st) != 0) {
        return std::fopen(temp.c_str(), "wb");
    }
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return nullptr;
    }
    // Only root may give a file away; anyone else's copy stays theirs, as
    // any file replaced by a rename does, but keeps the group when this user
    // belongs to it.
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
        (void)fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    }
    std::FILE *fp = fchmod(fd, st.st_mode & 0777) == 0 ? fdopen(fd, "wb") : nullptr;
    if (fp == nullptr) {
        const int cause = errno;
        close(fd);
        std::remove(temp.c_str());
        errno = cause;
    }
    return fp;
#endif
}

#if defined(_WIN32)
// The system's own words for a GetLastError code, without the line end
// and the full stop it ends them with.
std::string SystemMessage(DWORD code)
{
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                  text, sizeof(text), nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == '.' ||
                          text[length - 1] == ' ')) {
        --length;
    }
    if (length == 0) {
        return "system error " + std::to_string(code);
    }
    return std::string(text, length);
}
#endif

// Renames from over to; false with *why set, the cause and what to do.
bool ReplaceFile(const std::string &from, const std::string &to, std::string *why)
{
#if defined(_WIN32)
    // MoveFileEx reports through GetLastError, not errno.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
        return true;
    }
    const DWORD code = GetLastError();
    *why = SystemMessage(code);
    // Windows renames over no file that another program has open without
    // letting it be deleted, as a server holds its database, and says
    // "access denied" or "sharing violation" for it. Asking for the right to
    // delete the file tells that apart from permissions: only a sharing
    // violation refuses it.
    bool bInUse = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
    if (code == ERROR_ACCESS_DENIED) {
        HANDLE probe = CreateFileA(to.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            CloseHandle(probe);
        } else {
            bInUse = GetLastError() == ERROR_SHARING_VIOLATION;
        }
    }
    if (bInUse) {
        *why += " (a running server has the file open, and Windows replaces no file in use: write the new "
                "file under another name and copy it over this one in place, copy /y NEW.dat qqwry.dat, as "
                "the README's \"Updating it on a running server\" shows)";
    } else if (code == ERROR_ACCESS_DENIED) {
        *why += Advice(EACCES);
    }
    return false;
#else
    if (std::rename(from.c_str(), to.c_str()) == 0) {
        return true;
    }
    const int cause = errno;
    *why = Cause(cause) + Advice(cause);
    return false;
#endif
}

}  // namespace

OutputFile::~OutputFile()
{
    Discard();
}

std::string OutputFile::Name() const
{
    return m_stdout ? std::string("standard output") : m_path;
}

bool OutputFile::Open(const std::string &path, std::string *error)
{
    namespace fs = std::filesystem;
    m_path = path;
    if (path == "-") {
        m_stdout = true;
        m_fp = stdout;
        return true;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) {
        *error = "cannot write " + path + ": " IP_CHECK_DIRECTORY_FAULT " (name a file to write)";
        return false;
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        // A device or a pipe: written where it is.
        errno = 0;
        m_fp = std::fopen(path.c_str(), "wb");
        if (m_fp == nullptr) {
            *error = "cannot open " + path + " for writing: " + Cause(errno);
            return false;
        }
        return true;
    }
    // Through a symbolic link, the file it names is the one replaced.
    m_target = fs::exists(status) ? fs::canonical(path, ec).string() : path;
    if (ec) {
        m_target = path;
    }
    m_temp = m_target + "." + std::to_string(ProcessId()) + ".tmp";
    errno = 0;
    std::string problem;
    m_fp = CreateReplacement(m_temp, m_target, path, fs::exists(status), &problem);
    if (m_fp == nullptr) {
        const int cause = errno;
        *error = !problem.empty() ? problem
                                  : "cannot create " + m_temp + " beside " + path + ": " + Cause(cause) +
                                        " (the directory must exist and be writable)";
        m_temp.clear();
        return false;
    }
    return true;
}

void OutputFile::Fail(const std::string &what)
{
    // Only the first failure is kept, since later ones may merely follow from it.
    if (m_error.empty()) {
        const int cause = errno;
        m_error = what + " " + Name() + ": " + Cause(cause) + Advice(cause);
    }
}

void OutputFile::Abandon(const std::string &cause)
{
    if (m_error.empty()) {
        m_error = cause;
    }
}

void OutputFile::Write(const char *bytes, size_t count)
{
    if (m_fp == nullptr || Failed() || count == 0) {
        return;
    }
    errno = 0;
    if (std::fwrite(bytes, 1, count, m_fp) != count) {
        Fail("cannot write");
    }
}

bool OutputFile::Commit(std::string *error)
{
    if (m_fp != nullptr) {
        errno = 0;
        if (std::fflush(m_fp) != 0 || std::ferror(m_fp) != 0) {
            Fail("cannot write");
        }
        if (!m_stdout) {
            errno = 0;
            const int closed = std::fclose(m_fp);
            if (closed != 0) {
                Fail("cannot close");
            }
        }
        m_fp = nullptr;
    }
    if (!Failed() && !m_temp.empty()) {
        errno = 0;
        std::string why;
        if (!ReplaceFile(m_temp, m_target, &why)) {
            m_error = "cannot rename " + m_temp + " to " + Name() + ": " + why;
        } else {
            m_temp.clear();
        }
    }
    if (Failed()) {
        Discard();
        *error = m_error + "; " +
                 (m_target.empty() ? std::string("the output is incomplete") : m_path + " is left as it was");
        return false;
    }
    return true;
}

void OutputFile::Discard()
{
    // Standard output belongs to the process and is left open.
    if (m_fp != nullptr && !m_stdout) {
        std::fclose(m_fp);
    }
    m_fp = nullptr;
    if (!m_temp.empty()) {
        std::remove(m_temp.c_str());
        m_temp.clear();
    }
}

bool SameFile(const std::string &a, const std::string &b)
{
    std::error_code ec;
    // Compares the files themselves, so two spellings or a link to one file count as the same; an
    // error, such as a missing file, gives false.
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace qqwry
