/*
 * Checks an IPIP.net database held in memory and turns its tree into address ranges and its
 * records into texts. Database::Open has to succeed first, because the other methods read the
 * bytes on the strength of its size checks. WalkIpv4 finds the IPv4 root, sums up the subtrees and
 * then goes through them in address order, asking the caller's Classify for a leaf's class.
 * Database::Record splits a leaf's record into fields, from which a prepared TextMaker picks the
 * pieces for Join. Numbers from node_count up are leaves, smaller ones are nodes.
 */
#include "ipipdb.h"

#include <algorithm>

#include "json.h"
#include "qqwry/encoding.h"
#include "qqwry/printable.h"

namespace ipipdb {
namespace {

// Far more than any producer writes (the 2026 edition's is 239 bytes), so
// that a hostile length cannot make the metadata's reading the long part.
const uint64_t MAX_METADATA = uint64_t(1) << 20;
const unsigned IPV4_BITS = 32;
// ::ffff:0:0/96, the IPv4-mapped prefix under which IPv4 lies.
const unsigned MAPPED_ZEROS = 80;
const unsigned MAPPED_BITS = 96;
const unsigned NODE_LENGTH = 8;

// The casts come before the shifts because a uint8_t is promoted to int, and a top byte of 0x80 or
// more would reach the sign bit.
uint32_t Be32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

std::string Num(uint64_t n) { return std::to_string(n); }

// A missing optional key succeeds and leaves *out as it was, so the caller's default stands;
// present may be null.
bool WholeNumber(const JsonValue &meta, const char *key, bool required, uint64_t *out, bool *present,
                 std::string *error)
{
    const JsonValue *value = meta.Find(key);
    if (present != nullptr) {
        *present = value != nullptr;
    }
    if (value == nullptr) {
        if (required) {
            *error = std::string("the metadata has no \"") + key + "\"";
        }
        return !required;
    }
    if (value->kind != JsonValue::Kind::Number || !value->isUnsigned) {
        *error = std::string("the metadata's \"") + key + "\" is " +
                 (value->kind == JsonValue::Kind::Number ? value->text : KindName(value->kind)) +
                 ", not a whole number";
        return false;
    }
    *out = value->number;
    return true;
}

// Stops at the first fault, with *meta filled up to there. Fields and languages are appended, so
// *meta has to come in empty.
bool ReadMetadata(const JsonValue &json, Metadata *meta, std::string *error)
{
    if (json.kind != JsonValue::Kind::Object) {
        *error = std::string("the metadata is ") + KindName(json.kind) + ", not an object";
        return false;
    }
    if (!WholeNumber(json, "build", true, &meta->build, nullptr, error) ||
        !WholeNumber(json, "ip_version", true, &meta->ipVersion, nullptr, error) ||
        !WholeNumber(json, "node_count", true, &meta->nodeCount, nullptr, error) ||
        !WholeNumber(json, "total_size", true, &meta->totalSize, nullptr, error) ||
        !WholeNumber(json, "v4node", false, &meta->v4node, &meta->hasV4node, error)) {
        return false;
    }
    const JsonValue *fields = json.Find("fields");
    if (fields == nullptr) {
        *error = "the metadata has no \"fields\"";
        return false;
    }
    if (fields->kind != JsonValue::Kind::Array || fields->items.empty()) {
        *error = "the metadata's \"fields\" is not a list of field names";
        return false;
    }
    for (const JsonValue &field : fields->items) {
        if (field.kind != JsonValue::Kind::String) {
            *error = std::string("the metadata's \"fields\" holds ") + KindName(field.kind) + ", not a field name";
            return false;
        }
        meta->fields.push_back(field.text);
    }
    const JsonValue *languages = json.Find("languages");
    if (languages == nullptr) {
        *error = "the metadata has no \"languages\"";
        return false;
    }
    if (languages->kind != JsonValue::Kind::Object || languages->members.empty()) {
        *error = "the metadata's \"languages\" is not an object of languages and field indexes";
        return false;
    }
    for (const auto &language : languages->members) {
        if (language.second.kind != JsonValue::Kind::Number || !language.second.isUnsigned) {
            *error = "the metadata's language \"" + qqwry::Printable(language.first) +
                     "\" has no whole-number field index";
            return false;
        }
        meta->languages.emplace_back(language.first, language.second.number);
    }
    return true;
}

}  // namespace

bool Database::Open(const uint8_t *bytes, uint64_t size, std::string *error)
{
    m_bytes = bytes;
    m_size = size;
    // Without this reset a second Open would keep the first file's fields and languages.
    m_meta = Metadata();
    if (size < 4) {
        *error = "the file is " + Num(size) + " bytes, too short to begin with a 4-byte metadata length";
        return false;
    }
    const uint64_t length = Be32(bytes);
    // Summed in 64 bits: a length of 0xFFFFFFFF gives 4294967299, where 32 bits would wrap to 3
    // and pass.
    if (4 + length > size) {
        *error = "the metadata length at byte offset 0, " + Num(length) + ", runs past the file's end (" + Num(size) +
                 " bytes)";
        return false;
    }
    if (length > MAX_METADATA) {
        *error = "the metadata length at byte offset 0, " + Num(length) + ", is more than any IPIP.net file's (" +
                 Num(MAX_METADATA) + " at most)";
        return false;
    }
    const std::string text(reinterpret_cast<const char *>(bytes + 4), static_cast<size_t>(length));
    JsonValue json;
    std::string why;
    if (!ParseJson(text, &json, &why)) {
        *error = "the metadata (" + Num(length) + " bytes at byte offset 4) is not JSON: " + why + " of it";
        return false;
    }
    if (!ReadMetadata(json, &m_meta, error)) {
        return false;
    }
    m_body = 4 + length;
    const Metadata &m = m_meta;
    // The subtraction cannot wrap, since 4 + length was found to be within size.
    if (m.totalSize != size - m_body) {
        *error = "the metadata's total_size says the body is " + Num(m.totalSize) + " bytes, but the file holds " +
                 Num(size - m_body) + " after the metadata (is the file cut short or padded?)";
        return false;
    }
    // The 32-bit test comes first so that the product stays below 2^35 and cannot wrap. Passing
    // means that the nodes lie wholly in the body, which is why Child reads without a check: 100
    // nodes need at least 800 bytes.
    if (m.nodeCount > UINT32_MAX || m.nodeCount * NODE_LENGTH > m.totalSize) {
        *error = "the metadata's node_count, " + Num(m.nodeCount) + ", needs " +
                 (m.nodeCount > UINT32_MAX ? std::string("more node numbers than 32 bits hold")
                                           : Num(m.nodeCount * NODE_LENGTH) + " bytes of nodes") +
                 ", but the body is " + Num(m.totalSize) + " bytes";
        return false;
    }
    if ((m.ipVersion & IPV4) == 0) {
        *error = "the file holds no IPv4 part (ip_version " + Num(m.ipVersion) +
                 (m.ipVersion == IPV6 ? ": IPv6 only)" : ")");
        return false;
    }
    // The widest reach of the languages: with 3 fields and languages starting at 0 and 3, it is 3
    // + 3 = 6. Record refuses shorter records, which lets TextMaker's positions index a record
    // unchecked.
    m_fieldsNeeded = 0;
    for (const auto &language : m.languages) {
        if (language.second > UINT32_MAX) {
            *error = "the metadata's language \"" + qqwry::Printable(language.first) + "\" has field index " +
                     Num(language.second) + ", past any record";
            return false;
        }
        m_fieldsNeeded = std::max<uint64_t>(m_fieldsNeeded, language.second + m.fields.size());
    }
    return true;
}

// A node is two 4-byte child numbers, bit 0's first: node 5's bit-1 child lies at 5 * 8 + 4 = 44
// in the body.
uint64_t Database::Child(uint64_t node, unsigned bit) const
{
    return Be32(m_bytes + m_body + node * NODE_LENGTH + 4 * bit);
}

bool Database::Ipv4Root(uint64_t *node, std::string *error) const
{
    uint64_t at = 0;
    // Takes 80 zero bits, then 16 one bits. A leaf ends the loop early, as it has no children to
    // read, and then covers all of IPv4. With no nodes at all, 0 is itself a leaf.
    for (unsigned bit = 0; bit < MAPPED_BITS && at < m_meta.nodeCount; ++bit) {
        at = Child(at, bit < MAPPED_ZEROS ? 0 : 1);
    }
    if (m_meta.hasV4node && m_meta.v4node != at) {
        *error = "the metadata's v4node says IPv4 starts at node " + Num(m_meta.v4node) + ", but the path of " +
                 "::ffff:0:0/96 from node 0 leads to " + (at < m_meta.nodeCount ? "node " : "leaf ") + Num(at);
        return false;
    }
    *node = at;
    return true;
}

bool Database::Record(uint64_t leaf, std::vector<std::string_view> *fields, std::string *error) const
{
    const Metadata &m = m_meta;
    // Leaf numbers count on from the nodes, but as bytes after them: with 100 nodes, leaf 150 is
    // 50 bytes past the nodes' 800, at 850. A number below node_count would land among the nodes.
    const uint64_t at = leaf - m.nodeCount + m.nodeCount * NODE_LENGTH;  // in the body
    if (at + 2 > m.totalSize) {
        *error = "leaf " + Num(leaf) + " points to byte offset " + Num(m_body + at) + ", past the body's end (" +
                 Num(m_size) + ")";
        return false;
    }
    const uint8_t *p = m_bytes + m_body + at;
    const uint64_t length = (uint64_t(p[0]) << 8) | p[1];
    if (at + 2 + length > m.totalSize) {
        *error = "the record at byte offset " + Num(m_body + at) + " is " + Num(length) +
                 " bytes long, past the file's end (" + Num(m_size) + ")";
        return false;
    }
    const std::string_view text(reinterpret_cast<const char *>(p + 2), static_cast<size_t>(length));
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        *error = "the record at byte offset " + Num(m_body + at) + " holds a NUL byte at byte offset " +
                 Num(m_body + at + 2 + nul);
        return false;
    }
    // The copy serves this check alone; the fields below are cut from text, so they still point to
    // the file's bytes after the return.
    const std::string copy(text);
    for (size_t pos = 0; pos < copy.size();) {
        uint32_t codePoint = 0;
        const size_t n = qqwry::Utf8SequenceLength(copy, pos, &codePoint);
        if (n == 0) {
            *error = "the record at byte offset " + Num(m_body + at) + " is not UTF-8 at byte offset " +
                     Num(m_body + at + 2 + pos);
            return false;
        }
        pos += n;
    }
    fields->clear();
    size_t begin = 0;
    // Empty fields are kept so that positions hold: a, tab, tab, b gives three fields, and an
    // empty record gives one empty field.
    for (;;) {
        const size_t tab = text.find('\t', begin);
        fields->push_back(text.substr(begin, tab == std::string_view::npos ? std::string_view::npos : tab - begin));
        if (tab == std::string_view::npos) {
            break;
        }
        begin = tab + 1;
    }
    if (fields->size() < m_fieldsNeeded) {
        *error = "the record at byte offset " + Num(m_body + at) + " has " + Num(fields->size()) +
                 " fields; the languages and fields ask for " + Num(m_fieldsNeeded);
        return false;
    }
    return true;
}

