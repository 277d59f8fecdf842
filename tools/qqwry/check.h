#ifndef KVO_TOOLS_QQWRY_CHECK_H
#define KVO_TOOLS_QQWRY_CHECK_H

// The structural check behind `ipdb info`: what a reader needs of a file to
// give meaningful answers, which the reader itself never verifies.

#include <cstdint>
#include <string>
#include <vector>

#include "ip_reader.h"

namespace qqwry {

// Checks the database open in reader, whose file is fileSize bytes long:
// the header's index offsets lie inside the file and span whole 7-byte
// records, the start addresses ascend, and every data offset lies inside the
// file. Returns one line per problem, empty for a sound file. Visits at most
// the index records that lie in the file, so it ends for any file; a kind of
// problem that repeats is listed a few times and then counted.
std::vector<std::string> CheckDatabase(const CIpReader &reader, uint64_t fileSize);

}  // namespace qqwry

#endif
