// The IPIP.net reader behind `ipdb import`, on any bytes: opening, the walk
// of IPv4 and the text rule return on every input, within the walk's bounds.
// When the walk succeeds, its ranges cover IPv4 in order with no two
// neighbours of one class, and each of a handful of addresses, looked up
// the plain way (one bit at a time from the root, as the format describes),
// lies in a range of the class of the leaf it reaches.

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "fuzz_support.h"
#include "ipipdb.h"

namespace {

// Small, so that a hostile tree costs each run little; the tool's bound is
// the same walk with a larger number.
const uint64_t MAX_RANGES = 4096;

// The leaf an address reaches from the root, or false where the path fails.
KVO_FUZZ_CHECKER bool LookUp(const ipipdb::Database &db, uint64_t root, uint32_t ip, uint64_t *leaf)
{
    const uint64_t nodes = db.metadata().nodeCount;
    uint64_t at = root;
    for (unsigned bit = 0; bit < 32 && at < nodes; ++bit) {
        at = db.Child(at, (ip >> (31 - bit)) & 1);
    }
    *leaf = at;
    return at >= nodes;
}

KVO_FUZZ_CHECKER const ipipdb::Range *RangeOf(const std::vector<ipipdb::Range> &ranges, uint32_t ip)
{
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (ranges[i].start <= ip && ip <= ipipdb::RangeEnd(ranges, i)) {
            return &ranges[i];
        }
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ipipdb::Database db;
    std::string error;
    if (!db.Open(data, size, &error)) {
        KVO_FUZZ_EXPECT(!error.empty(), "a refusal says why");
        return 0;
    }
    ipipdb::TextMaker maker;
    const bool texts = maker.Prepare(db.metadata(), db.metadata().languages[0].first, ipipdb::TextRule(), &error);
    std::unordered_map<std::string, uint32_t> ids;
    std::vector<std::string_view> fields;
    ipipdb::Pieces pieces;
    auto classify = [&](uint64_t leaf, uint32_t *id, std::string *why) {
        std::string key = std::to_string(leaf);
        if (leaf != db.metadata().nodeCount) {
            if (!db.Record(leaf, &fields, why)) {
                return false;
            }
            if (texts) {
                maker.CountryPieces(fields, &pieces);
                key = ipipdb::Join(pieces, ipipdb::COUNTRY_SEPARATOR) + "\t";
                maker.LocationPieces(fields, &pieces);
                key += ipipdb::Join(pieces, ipipdb::LOCATION_SEPARATOR);
            }
        }
        *id = ids.emplace(key, static_cast<uint32_t>(ids.size())).first->second;
        return true;
    };
    std::vector<ipipdb::Range> ranges;
    uint64_t lastDone = 0;
    const bool walked = ipipdb::WalkIpv4(db, classify, MAX_RANGES, &ranges, &error, [&](uint64_t done) {
        KVO_FUZZ_EXPECT(done > lastDone && done <= (uint64_t(1) << 32), "progress only grows");
        lastDone = done;
    });
    if (!walked) {
        KVO_FUZZ_EXPECT(!error.empty(), "a failed walk says why");
        KVO_FUZZ_EXPECT(ranges.size() <= MAX_RANGES, "the walk stops at its bound");
        return 0;
    }
    KVO_FUZZ_EXPECT(!ranges.empty() && ranges.front().start == 0, "the ranges cover IPv4");
    for (size_t i = 1; i < ranges.size(); ++i) {
        KVO_FUZZ_EXPECT(ranges[i].start > ranges[i - 1].start, "the ranges follow each other");
        KVO_FUZZ_EXPECT(ranges[i].id != ranges[i - 1].id, "neighbours of one class are joined");
    }
    uint64_t root = 0;
    KVO_FUZZ_EXPECT(db.Ipv4Root(&root, &error), "the walk's root is found again");
    uint32_t ip = size * 2654435761u;
    for (int n = 0; n < 16; ++n, ip = ip * 1664525u + 1013904223u) {
        const uint32_t probe = n < 2 ? (n == 0 ? 0u : 0xFFFFFFFFu) : ip;
        uint64_t leaf = root;
        if (root >= db.metadata().nodeCount) {
            leaf = root;
        } else {
            KVO_FUZZ_EXPECT(LookUp(db, root, probe, &leaf), "every address reaches a leaf within 32 bits");
        }
        uint32_t id = 0;
        std::string why;
        KVO_FUZZ_EXPECT(classify(leaf, &id, &why), "a leaf the walk read reads again");
        const ipipdb::Range *range = RangeOf(ranges, probe);
        KVO_FUZZ_EXPECT(range != nullptr && range->id == id, "the address lies in a range of its leaf's class");
    }
    return 0;
}
