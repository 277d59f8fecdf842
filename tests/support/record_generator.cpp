#include "record_generator.h"

#include <math.h>

#include <algorithm>
#include <random>
#include <string>

namespace kvo_test {
namespace {

// Draws are taken by hand from the engine's raw output, whose sequence the
// standard fixes, rather than through the library's distributions.
class Rng {
public:
    explicit Rng(uint32_t ulSeed) : m_engine(ulSeed) {}

    uint32_t Next() { return static_cast<uint32_t>(m_engine()); }
    // In [0, n).
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : Next() % n; }
    // In [lo, hi].
    uint32_t Between(uint32_t lo, uint32_t hi) { return lo + Below(hi - lo + 1); }
    // In [0, 1).
    double Unit() { return Next() / 4294967296.0; }
    // In [0, n), most draws near 0: a few values take most of the draws.
    uint32_t Skewed(uint32_t n, double dPower)
    {
        uint32_t v = static_cast<uint32_t>(n * pow(Unit(), dPower));
        return v < n ? v : n - 1;
    }

private:
    std::mt19937 m_engine;
};

// A two-byte character, its lead byte drawn first: the order of a call's
// arguments is unspecified, the order of statements is not.
void AppendPair(std::string &s, uint32_t lead, Rng &rng, uint32_t trailLo, uint32_t trailHi)
{
    s.push_back(static_cast<char>(lead));
    s.push_back(static_cast<char>(rng.Between(trailLo, trailHi)));
}

// As AppendPair, for a trail byte that is never 0x7F, which GBK does not
// use as one.
void AppendGbkPair(std::string &s, uint32_t lead, Rng &rng, uint32_t trailLo, uint32_t trailHi)
{
    uint32_t trail = rng.Between(trailLo, trailHi - 1);
    s.push_back(static_cast<char>(lead));
    s.push_back(static_cast<char>(trail >= 0x7F ? trail + 1 : trail));
}

class TextMaker {
public:
    TextMaker(Rng &rng, bool bVaried) : m_rng(rng), m_bVaried(bVaried) {}

    std::string Chinese(uint32_t nMinChars, uint32_t nMaxChars)
    {
        std::string s;
        uint32_t n = m_rng.Between(nMinChars, nMaxChars);
        for (uint32_t i = 0; i < n; ++i) {
            if (m_bVaried) {
                AppendAnyCharacter(s);
            } else if (m_rng.Below(400) == 0) {
                // Only GBK has it: rare in real files, but present.
                AppendPair(s, m_rng.Between(0x81, 0xA0), m_rng, 0x40, 0x7E);
            } else {
                // A GB2312 character that every GBK converter knows.
                AppendPair(s, m_rng.Between(0xB0, 0xD6), m_rng, 0xA1, 0xFE);
            }
        }
        return s;
    }

    std::string Ascii(uint32_t nMin, uint32_t nMax)
    {
        std::string s;
        uint32_t n = m_rng.Between(nMin, nMax);
        for (uint32_t i = 0; i < n; ++i) {
            s.push_back(static_cast<char>('A' + m_rng.Below(26)));
        }
        return s;
    }

