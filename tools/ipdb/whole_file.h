#ifndef KVO_TOOLS_IPDB_WHOLE_FILE_H
#define KVO_TOOLS_IPDB_WHOLE_FILE_H

#include <string>

namespace ipdb {

// Reads a whole input file (build's TSV, import's source) into *contents.
// False with *error set ("cannot read PATH: why") when it cannot be opened
// or read; a directory is told as one, with what to name instead (pszWhat:
// "the TSV file").
bool ReadWholeFile(const std::string &path, const char *pszWhat, std::string *contents, std::string *error);

}  // namespace ipdb

#endif
