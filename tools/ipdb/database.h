#ifndef KVO_TOOLS_IPDB_DATABASE_H
#define KVO_TOOLS_IPDB_DATABASE_H

#include <cstdint>
#include <string>

#include "extension.h"

namespace ipdb {

// Opens the database at path in reader and tells its size. The reader takes
// any file that opens; this refuses what is plainly no database file (a
// directory, a missing file) with a message that says what to check.
bool OpenDatabase(CIpFinder *reader, const std::string &path, uint64_t *size, std::string *error);

// A database text in UTF-8, through the extension's own conversion.
std::string ToUtf8(CIpFinder *reader, const std::string &text);

// Writes bytes to standard output as they are.
void WriteOut(const std::string &bytes);

// The text of an argument or input line for a message: control bytes shown
// as \xNN, so that a stray byte cannot garble the terminal.
std::string Printable(const std::string &text);

}  // namespace ipdb

#endif
