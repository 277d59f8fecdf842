#ifndef KVO_TOOLS_IPDB_GBK_TO_UTF8_H
#define KVO_TOOLS_IPDB_GBK_TO_UTF8_H

#include <string>

namespace ipdb {

// Converts database texts (GBK) to UTF-8 whole, for `export --utf8`: unlike
// the extension's conversion, which serves script buffers, it has no length
// limit and never cuts a text. A code that GBK does not assign is an error,
// so an export never loses a character without saying so. Keeps one
// converter for all the texts of an export.
class GbkToUtf8 {
public:
    GbkToUtf8();
    ~GbkToUtf8();

    GbkToUtf8(const GbkToUtf8 &) = delete;
    GbkToUtf8 &operator=(const GbkToUtf8 &) = delete;

    // False with *error naming the first byte that does not convert.
    bool Convert(const std::string &gbk, std::string *utf8, std::string *error);

private:
    void *m_converter = nullptr;  // iconv's; unused on Windows
};

}  // namespace ipdb

#endif
