#ifndef KVO_TESTS_SUPPORT_IPIP_WRITER_H
#define KVO_TESTS_SUPPORT_IPIP_WRITER_H

// Writes small IPIP.net databases (.ipdb) for the importer's tests and fuzz
// seeds, from the format's facts alone: a big-endian metadata length, the
// metadata's JSON, 8-byte nodes of two big-endian child numbers, then records
// of a big-endian 16-bit length and their tab-separated UTF-8 fields. IPv4
// lies under ::ffff:0:0/96. Its nodes and records stay open to editing, so
// that a test can lay out a damaged or hostile tree.

#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kvo_test {

class IpipWriter {
public:
    // A child: another node, a record of the writer's, the leaf that means
    // no data, or a number written as it is.
    struct Child {
        enum Kind { NODE, RECORD, NO_DATA, RAW } kind = NO_DATA;
        uint64_t value = 0;
    };
    using Node = std::array<Child, 2>;

    static std::vector<std::string> DefaultFields()
    {
        return {"country_name", "region_name", "city_name",  "district_name",
                "owner_domain", "isp_domain",  "country_code", "continent_code"};
    }

    uint64_t build = 1789565555;
    uint64_t ipVersion = 3;
    std::vector<std::pair<std::string, uint64_t>> languages{{"CN", 0}};
    std::vector<std::string> fields = DefaultFields();
    bool writeV4node = true;
    // When set, written as the metadata instead of the JSON of the above.
    std::string metadata;

    std::vector<Node> nodes;

    // The nodes of ::ffff:0:0/96, the last of them IPv4's root.
    IpipWriter()
    {
        nodes.emplace_back();
        for (int bit = 0; bit < 96; ++bit) {
            nodes.emplace_back();
            nodes[nodes.size() - 2][bit < 80 ? 0 : 1] = Child{Child::NODE, nodes.size() - 1};
        }
    }

    size_t V4Root() const { return 96; }

    // A record of tab-separated fields; returns its number.
    size_t Record(const std::vector<std::string> &values)
    {
        std::string text;
        for (size_t i = 0; i < values.size(); ++i) {
            text += (i > 0 ? "\t" : "") + values[i];
        }
        return RawRecord(text);
    }
    // A record of these bytes, its length field as given (the bytes' own
    // length when none is).
    size_t RawRecord(const std::string &bytes, int length = -1)
    {
        m_records.push_back({bytes, length < 0 ? bytes.size() : static_cast<size_t>(length)});
        return m_records.size() - 1;
    }

    // Gives the addresses of "a.b.c.d/len" the record.
    void Add(const std::string &cidr, size_t record) { Set(cidr, Child{Child::RECORD, record}); }
    void Set(const std::string &cidr, Child leaf)
    {
        unsigned a, b, c, d, len;
        if (std::sscanf(cidr.c_str(), "%u.%u.%u.%u/%u", &a, &b, &c, &d, &len) != 5 || len > 32) {
            throw std::invalid_argument("not a.b.c.d/len: " + cidr);
        }
        const uint32_t ip = (a << 24) | (b << 16) | (c << 8) | d;
        // The edge into IPv4's root, for the whole space; an edge is named
        // by its node and bit, since adding a node moves them all.
        size_t node = V4Root() - 1;
        unsigned side = 1;
        for (unsigned bit = 0; bit < len; ++bit) {
            if (nodes[node][side].kind != Child::NODE) {
                nodes.emplace_back();
                nodes[node][side] = Child{Child::NODE, nodes.size() - 1};
            }
            node = nodes[node][side].value;
            side = (ip >> (31 - bit)) & 1;
        }
        nodes[node][side] = leaf;
    }

    // IPv4 as 32 levels of one node each, both children of a node the one
    // below it: 2^32 paths through 33 nodes. The last node's children are
    // the records a and b.
    void ShareEveryPath(size_t a, size_t b)
    {
        for (size_t level = 0; level < 32; ++level) {
            const size_t n = V4Root() + level;
            if (n == nodes.size()) {
                nodes.emplace_back();
            }
            const Child next{Child::NODE, n + 1};
            nodes[n] = {next, next};
        }
        nodes.back() = {Child{Child::RECORD, a}, Child{Child::RECORD, b}};
    }

    // Where node n lies in the file, and record r.
    uint64_t NodeOffset(size_t n) const { return BodyOffset() + 8 * n; }
    uint64_t RecordOffset(size_t r) const { return BodyOffset() + 8 * nodes.size() + RecordAt(r); }
    uint64_t BodyOffset() const { return 4 + Metadata().size(); }

    std::string Metadata() const
    {
        if (!metadata.empty()) {
            return metadata;
        }
        std::string json = "{\"build\":" + std::to_string(build) + ",\"ip_version\":" + std::to_string(ipVersion) +
                           ",\"languages\":{";
        for (size_t i = 0; i < languages.size(); ++i) {
            json += (i > 0 ? ",\"" : "\"") + languages[i].first + "\":" + std::to_string(languages[i].second);
        }
        json += "},\"node_count\":" + std::to_string(nodes.size()) + ",\"total_size\":" + std::to_string(BodySize());
        json += ",\"fields\":[";
        for (size_t i = 0; i < fields.size(); ++i) {
            json += (i > 0 ? ",\"" : "\"") + fields[i] + "\"";
        }
        json += "]";
        if (writeV4node) {
            json += ",\"v4node\":" + std::to_string(V4node());
        }
        return json + "}";
    }

    std::vector<uint8_t> Bytes() const
    {
        const std::string meta = Metadata();
        std::vector<uint8_t> out;
        Be(&out, meta.size(), 4);
        out.insert(out.end(), meta.begin(), meta.end());
        for (const Node &node : nodes) {
            for (const Child &child : node) {
                Be(&out, Number(child), 4);
            }
        }
        // Data offset 0 would be the leaf that means no data: two bytes of
        // an empty record stand there.
        Be(&out, 0, 2);
        for (const auto &record : m_records) {
            Be(&out, record.second, 2);
            out.insert(out.end(), record.first.begin(), record.first.end());
        }
        return out;
    }

private:
    static void Be(std::vector<uint8_t> *out, uint64_t value, int width)
    {
        for (int i = width - 1; i >= 0; --i) {
            out->push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }

    // What the path of ::ffff:0:0/96 leads to: IPv4's root, or the leaf
    // that a file whose IPv4 is one range has there.
    uint64_t V4node() const
    {
        Child at{Child::NODE, 0};
        for (int bit = 0; bit < 96 && at.kind == Child::NODE; ++bit) {
            at = nodes[at.value][bit < 80 ? 0 : 1];
        }
        return Number(at);
    }

    uint64_t RecordAt(size_t r) const
    {
        uint64_t at = 2;
        for (size_t i = 0; i < r; ++i) {
            at += 2 + m_records[i].first.size();
        }
        return at;
    }

    uint64_t BodySize() const { return 8 * nodes.size() + RecordAt(m_records.size()); }

    uint64_t Number(const Child &child) const
    {
        switch (child.kind) {
        case Child::NODE: return child.value;
        case Child::RECORD: return nodes.size() + RecordAt(child.value);
        case Child::NO_DATA: return nodes.size();
        case Child::RAW: return child.value;
        }
        return 0;
    }

    std::vector<std::pair<std::string, size_t>> m_records;  // bytes, length field
};

}  // namespace kvo_test

#endif