    // A country or location text as a record holds it; with bVaried, now
    // and then one of the rare forms.
    std::string Rare(std::string text)
    {
        if (!m_bVaried) {
            return text;
        }
        uint32_t r = m_rng.Below(100);
        if (r < 4) {
            return std::string();
        }
        if (r < 5) {
            // Stored elsewhere and redirected to, since in place it would
            // read as a redirect; converts to the same control character on
            // both builds.
            return static_cast<char>(m_rng.Between(1, 2)) + text;
        }
        if (r < 7) {
            // Longer than a 256-byte buffer in UTF-8, far below 1023 bytes.
            return text + Chinese(90, 200);
        }
        return text;
    }

private:
    // ASCII, a GB2312 character of either level, or one that only GBK has,
    // from either of its extra areas.
    void AppendAnyCharacter(std::string &s)
    {
        static const char kAscii[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -_.,()/&+:'";
        uint32_t nKind = m_rng.Below(100);
        if (nKind < 25) {
            s.push_back(kAscii[m_rng.Below(sizeof(kAscii) - 1)]);
        } else if (nKind < 75) {
            // D7FA-D7FE are unassigned.
            uint32_t lead = m_rng.Between(0xB0, 0xF7);
            AppendPair(s, lead, m_rng, 0xA1, lead == 0xD7 ? 0xF9 : 0xFE);
        } else if (nKind < 88) {
            // GBK/3: lead 81-A0, trail 40-FE.
            AppendGbkPair(s, m_rng.Between(0x81, 0xA0), m_rng, 0x40, 0xFE);
        } else {
            // GBK/4: lead AA-FD, trail 40-A0. Row FE is left out: code page
            // 936 maps most of it to private-use characters, which the C
            // library's GBK does not know, so there the Linux build stops
            // where the Windows build goes on, as each is meant to.
            AppendGbkPair(s, m_rng.Between(0xAA, 0xFD), m_rng, 0x40, 0xA0);
        }
    }

    Rng &m_rng;
    bool m_bVaried;
};

struct Location {
    std::string text;
    uint32_t ulCountry;
};

// Distinct start addresses in order, the first at 0.0.0.0 so that the ranges
// cover the whole address space.
std::vector<uint32_t> Starts(Rng &rng, const Shape &shape)
{
    std::vector<uint32_t> starts;
    starts.reserve(shape.nRecords + shape.nRecords / 8);
    while (starts.size() < shape.nRecords) {
        size_t nMissing = shape.nRecords - starts.size();
        for (size_t i = 0; i < nMissing + nMissing / 8 + 1; ++i) {
            starts.push_back(rng.Next());
        }
        starts.push_back(0);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        if (starts.size() > shape.nRecords) {
            starts.resize(shape.nRecords);
        }
    }
    if (shape.bVaried) {
        // Ranges of one address: the next range starts right after.
        for (size_t i = 0; i + 2 < starts.size(); ++i) {
            if (rng.Below(100) == 0 && starts[i + 1] - starts[i] > 1) {
                starts[i + 1] = starts[i] + 1;
            }
        }
    }
    return starts;
}

}  // namespace

std::vector<qqwry::Record> GenerateRecords(const Shape &shape)
{
    Rng rng(shape.ulSeed);
    TextMaker maker(rng, shape.bVaried);

    // Countries: mostly two to six Chinese characters, a few Latin names.
    std::vector<std::string> countries;
    for (size_t i = 0; i < shape.nCountries; ++i) {
        countries.push_back(maker.Rare(rng.Below(20) == 0 ? maker.Ascii(4, 10) : maker.Chinese(2, 6)));
    }

    // Operators that many locations name after the place.
    std::vector<std::string> operators;
    for (int i = 0; i < 12; ++i) {
        operators.push_back(maker.Chinese(2, 3));
    }

    // Locations, each in one country. The first one is the filler text that
    // real files put under every country.
    std::vector<Location> locations;
    locations.push_back(Location{" CZ88.NET", 0});
    for (size_t i = 1; i < shape.nLocations; ++i) {
        std::string text = maker.Chinese(2, 7);
        if (rng.Below(5) < 2) {
            text += ' ';
            text += operators[rng.Below(static_cast<uint32_t>(operators.size()))];
        }
        uint32_t ulCountry = rng.Skewed(static_cast<uint32_t>(shape.nCountries), 4.0);
        locations.push_back(Location{maker.Rare(text), ulCountry});
    }

    const std::vector<uint32_t> starts = Starts(rng, shape);
    std::vector<qqwry::Record> records(shape.nRecords);
    for (size_t i = 0; i < shape.nRecords; ++i) {
        qqwry::Record &r = records[i];
        r.start = starts[i];
        uint32_t ulNext = i + 1 < shape.nRecords ? starts[i + 1] : 0;
        r.end = ulNext - 1;  // the last record ends at 255.255.255.255
        if (ulNext - r.start > 2 && rng.Below(20) == 0) {
            r.end = r.start + (ulNext - r.start) / 2;  // a gap before the next range
        }

        if (i > 0 && rng.Below(100) < 35) {
            r.country = records[i - 1].country;
            r.location = records[i - 1].location;
        } else if (rng.Below(100) < 8) {
            r.country = countries[rng.Skewed(static_cast<uint32_t>(shape.nCountries), 4.0)];
            r.location = locations[0].text;
        } else {
            const Location &loc = locations[1 + rng.Skewed(static_cast<uint32_t>(shape.nLocations - 1), 2.0)];
            r.country = countries[loc.ulCountry];
            r.location = loc.text;
        }
    }
    return records;
}

std::vector<uint32_t> LookupAddresses(const std::vector<qqwry::Record> &records, uint32_t ulSeed)
{
    Rng rng(ulSeed);
    const size_t nEdge = 100;
    const uint32_t nBetween = 2000;
    std::vector<uint32_t> addresses;
    for (size_t i = 0; i < records.size(); ++i) {
        bool bEdge = i < nEdge || i + nEdge >= records.size();
        if (bEdge || rng.Below(static_cast<uint32_t>(records.size())) < nBetween) {
            addresses.push_back(records[i].start);
            addresses.push_back(records[i].end);
        }
    }
    for (uint32_t i = 0; i < 2000; ++i) {
        addresses.push_back(rng.Next());
    }
    return addresses;
}

}  // namespace kvo_test
