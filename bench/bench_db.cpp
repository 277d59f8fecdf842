#include "bench_db.h"

#include <math.h>

#include <algorithm>
#include <random>
#include <utility>

#include "extension.h"

namespace bench {
namespace {

// Draws are taken by hand from the engine's raw output so that the same
// seed gives the same database with any standard library.
class Rng {
public:
    explicit Rng(uint32_t ulSeed) : m_engine(ulSeed) {}

    uint32_t Next() { return static_cast<uint32_t>(m_engine()); }
    // In [0, n).
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : Next() % n; }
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

// A Chinese character from the GB2312 range that every GBK converter knows.
void AppendCommonChar(Rng &rng, std::string &s)
{
    s.push_back(static_cast<char>(0xB0 + rng.Below(0xD7 - 0xB0)));
    s.push_back(static_cast<char>(0xA1 + rng.Below(0xFF - 0xA1)));
}

// A character that only GBK has: rare in real files, but present.
void AppendGbkOnlyChar(Rng &rng, std::string &s)
{
    s.push_back(static_cast<char>(0x81 + rng.Below(0xA1 - 0x81)));
    s.push_back(static_cast<char>(0x40 + rng.Below(0x7F - 0x40)));
}

std::string ChineseText(Rng &rng, uint32_t nMinChars, uint32_t nMaxChars)
{
    std::string s;
    uint32_t n = nMinChars + rng.Below(nMaxChars - nMinChars + 1);
    for (uint32_t i = 0; i < n; ++i) {
        if (rng.Below(400) == 0) {
            AppendGbkOnlyChar(rng, s);
        } else {
            AppendCommonChar(rng, s);
        }
    }
    return s;
}

std::string AsciiText(Rng &rng, uint32_t nMin, uint32_t nMax)
{
    std::string s;
    uint32_t n = nMin + rng.Below(nMax - nMin + 1);
    for (uint32_t i = 0; i < n; ++i) {
        s.push_back(static_cast<char>('A' + rng.Below(26)));
    }
    return s;
}

}  // namespace

std::vector<qqwry::Record> GenerateRecords(const Shape &shape)
{
    Rng rng(shape.ulSeed);

    // Countries: mostly two to six Chinese characters, a few Latin names.
    std::vector<std::string> countries;
    for (size_t i = 0; i < shape.nCountries; ++i) {
        countries.push_back(rng.Below(20) == 0 ? AsciiText(rng, 4, 10) : ChineseText(rng, 2, 6));
    }

    // Operators that many locations name after the place.
    std::vector<std::string> operators;
    for (int i = 0; i < 12; ++i) {
        operators.push_back(ChineseText(rng, 2, 3));
    }

    // Locations, each in one country. The first one is the filler text that
    // real files put under every country.
    struct Location {
        std::string text;
        uint32_t ulCountry;
    };
    std::vector<Location> locations;
    locations.push_back(Location{" CZ88.NET", 0});
    for (size_t i = 1; i < shape.nLocations; ++i) {
        std::string text = ChineseText(rng, 2, 7);
        if (rng.Below(5) < 2) {
            text += ' ';
            text += operators[rng.Below(static_cast<uint32_t>(operators.size()))];
        }
        uint32_t ulCountry = rng.Skewed(static_cast<uint32_t>(shape.nCountries), 4.0);
        locations.push_back(Location{text, ulCountry});
    }

    // Start addresses: distinct, sorted, the first at 0.0.0.0 so that the
    // ranges cover the whole address space.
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
            const Location &loc =
                locations[1 + rng.Skewed(static_cast<uint32_t>(shape.nLocations - 1), 2.0)];
            r.country = countries[loc.ulCountry];
            r.location = loc.text;
        }
    }
    return records;
}

MemoryReader::MemoryReader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes))
{
    m_indexStart = Value4(0);
    m_indexEnd = Value4(4);
}

uint32_t MemoryReader::Value3(uint32_t ulOffset) const
{
    return static_cast<uint32_t>(Byte(ulOffset)) | static_cast<uint32_t>(Byte(ulOffset + 1)) << 8 |
           static_cast<uint32_t>(Byte(ulOffset + 2)) << 16;
}

uint32_t MemoryReader::Value4(uint32_t ulOffset) const
{
    return Value3(ulOffset) | static_cast<uint32_t>(Byte(ulOffset + 3)) << 24;
}

