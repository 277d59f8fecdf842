/*
 * Reads JSON by recursive descent over one cursor, m_pos, which each method leaves just past the
 * text it accepted. Document asks Value for the single top value; Value chooses by the first
 * character and comes back to itself through Object and Array for nested values. The first failure
 * is recorded with its byte position, and false then passes up through the callers unchanged.
 * Results are written straight into the caller's JsonValue, so after a failure it may hold part of
 * a tree.
 */
#include "json.h"

#include <cstdio>
#include <set>

#include "qqwry/encoding.h"

namespace ipipdb {
namespace {

// Deeper than the metadata ever nests, shallow enough for any stack.
const int MAX_DEPTH = 64;

class Parser {
public:
    explicit Parser(const std::string &text) : m_text(text) {}

    bool Document(JsonValue *value, std::string *error)
    {
        Space();
        if (!Value(value, 0)) {
            *error = m_error;
            return false;
        }
        Space();
        if (m_pos != m_text.size()) {
            Fail("text after the end of the value");
            *error = m_error;
            return false;
        }
        return true;
    }

private:
    // Always returns false, so a caller can report and leave in one statement. The position is
    // m_pos at the moment of the call, so the cursor must stand on the byte to name. Only the
    // first message is kept.
    bool Fail(const std::string &what)
    {
        if (m_error.empty()) {
            m_error = what + " at byte " + std::to_string(m_pos);
        }
        return false;
    }

    bool AtEnd() const { return m_pos >= m_text.size(); }
    // The NUL given at the end matches no character the grammar looks for, so callers need no
    // bounds check of their own. A real NUL byte in the text looks the same, which is why String
    // asks AtEnd first.
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }

    void Space()
    {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) {
            ++m_pos;
        }
    }

    // Stops on the first byte that differs: "trux" is reported at byte 3. What follows the word is
    // not looked at, so "truex" passes here and fails in the caller, which finds an 'x' where a
    // separator or the end should be.
    bool Literal(const char *word)
    {
        for (const char *p = word; *p != '\0'; ++p, ++m_pos) {
            if (Peek() != *p) {
                return Fail("not a JSON value");
            }
        }
        return true;
    }

    bool Value(JsonValue *value, int depth)
    {
        // The outermost value has depth 0, so a value inside 64 containers is still read and one
        // inside 65 is refused before any further recursion.
        if (depth > MAX_DEPTH) {
            return Fail("nested deeper than " + std::to_string(MAX_DEPTH) + " levels");
        }
        switch (Peek()) {
        case '{':
            return Object(value, depth);
        case '[':
            return Array(value, depth);
        case '"':
            value->kind = JsonValue::Kind::String;
            return String(&value->text);
        case 't':
            value->kind = JsonValue::Kind::Boolean;
            value->boolean = true;
            return Literal("true");
        case 'f':
            value->kind = JsonValue::Kind::Boolean;
            return Literal("false");
        // Nothing to set: a value arrives here freshly constructed, so its kind is already Null,
        // just as boolean is already false in the case above.
        case 'n':
            return Literal("null");
        // Also takes the end of the text and any stray character; Number then refuses them as no
        // JSON value.
        default:
            return Number(value);
        }
    }

    bool Object(JsonValue *value, int depth)
    {
        value->kind = JsonValue::Kind::Object;
        std::set<std::string> names;
        ++m_pos;
        Space();
        if (Peek() == '}') {
            ++m_pos;
            return true;
        }
        for (;;) {
            if (Peek() != '"') {
                return Fail("expected a member name in quotes");
            }
            std::pair<std::string, JsonValue> member;
            if (!String(&member.first)) {
                return false;
            }
            Space();
            if (Peek() != ':') {
                return Fail("expected ':'");
            }
            ++m_pos;
            Space();
            if (!Value(&member.second, depth + 1)) {
                return false;
            }
            if (!names.insert(member.first).second) {
                return Fail("member \"" + member.first + "\" given twice");
            }
            value->members.push_back(std::move(member));
            Space();
            if (Peek() == ',') {
                ++m_pos;
                // The loop now demands a quote, so a trailing comma, as in {"a":1,}, is an error.
                Space();
            } else if (Peek() == '}') {
                ++m_pos;
                return true;
            } else {
                return Fail("expected ',' or '}'");
            }
        }
    }

    bool Array(JsonValue *value, int depth)
    {
        value->kind = JsonValue::Kind::Array;
        ++m_pos;
        Space();
        if (Peek() == ']') {
            ++m_pos;
            return true;
        }
        for (;;) {
            // The element is parsed in place. The pointer to it stays valid because the nested
            // call adds only to the element's own lists, never to this one.
            value->items.emplace_back();
            if (!Value(&value->items.back(), depth + 1)) {
                return false;
            }
            Space();
            if (Peek() == ',') {
                ++m_pos;
                Space();
            } else if (Peek() == ']') {
                ++m_pos;
                return true;
            } else {
                return Fail("expected ',' or ']'");
            }
        }
    }

    bool Hex4(uint32_t *unit)
    {
        *unit = 0;
        // Each digit shifts the earlier ones up by four bits: 00e9 gives 0, 0, 14, then 14 * 16 +
        // 9 = 233. On a bad digit m_pos stays on it.
        for (int i = 0; i < 4; ++i, ++m_pos) {
            const char c = Peek();
            uint32_t digit;
            if (c >= '0' && c <= '9') {
                digit = static_cast<uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<uint32_t>(c - 'A' + 10);
            } else {
                return Fail("expected four hexadecimal digits after \\u");
            }
            *unit = *unit * 16 + digit;
        }
        return true;
    }