namespace {

// Every node's class once its subtree is summed up: one class for a subtree
// whose leaves all have it, or mixed; and the subtree's height, by which a
// node reached again at another depth is known to stay within 32 bits.
class Walker {
public:
    // db, classify and done are held by reference, so they must outlive the Walker. The two tables
    // take 5 bytes per node.
    Walker(const Database &db, const Classify &classify, uint64_t maxRanges, std::vector<Range> *ranges,
           const std::function<void(uint64_t)> &done)
        : m_db(db), m_nodes(db.metadata().nodeCount), m_classify(classify), m_maxRanges(maxRanges),
          m_ranges(ranges), m_done(done), m_id(m_nodes, 0), m_state(m_nodes, 0)
    {
    }

    bool Run(std::string *error)
    {
        uint64_t root = 0;
        if (!m_db.Ipv4Root(&root, error)) {
            return false;
        }
        if (root >= m_nodes) {
            uint32_t id = 0;
            if (!m_classify(root, &id, error)) {
                *error = "the leaf that holds all of IPv4: " + *error;
                return false;
            }
            return Emit(0, IPV4_BITS, id, error);
        }
        // The order matters: Walk trusts the classes and flags that Summarise leaves, and that no
        // path is longer than 32 bits.
        return Summarise(root, 0, error) && Walk(root, 0, 0, error);
    }

private:
    // One byte of state per node: 0xC5 reads as known, mixed, height 5. A height is 32 at most and
    // fits the low six bits; 0 means not yet summed up.
    static constexpr uint8_t KNOWN = 0x80;
    static constexpr uint8_t MIXED = 0x40;
    static constexpr uint8_t HEIGHT = 0x3F;

