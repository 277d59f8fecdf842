#ifndef KVO_TOOLS_IPIPDB_IPIPDB_H
#define KVO_TOOLS_IPIPDB_IPIPDB_H

// The IPIP.net database format (.ipdb), read apart from any I/O: the file's
// bytes are the caller's. It is how the maintained qqwry data is published
// today; `ipdb import` turns it into a qqwry.dat. Every integer of the
// format is big-endian; every failure names what is wrong and where, as a
// byte offset of the file or a node number.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ipipdb {

// What the metadata at the head of the file says.
struct Metadata {
    uint64_t build = 0;      // Unix time of the build
    uint64_t ipVersion = 0;  // bit flags: IPV4, IPV6
    std::vector<std::pair<std::string, uint64_t>> languages;  // name, index of its first field
    std::vector<std::string> fields;                          // the same for every language
    uint64_t nodeCount = 0;
    uint64_t totalSize = 0;  // of the body
    bool hasV4node = false;
    uint64_t v4node = 0;
};

const uint64_t IPV4 = 1;
const uint64_t IPV6 = 2;

// The file's bytes, checked as a whole and then read on demand.
class Database {
public:
    // Reads the metadata and checks it against the file: a JSON object with
    // every key the format needs, sizes that match the file, an IPv4 part.
    // The bytes must outlive the object.
    bool Open(const uint8_t *bytes, uint64_t size, std::string *error);

    const Metadata &metadata() const { return m_meta; }

    // The node where IPv4 starts (::ffff:0:0/96), or a leaf when the whole
    // of IPv4 is one; checked against v4node when the file gives it.
    bool Ipv4Root(uint64_t *node, std::string *error) const;

    // The child of a node (< node_count) for a bit.
    uint64_t Child(uint64_t node, unsigned bit) const;

    // The fields of the record a leaf (> node_count) reaches, all languages',
    // as views of the file's bytes. False with *error naming the record's
    // byte offset when the leaf points past the body, the length runs past
    // its end, the text is not UTF-8 or holds a NUL byte, or it has fewer
    // fields than the languages and fields ask for.
    bool Record(uint64_t leaf, std::vector<std::string_view> *fields, std::string *error) const;

    // Where the body starts in the file, for messages.
    uint64_t BodyOffset() const { return m_body; }

private:
    const uint8_t *m_bytes = nullptr;
    uint64_t m_size = 0;
    uint64_t m_body = 0;
    uint64_t m_fieldsNeeded = 0;  // of every record: the languages' widest reach
    Metadata m_meta;
};

// A run of addresses that the walk gives one class. It ends where the next
// begins (the last at 255.255.255.255): a million and a half of them, 8
// bytes each rather than 12, keep a large file's walk within its memory.
struct Range {
    uint32_t start;
    uint32_t id;
};

// The last address of ranges[i].
inline uint32_t RangeEnd(const std::vector<Range> &ranges, size_t i)
{
    return i + 1 < ranges.size() ? ranges[i + 1].start - 1 : 0xFFFFFFFFu;
}

// Gives a leaf (>= node_count) its class: equal classes are joined into one
// range. False with *error set stops the walk.
using Classify = std::function<bool(uint64_t leaf, uint32_t *id, std::string *error)>;

// Walks the IPv4 part in address order, joining neighbours of one class.
// The walk is bounded whatever the tree's shape: a path runs 32 bits at
// most, every node is summed up once (a subtree whose every leaf is of one
// class is one range however many paths lead through it), and the walk stops
// with an error once it has more than maxRanges ranges. done, when given,
// is told how many addresses are walked so far.
bool WalkIpv4(const Database &db, const Classify &classify, uint64_t maxRanges, std::vector<Range> *ranges,
              std::string *error, const std::function<void(uint64_t)> &done = nullptr);

// How a record's fields become the two texts of a qqwry.dat record.
struct TextRule {
    std::vector<std::string> country{"country_name", "region_name", "city_name", "district_name"};
    std::vector<std::string> location{"isp_domain", "owner_domain"};
};

// The pieces of one text: the fields kept, in order, each with its name.
using Pieces = std::vector<std::pair<std::string_view, std::string_view>>;

// The rule's fields, resolved to positions in a record of one language.
class TextMaker {
public:
    // False with *error set (naming the file's languages or fields) when the
    // language or a field is not the file's. An empty language means the
    // file's only one.
    bool Prepare(const Metadata &meta, const std::string &language, const TextRule &rule, std::string *error);

    // The kept fields of each text: empty fields are left out, and so is a
    // field equal to the last one kept; country_name 中国 is left out of
    // the country when another kept field follows it.
    void CountryPieces(const std::vector<std::string_view> &record, Pieces *pieces) const;
    void LocationPieces(const std::vector<std::string_view> &record, Pieces *pieces) const;

    const std::string &Language() const { return m_language; }

private:
    std::string m_language;
    std::vector<std::pair<std::string, size_t>> m_country;   // name, position in a record
    std::vector<std::pair<std::string, size_t>> m_location;
};

// The country text joins its pieces with nothing between, the location
// text with "/".
const char COUNTRY_SEPARATOR[] = "";
const char LOCATION_SEPARATOR[] = "/";

std::string Join(const Pieces &pieces, const char *separator);

// The file's languages or fields for a message: " CN, EN", each printable.
std::string NameList(const std::vector<std::string> &names);
std::string LanguageList(const Metadata &meta);

}  // namespace ipipdb

#endif
