#ifndef KVO_TOOLS_QQWRY_TSV_H
#define KVO_TOOLS_QQWRY_TSV_H

// The export's line format, read back: start TAB end TAB country TAB
// location, one record per line. `ipdb build` reads it, and the tests write
// it to state what an export must hold.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "builder.h"

namespace qqwry {

// Whether a component of an address may have a leading zero (010.1.1.1).
enum class LeadingZeros { Refused, Allowed };

// Strict dotted quad a.b.c.d: four components of decimal digits, each 0-255,
// nothing else. Stricter than the reader's own rules on purpose: a build
// input should say exactly one address per field, so it refuses leading
// zeros as well; lookup, which only warns about a looser text, allows them.
bool ParseAddress(const std::string &text, uint32_t *value, LeadingZeros zeros = LeadingZeros::Refused);

// The form the export writes: a.b.c.d without leading zeros.
std::string FormatAddress(uint32_t value);

// One export line, ended by a line feed.
std::string FormatLine(const Record &record);

// Turns a text field into database bytes, or sets *error and returns false.
using TextConverter = std::function<bool(std::string *text, std::string *error)>;

// Reads a whole export file. A trailing CR on a line is dropped, and the
// last line feed ends the last line rather than starting an empty one. Each
// line needs exactly four fields; addresses as ParseAddress reads them;
// start not above end; each start above the previous line's end (sorted,
// no overlap); no NUL byte in a text. convert, when set, is applied to both
// texts of each line. Stops at the first fault with *error set to
// "line N: <what>"; an input without lines is an error too.
bool ParseTsv(const std::string &text, const TextConverter &convert, std::vector<Record> *records,
              std::string *error);

}  // namespace qqwry

#endif
