#ifndef KVO_TOOLS_IPDB_DATABASE_H
#define KVO_TOOLS_IPDB_DATABASE_H

#include <cstdint>
#include <string>

#include "ip_reader.h"
#include "qqwry/printable.h"
#include "qqwry/verify.h"

namespace ipdb {

// Whether a command needs a file that passes the extension's load check
// (lookup, export), or describes whatever file it is given (info, verify).
enum class HeaderCheck { Required, Reported };

// Opens the database at path in reader and tells its size. A missing file
// and one that is no file at all (a directory) are refused with a message
// that says what to check; with HeaderCheck::Required, so is a file that
// fails the extension's load check, with the extension's own words.
bool OpenDatabase(CIpReader *reader, const std::string &path, HeaderCheck check, uint64_t *size,
                  std::string *error);

// The line the extension logs for a file that fails its load check.
std::string DamagedMessage(const std::string &path, const std::string &fault);

// One line that sums up a report of a damaged file: its first problem and
// how many more there are.
std::string DamageSummary(const qqwry::VerifyReport &report);

// A database text in UTF-8, through the extension's own conversion.
std::string ToUtf8(CIpReader *reader, const std::string &text);

// Writes bytes to standard output as they are.
void WriteOut(const std::string &bytes);

// The text of an argument or input line for a message.
using qqwry::Printable;

}  // namespace ipdb

#endif
