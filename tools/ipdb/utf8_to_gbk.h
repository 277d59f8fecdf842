#ifndef KVO_TOOLS_IPDB_UTF8_TO_GBK_H
#define KVO_TOOLS_IPDB_UTF8_TO_GBK_H

#include <string>

namespace ipdb {

// Converts *text from UTF-8 to GBK, the encoding of the database's texts.
// Invalid UTF-8 and characters that GBK cannot hold are errors, named with
// their byte position; *text is then left as it was.
bool Utf8ToGbk(std::string *text, std::string *error);

}  // namespace ipdb

#endif