    // Takes no surrogate and nothing above 0x10FFFF; Escape sees to both. For example, 0xE9
    // becomes 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
    static void AppendUtf8(uint32_t c, std::string *out)
    {
        if (c < 0x80) {
            out->push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (c >> 6)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (c >> 12)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (c >> 18)));
            out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }

    bool Escape(std::string *out)
    {
        ++m_pos;  // the backslash
        const char c = Peek();
        ++m_pos;
        switch (c) {
        case '"': out->push_back('"'); return true;
        case '\\': out->push_back('\\'); return true;
        case '/': out->push_back('/'); return true;
        case 'b': out->push_back('\b'); return true;
        case 'f': out->push_back('\f'); return true;
        case 'n': out->push_back('\n'); return true;
        case 'r': out->push_back('\r'); return true;
        case 't': out->push_back('\t'); return true;
        case 'u': break;
        // Steps back so that the error names the character after the backslash, and so that a text
        // ending in a backslash does not leave m_pos beyond its end.
        default: --m_pos; return Fail("unknown escape");
        }
        uint32_t unit = 0;
        if (!Hex4(&unit)) {
            return false;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return Fail("a lone low surrogate");
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            uint32_t low = 0;
            if (Peek() != '\\' || m_pos + 1 >= m_text.size() || m_text[m_pos + 1] != 'u') {
                return Fail("a high surrogate without its low one");
            }
            m_pos += 2;
            if (!Hex4(&low)) {
                return false;
            }
            if (low < 0xDC00 || low > 0xDFFF) {
                return Fail("a high surrogate without its low one");
            }
            // Each half carries ten bits. For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(unit, out);
        return true;
    }

    // Appends to out without clearing it, so out must come in empty. Starts on the opening quote,
    // which the caller has already seen.
    bool String(std::string *out)
    {
        ++m_pos;  // the opening quote
        for (;;) {
            if (AtEnd()) {
                return Fail("a string without its closing quote");
            }
            // Unsigned, or bytes from 0x80 up could be negative and be taken for control
            // characters below.
            const unsigned char c = static_cast<unsigned char>(Peek());
            if (c == '"') {
                ++m_pos;
                return true;
            }
            if (c < 0x20) {
                return Fail("a control character in a string");
            }
            if (c == '\\') {
                if (!Escape(out)) {
                    return false;
                }
                continue;
            }
            uint32_t codePoint = 0;
            const size_t length = qqwry::Utf8SequenceLength(m_text, m_pos, &codePoint);
            if (length == 0) {
                return Fail("invalid UTF-8");
            }
            // The sequence is copied whole as it stands; the decoded code point is not needed
            // here.
            out->append(m_text, m_pos, length);
            m_pos += length;
        }
    }

    bool Digits()
    {
        const size_t begin = m_pos;
        while (Peek() >= '0' && Peek() <= '9') {
            ++m_pos;
        }
        return m_pos > begin;
    }

    bool Number(JsonValue *value)
    {
        const size_t begin = m_pos;
        bool whole = true;
        if (Peek() == '-') {
            whole = false;
            ++m_pos;
        }
        // A leading zero stands alone: for "01" the number ends after the 0, and the caller then
        // refuses the 1.
        if (Peek() == '0') {
            ++m_pos;
        } else if (!Digits()) {
            // Back to the start, so that a lone '-' is reported at the sign.
            m_pos = begin;
            return Fail("not a JSON value");
        }
        if (Peek() == '.') {
            whole = false;
            ++m_pos;
            if (!Digits()) {
                return Fail("expected digits after '.'");
            }
        }
        if (Peek() == 'e' || Peek() == 'E') {
            whole = false;
            ++m_pos;
            if (Peek() == '+' || Peek() == '-') {
                ++m_pos;
            }
            if (!Digits()) {
                return Fail("expected digits in the exponent");
            }
        }
        value->kind = JsonValue::Kind::Number;
        value->text = m_text.substr(begin, m_pos - begin);
        if (whole) {
            uint64_t n = 0;
            bool fits = true;
            for (char c : value->text) {
                const uint64_t digit = static_cast<uint64_t>(c - '0');
                // Tests before multiplying, since n * 10 + digit could wrap. With n =
                // 1844674407370955161 a final 5 gives exactly UINT64_MAX and passes, while a final
                // 6 does not fit. The digits remain in text either way.
                if (n > (UINT64_MAX - digit) / 10) {
                    fits = false;
                    break;
                }
                n = n * 10 + digit;
            }
            value->isUnsigned = fits;
            value->number = fits ? n : 0;
        }
        return true;
    }

    // A reference, so the text must outlive the parser; ParseJson uses its parser within one
    // expression.
    const std::string &m_text;
    size_t m_pos = 0;
    std::string m_error;
};

}  // namespace

// Searches in order. A value that is not an object has no members and so gives nullptr. The
// pointer leads into members and lasts only while that list is unchanged.
const JsonValue *JsonValue::Find(const std::string &key) const
{
    for (const auto &member : members) {
        if (member.first == key) {
            return &member.second;
        }
    }
    return nullptr;
}

bool ParseJson(const std::string &text, JsonValue *value, std::string *error)
{
    *value = JsonValue();
    // *error is written only on failure and must not be null.
    return Parser(text).Document(value, error);
}

const char *KindName(JsonValue::Kind kind)
{
    switch (kind) {
    case JsonValue::Kind::Null: return "null";
    case JsonValue::Kind::Boolean: return "a boolean";
    case JsonValue::Kind::Number: return "a number";
    case JsonValue::Kind::String: return "a string";
    case JsonValue::Kind::Array: return "an array";
    case JsonValue::Kind::Object: return "an object";
    }
    return "a value";
}

}  // namespace ipipdb
