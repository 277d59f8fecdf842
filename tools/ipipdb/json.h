#ifndef KVO_TOOLS_IPIPDB_JSON_H
#define KVO_TOOLS_IPIPDB_JSON_H

// A strict reader of JSON (RFC 8259), as small as the .ipdb metadata needs:
// the whole text is one value; objects keep their keys in order; numbers
// keep their text and say whether they are a whole number that fits 64 bits.
// Nesting is bounded, so a hostile text cannot exhaust the stack.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ipipdb {

struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;           // a string's value (UTF-8), a number's digits as written
    bool isUnsigned = false;    // a number without sign, fraction or exponent that fits 64 bits
    uint64_t number = 0;        // its value then
    std::vector<JsonValue> items;                          // an array's
    std::vector<std::pair<std::string, JsonValue>> members;  // an object's, in order

    // An object's member, or nullptr.
    const JsonValue *Find(const std::string &key) const;
};

// Parses the whole text; false with *error naming the byte (from 0) where
// it stops being JSON.
bool ParseJson(const std::string &text, JsonValue *value, std::string *error);

const char *KindName(JsonValue::Kind kind);

}  // namespace ipipdb

#endif
