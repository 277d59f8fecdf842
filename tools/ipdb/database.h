#ifndef KVO_TOOLS_IPDB_DATABASE_H
#define KVO_TOOLS_IPDB_DATABASE_H

#include <cstdint>
#include <string>

#include "ip_reader.h"
#include "qqwry/printable.h"

namespace ipdb {

// Opens the database at path in reader and tells its size. The reader takes
// any file that opens; this refuses what is plainly no database file (a
// directory, a missing file) with a message that says what to check.
bool OpenDatabase(CIpReader *reader, const std::string &path, uint64_t *size, std::string *error);

// A database text in UTF-8, through the extension's own conversion.
std::string ToUtf8(CIpReader *reader, const std::string &text);

// Writes bytes to standard output as they are.
void WriteOut(const std::string &bytes);

// The text of an argument or input line for a message.
using qqwry::Printable;

}  // namespace ipdb

#endif