    // The class of a node's leaf child; a failure is named by the node.
    bool Leaf(uint64_t node, unsigned bit, uint64_t leaf, uint32_t *id, std::string *error)
    {
        if (!m_classify(leaf, id, error)) {
            *error = ChildName(node, bit) + ": " + *error;
            return false;
        }
        return true;
    }

    static std::string ChildName(uint64_t node, unsigned bit)
    {
        return "node " + Num(node) + "'s bit-" + Num(bit) + " child";
    }

    // Works from the leaves up: both children are settled before the node's entry is written.
    // depth counts the bits taken since the IPv4 root. Later arrivals at a node use its entry, so
    // shared subtrees do not multiply the work.
    bool Summarise(uint64_t node, unsigned depth, std::string *error)
    {
        if ((m_state[node] & KNOWN) != 0) {
            // A node of height 5 may be shared at depth 27 (27 + 5 = 32), but at depth 28 its
            // longest path would take 33 bits.
            if (depth + (m_state[node] & HEIGHT) > IPV4_BITS) {
                *error = "node " + Num(node) + " is reached again " + Num(depth) +
                         " bits deep, where its paths run past 32 bits";
                return false;
            }
            return true;
        }
        // Bounds the recursion and keeps the write to m_path within its 32 entries.
        if (depth >= IPV4_BITS) {
            *error = "node " + Num(node) + " lies 32 bits deep: a path through the tree runs deeper than 32 bits";
            return false;
        }
        m_path[depth] = node;
        uint32_t ids[2] = {0, 0};
        bool mixed = false;
        unsigned height = 0;
        for (unsigned bit = 0; bit < 2; ++bit) {
            const uint64_t child = m_db.Child(node, bit);
            if (child >= m_nodes) {
                if (!Leaf(node, bit, child, &ids[bit], error)) {
                    return false;
                }
                continue;
            }
            // Entries of m_path past depth are left from other branches, so the search ends at
            // depth + 1. An ancestor is not yet marked known; without this test a loop would be
            // followed to the depth limit and reported as a path too deep.
            if (std::find(m_path, m_path + depth + 1, child) != m_path + depth + 1) {
                *error =
                    ChildName(node, bit) + " is node " + Num(child) + ", which it was reached from: the tree loops";
                return false;
            }
            if (!Summarise(child, depth + 1, error)) {
                return false;
            }
            ids[bit] = m_id[child];
            // A mixed child makes this node mixed even when the two ids agree, since a mixed
            // child's id is only that of its first leaf.
            mixed = mixed || (m_state[child] & MIXED) != 0;
            height = std::max(height, static_cast<unsigned>(m_state[child] & HEIGHT));
        }
        mixed = mixed || ids[0] != ids[1];
        m_id[node] = ids[0];
        // A node with two leaves has height 1; each level above adds 1 to the taller child.
        m_state[node] = static_cast<uint8_t>(KNOWN | (mixed ? MIXED : 0) | (height + 1));
        return true;
    }

