#ifndef KVO_TOOLS_IPDB_GBK_H
#define KVO_TOOLS_IPDB_GBK_H

// The database's texts are GBK; admins read and write UTF-8. Both ways of
// the conversion for the tool, whole texts without a length limit: unlike
// the extension's conversion, which serves script buffers, nothing is ever
// cut or replaced, and what does not convert is an error named by its byte.

#include <memory>
#include <string>

namespace ipdb {

// GBK to UTF-8, for `export --utf8`. A code that GBK does not assign is an
// error, so an export never loses a character without saying so. Keeps one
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
    struct Converter;  // the platform's
    std::unique_ptr<Converter> m_converter;
};

// What the conversion to GBK does with a character that GBK cannot hold:
// by default it is an error; with replace set it becomes "?", counted here.
struct Unmappable {
    bool replace = false;
    size_t replaced = 0;  // characters replaced, over every text converted
    std::string first;    // the first one replaced, in the words of the error
};

// Converts *text from UTF-8 to GBK, for `build --utf8` and `import`. Invalid
// UTF-8 and characters that GBK cannot hold (unless unmappable replaces
// them) are errors, named with their byte position; *text is then left as
// it was.
bool Utf8ToGbk(std::string *text, std::string *error, Unmappable *unmappable = nullptr);

}  // namespace ipdb

#endif