uint32_t MemoryReader::String(std::string &str, uint32_t ulOffset) const
{
    str.clear();
    uint32_t ulCount = 1;
    // Only the end of the file ends a text early; a 0xFF inside it is a byte
    // of the text like any other.
    while (ulOffset + ulCount - 1 < m_bytes.size() && m_bytes[ulOffset + ulCount - 1] != 0) {
        str.push_back(static_cast<char>(m_bytes[ulOffset + ulCount - 1]));
        ++ulCount;
    }
    return ulCount;
}

uint32_t MemoryReader::SearchIp(uint32_t ipValue) const
{
    const uint32_t ulStep = 2 * INDEX_LENGTH;
    uint32_t indexLeft = m_indexStart;
    uint32_t indexRight = m_indexEnd + INDEX_LENGTH;
    uint32_t indexMid = indexLeft + ((indexRight - indexLeft) / ulStep) * INDEX_LENGTH;
    do {
        if (ipValue < Value4(indexMid)) {
            indexRight = indexMid;
        } else {
            indexLeft = indexMid;
        }
        indexMid = indexLeft + ((indexRight - indexLeft) / ulStep) * INDEX_LENGTH;
    } while (indexLeft < indexMid);
    return indexMid;
}

void MemoryReader::GetAddressByOffset(uint32_t ulOffset, std::string &strCountry,
                                      std::string &strLocation) const
{
    uint32_t ulLocationOffset;
    int nVal = Byte(ulOffset + IP_LENGTH);
    if (nVal == REDIRECT_MODE_1) {
        uint32_t ulRedirect = Value3(ulOffset + IP_LENGTH + 1);
        if (Byte(ulRedirect) == REDIRECT_MODE_2) {
            String(strCountry, Value3(ulRedirect + 1));
            ulLocationOffset = ulRedirect + 1 + OFFSET_LENGTH;
        } else {
            ulLocationOffset = ulRedirect + String(strCountry, ulRedirect);
        }
    } else if (nVal == REDIRECT_MODE_2) {
        String(strCountry, Value3(ulOffset + IP_LENGTH + 1));
        ulLocationOffset = ulOffset + IP_LENGTH + 1 + OFFSET_LENGTH;
    } else {
        ulLocationOffset = ulOffset + IP_LENGTH + String(strCountry, ulOffset + IP_LENGTH);
    }
    int nMode = Byte(ulLocationOffset);
    if (nMode == REDIRECT_MODE_1 || nMode == REDIRECT_MODE_2) {
        ulLocationOffset = Value3(ulLocationOffset + 1);
    }
    String(strLocation, ulLocationOffset);
}

void MemoryReader::GetAddressByIp(uint32_t ipValue, std::string &strCountry, std::string &strLocation) const
{
    GetAddressByOffset(Value3(SearchIp(ipValue) + IP_LENGTH), strCountry, strLocation);
}

uint32_t MemoryReader::Export(FILE *fpOut) const
{
    // The address text form is the reader's own; only where the bytes come
    // from differs.
    static const CIpFinder s_textForm;
    uint32_t indexEnd = m_indexEnd + INDEX_LENGTH;
    if (indexEnd > m_bytes.size()) {
        indexEnd = static_cast<uint32_t>(m_bytes.size());
    }
    char szStartIp[255];
    char szEndIp[255];
    std::string strCountry;
    std::string strLocation;
    uint32_t ulCount = 0;
    for (uint32_t i = m_indexStart; i < indexEnd; i += INDEX_LENGTH) {
        uint32_t ulRecordOffset = Value3(i + IP_LENGTH);
        s_textForm.IpValue2IpString(Value4(i), szStartIp, sizeof(szStartIp));
        s_textForm.IpValue2IpString(Value4(ulRecordOffset), szEndIp, sizeof(szEndIp));
        GetAddressByOffset(ulRecordOffset, strCountry, strLocation);

        fputs(szStartIp, fpOut);
        fputc('\t', fpOut);
        fputs(szEndIp, fpOut);
        fputc('\t', fpOut);
        fwrite(strCountry.data(), 1, strCountry.size(), fpOut);
        fputc('\t', fpOut);
        fwrite(strLocation.data(), 1, strLocation.size(), fpOut);
        fputc('\n', fpOut);
        ++ulCount;
        if (indexEnd - i <= static_cast<uint32_t>(INDEX_LENGTH)) {
            break;
        }
    }
    return ulCount;
}

}  // namespace bench
