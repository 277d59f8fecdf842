#ifndef KVO_TOOLS_QQWRY_OUTPUT_FILE_H
#define KVO_TOOLS_QQWRY_OUTPUT_FILE_H

#include <cstdio>
#include <string>

namespace qqwry {

// The file a command or a test writes a result to, all or nothing: ipdb's
// outputs and the databases WriteDatabaseFile lays out. A regular file
// (or a new one) is written as a temporary file beside it and renamed over
// it only when every byte has been written, flushed and closed, so a full
// disk or an I/O error leaves the earlier file as it was; the file replaced
// keeps its permission bits, owner and group (on Windows a read-only one is
// refused). "-" is standard
// output. Anything else that exists (a device such as /dev/null or
// /dev/full, a pipe) is written in place, since renaming over it would
// replace it. Every write, the flush and the close are checked; the first
// failure is kept with its cause.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // an uncommitted temporary file is removed

    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // False with *error set when the output cannot be started.
    bool Open(const std::string &path, std::string *error);

    // Writes bytes; after a failure, nothing more is written.
    void Write(const char *bytes, size_t count);
    void Write(const std::string &bytes) { Write(bytes.data(), bytes.size()); }
    bool Failed() const { return !m_error.empty(); }
    // Gives up for a cause of the caller's: Commit then fails with it.
    void Abandon(const std::string &cause);

    // Flushes, closes and renames into place; false with *error set (the
    // cause and what to do) when any step failed, the target then untouched.
    bool Commit(std::string *error);

    // How messages name the output: its path, or "standard output".
    std::string Name() const;

private:
    void Fail(const std::string &what);
    void Discard();

    std::string m_path;    // as given
    std::string m_target;  // what the temporary file replaces; empty when written in place
    std::string m_temp;
    std::FILE *m_fp = nullptr;
    bool m_stdout = false;
    std::string m_error;
};

// Whether the two paths name one file (through links too), so that a
// command refuses to write over its own input; false when either is missing.
bool SameFile(const std::string &a, const std::string &b);

}  // namespace qqwry

#endif