    // Bit 0 goes before bit 1, so addresses come out ascending and without gaps, as Emit needs. A
    // mixed subtree is entered again on every path that leads to it, and the range limit is what
    // bounds that.
    bool Walk(uint64_t node, unsigned depth, uint64_t prefix, std::string *error)
    {
        if ((m_state[node] & MIXED) == 0) {
            return Emit(prefix, IPV4_BITS - depth, m_id[node], error);
        }
        const unsigned childBits = IPV4_BITS - depth - 1;
        for (unsigned bit = 0; bit < 2; ++bit) {
            const uint64_t child = m_db.Child(node, bit);
            // At depth 0, bit 1 leaves 31 bits, so the child starts at 2^31, which is 128.0.0.0.
            const uint64_t childPrefix = prefix + (uint64_t(bit) << childBits);
            if (child < m_nodes) {
                if (!Walk(child, depth + 1, childPrefix, error)) {
                    return false;
                }
                continue;
            }
            // Summarise stores no leaf's id separately, so classify is asked again and has to
            // answer as it did before.
            uint32_t id = 0;
            if (!Leaf(node, bit, child, &id, error) || !Emit(childPrefix, childBits, id, error)) {
                return false;
            }
        }
        return true;
    }

    // The 2^bits addresses from start, of class id.
    bool Emit(uint64_t start, unsigned bits, uint32_t id, std::string *error)
    {
        // Needs 64 bits: for start 0 and 32 bits, the shifted 1 is 2^32.
        const uint64_t end = start + (uint64_t(1) << bits) - 1;
        // A block of the last range's class adds nothing, because a range runs on to the next
        // one's start. The limit is tested only when a new range is due, so exactly maxRanges
        // ranges still succeed.
        if (m_ranges->empty() || m_ranges->back().id != id) {
            if (m_ranges->size() >= m_maxRanges) {
                *error = "IPv4 splits into more than " + Num(m_maxRanges) + " ranges (the walk stopped at address " +
                         Num(start) + ")";
                return false;
            }
            m_ranges->push_back(Range{static_cast<uint32_t>(start), id});
        }
        if (m_done) {
            m_done(end + 1);
        }
        return true;
    }

