#ifndef KVO_TOOLS_IPDB_DATABASE_H
#define KVO_TOOLS_IPDB_DATABASE_H

#include <cstdint>
#include <string>
#include <string_view>

#include "commands.h"
#include "ip_bytes_reader.h"
#include "file_bytes.h"
#include "options.h"
#include "qqwry/printable.h"
#include "qqwry/verify.h"

namespace ipdb {

// Whether a command needs a file that passes the extension's load check
// (lookup, export), or describes whatever file it is given (info, verify).
enum class HeaderCheck { Required, Reported };

// The database a command reads: the file's bytes, read once through the
// extension's reader on its stream, and then the same reader answering from
// those bytes. Every command (the checks, lookups, the export, info) reads
// the bytes that were read and checked, and none reads the file again: a
// file written over since is not seen.
class Database {
public:
    // Opens the database at path. A missing file and one that is no file at
    // all (a directory) are refused with a message that says what to check;
    // with HeaderCheck::Required, so is a file that fails the extension's
    // load check, with the extension's own words.
    bool Open(const std::string &path, HeaderCheck check, std::string *error);

    CIpReader &reader() { return m_reader; }
    const FileBytes &file() const { return m_file; }

private:
    FileBytes m_file;
    // Reads from m_file's bytes once they are read, and so is declared after
    // them: it lets go of them first.
    CIpBytesReader m_reader;
};

// How every command begins: its options parsed (known flags, and the
// options in valued that take a value) and --help answered. True when the
// command goes on; otherwise *status is its exit status, the usage or the
// usage error printed.
bool StartCommand(const std::string &command, const Arguments &args, const std::vector<std::string> &known,
                  Options *options, int *status, const std::vector<std::string> &valued = {});

// Opens a command's database; false after "ipdb COMMAND: why" on standard
// error.
bool OpenForCommand(const std::string &command, const std::string &path, HeaderCheck check, Database *db);

// How a command that describes one database file begins (info, verify): no
// options of its own, exactly one file, opened whatever it holds. True when
// the command goes on, the path in options->positional[0]; otherwise
// *status is its exit status.
bool StartDescribing(const std::string &command, const Arguments &args, Options *options, Database *db, int *status);

// The line the extension logs for a file that fails its load check.
std::string DamagedMessage(const std::string &path, const std::string &fault);

// One line that sums up a report of a damaged file: its first problem and
// how many more there are.
std::string DamageSummary(const qqwry::VerifyReport &report);

// A database text in UTF-8, through the extension's own conversion.
std::string ToUtf8(CIpReader *reader, const std::string &text);
// The same, as a view of the conversion's one buffer: good until the next
// conversion.
std::string_view Utf8View(CIpReader *reader, const char *text, size_t size);

// Writes bytes to standard output as they are.
void WriteOut(std::string_view bytes);

// The text of an argument or input line for a message.
using qqwry::Printable;

}  // namespace ipdb

#endif