    const Database &m_db;
    const uint64_t m_nodes;
    const Classify &m_classify;
    const uint64_t m_maxRanges;
    std::vector<Range> *m_ranges;
    const std::function<void(uint64_t)> &m_done;
    std::vector<uint32_t> m_id;
    std::vector<uint8_t> m_state;
    uint64_t m_path[IPV4_BITS] = {};
};

}  // namespace

bool WalkIpv4(const Database &db, const Classify &classify, uint64_t maxRanges, std::vector<Range> *ranges,
              std::string *error, const std::function<void(uint64_t)> &done)
{
    // After a failure *ranges holds what was found so far: nothing if summing up failed, a leading
    // part if the walk stopped.
    ranges->clear();
    return Walker(db, classify, maxRanges, ranges, done).Run(error);
}

bool TextMaker::Prepare(const Metadata &meta, const std::string &language, const TextRule &rule, std::string *error)
{
    auto found = std::find_if(meta.languages.begin(), meta.languages.end(),
                              [&](const std::pair<std::string, uint64_t> &l) { return l.first == language; });
    if (found == meta.languages.end()) {
        *error = "the file has no language \"" + qqwry::Printable(language) + "\"; its languages are" +
                 LanguageList(meta);
        return false;
    }
    m_language = language;
    auto resolve = [&](const std::vector<std::string> &names, std::vector<std::pair<std::string, size_t>> *out) {
        out->clear();
        for (const std::string &name : names) {
            auto field = std::find(meta.fields.begin(), meta.fields.end(), name);
            if (field == meta.fields.end()) {
                *error = "the file has no field \"" + qqwry::Printable(name) + "\"; its fields are" +
                         NameList(meta.fields);
                return false;
            }
            // A language starting at 3 and a field at index 1 give position 4, which is within the
            // reach that Open worked out from the same metadata.
            const size_t position = static_cast<size_t>(found->second) + static_cast<size_t>(field - meta.fields.begin());
            out->emplace_back(name, position);
        }
        return true;
    };
    return resolve(rule.country, &m_country) && resolve(rule.location, &m_location);
}

namespace {

// The names are views into chosen and the values views of the record's bytes, so the pieces last
// only as long as both. record is indexed unchecked and has to come from the file whose metadata
// Prepare was given.
void Keep(const std::vector<std::pair<std::string, size_t>> &chosen, const std::vector<std::string_view> &record,
          Pieces *pieces)
{
    pieces->clear();
    for (const auto &field : chosen) {
        const std::string_view value = record[field.second];
        // The comparison is with the last kept value, so an empty field between equal ones changes
        // nothing: Japan, empty, Japan, Osaka becomes Japan, Osaka.
        if (value.empty() || (!pieces->empty() && pieces->back().second == value)) {
            continue;
        }
        pieces->emplace_back(field.first, value);
    }
}

}  // namespace

void TextMaker::CountryPieces(const std::vector<std::string_view> &record, Pieces *pieces) const
{
    Keep(m_country, record, pieces);
    // China, Beijing, Beijing is cut by Keep to China, Beijing and here to Beijing. China alone
    // stays, or the text would be empty.
    if (pieces->size() > 1) {
        auto isChina = [](const std::pair<std::string_view, std::string_view> &p) {
            return p.first == "country_name" && p.second == "\xE4\xB8\xAD\xE5\x9B\xBD";  // 中国
        };
        auto china = std::find_if(pieces->begin(), pieces->end(), isChina);
        if (china != pieces->end() && china + 1 != pieces->end()) {
            pieces->erase(china);
        }
    }
}

void TextMaker::LocationPieces(const std::vector<std::string_view> &record, Pieces *pieces) const
{
    Keep(m_location, record, pieces);
}

std::string NameList(const std::vector<std::string> &names)
{
    std::string text;
    // Starts as a space so that a message can put the list straight after "are"; an empty list
    // gives an empty text.
    const char *separator = " ";
    for (const std::string &name : names) {
        text += separator + qqwry::Printable(name);
        separator = ", ";
    }
    return text;
}

std::string LanguageList(const Metadata &meta)
{
    std::vector<std::string> names;
    for (const auto &l : meta.languages) {
        names.push_back(l.first);
    }
    return NameList(names);
}

std::string Join(const Pieces &pieces, const char *separator)
{
    std::string text;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Separators go between pieces only: with "/", a and b give a/b.
        if (i > 0) {
            text += separator;
        }
        text += pieces[i].second;
    }
    return text;
}

}  // namespace ipipdb
