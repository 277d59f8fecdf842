#ifndef KVO_TESTS_SUPPORT_DAMAGED_FILES_H
#define KVO_TESTS_SUPPORT_DAMAGED_FILES_H

// The damaged databases that every reader of a database must report: files
// made from a sound one by the accidents that befall real files (a copy cut
// short, the wrong file, bytes overwritten). Each says what the load check
// must name, or that only the walk over the records can see it.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace kvo_test {

struct DamagedFile {
    std::string name;
    std::vector<uint8_t> bytes;  // the file's contents
    bool directory = false;      // a directory stands at the path instead
    // The load check's fault text; empty when the header is sound and only a
    // walk over the records finds the damage.
    std::string loadFault;
    // For the other rows, what the walk must say of the damaged record.
    std::string walkProblem;
    // For a sound header, what the extension's check before it answers from
    // a file names (its first and last records); empty when it passes.
    std::string answerFault = std::string();
};

inline std::string HexOf(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

inline uint32_t LeAt(const std::vector<uint8_t> &bytes, size_t at, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | bytes.at(at + static_cast<size_t>(i));
    }
    return value;
}

inline void PutLe(std::vector<uint8_t> *bytes, size_t at, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i) {
        bytes->at(at + static_cast<size_t>(i)) = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Bytes that a fixed seed makes, the same on every platform.
inline std::vector<uint8_t> RandomBytes(uint32_t seed, size_t count)
{
    std::mt19937 engine(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t &b : bytes) {
        b = static_cast<uint8_t>(engine() >> 24);
    }
    return bytes;
}

// The table, made from a sound database of a dozen records or more whose
// index follows its data and ends the file.
inline std::vector<DamagedFile> DamagedFiles(const std::vector<uint8_t> &good)
{
    const uint32_t first = LeAt(good, 0, 4);
    const size_t size = good.size();
    const std::string sizeOf = " bytes)";
    auto cut = [&](size_t length) { return std::vector<uint8_t>(good.begin(), good.begin() + length); };
    auto outside = [&](size_t length) { return "its index lies outside the file (" + std::to_string(length) + sizeOf; };
    auto overwrite = [&](size_t at, const std::vector<uint8_t> &with) {
        std::vector<uint8_t> bytes = good;
        for (size_t i = 0; i < with.size(); ++i) {
            bytes.at(at + i) = with[i];
        }
        return bytes;
    };

    std::vector<DamagedFile> files;
    files.push_back({"empty", {}, false, "it is 0 bytes long, shorter than its 8-byte header", ""});
    files.push_back({"cut in the header", cut(6), false, "it is 6 bytes long, shorter than its 8-byte header", ""});
    files.push_back({"cut in the data", cut(first / 2), false, outside(first / 2), ""});
    files.push_back({"cut in the index", cut(first + 7 * 10 + 3), false, outside(first + 7 * 10 + 3), ""});
    files.push_back({"last byte missing", cut(size - 1), false, outside(size - 1), ""});
    const std::string text = "# addresses\n10.0.0.0\t10.255.255.255\tlocal\tnetwork\n";
    files.push_back({"text", std::vector<uint8_t>(text.begin(), text.end()), false, outside(text.size()), ""});
    files.push_back({"directory", {}, true, "it is a directory, not a file", ""});
    files.push_back({"random bytes in the header", overwrite(0, RandomBytes(1, 8)), false, outside(size), ""});

    // Five index records in the middle of the index.
    const size_t indexRun = first + 7 * 4;
    files.push_back({"random bytes in the index", overwrite(indexRun, RandomBytes(2, 7 * 5)), false, "",
                     "record 5 (index offset"});
    // The data of the record that the sixth index record names.
    const uint32_t data = LeAt(good, first + 7 * 5 + 4, 3);
    files.push_back({"random bytes in the data", overwrite(data + 4, RandomBytes(3, 16)), false, "", "record "});
    // The third record's end address just below its start.
    std::vector<uint8_t> endBelow = good;
    const uint32_t start = LeAt(good, first + 7 * 2, 4);
    PutLe(&endBelow, LeAt(good, first + 7 * 2 + 4, 3), start - 1, 4);
    files.push_back({"end below its start", endBelow, false, "", "record 3 (index offset"});

    // Made at its full size before its bytes came, as a download that sets
    // the size first leaves it: a sound header, zeros after it. Every data
    // offset is 0, inside the header.
    std::vector<uint8_t> zeros(size, 0);
    std::copy(good.begin(), good.begin() + 8, zeros.begin());
    const std::string area = " lies outside the data area (0x8 to " + HexOf(first - 1) + ")";
    files.push_back({"zeros after the header", zeros, false, "",
                     "record 1 (index offset " + HexOf(first) + "): data offset 0x0" + area,
                     "its index records point into its header, as in a file whose records are not written yet"});
    // The last record's data offset at the index's start, where no data
    // record can be.
    const uint32_t last = LeAt(good, 4, 4);
    const std::string lastPlace =
        "record " + std::to_string((last - first) / 7 + 1) + " (index offset " + HexOf(last) + "): ";
    std::vector<uint8_t> intoIndex = good;
    PutLe(&intoIndex, last + 4, first, 3);
    files.push_back({"last data offset at the index", intoIndex, false, "",
                     lastPlace + "data offset " + HexOf(first) + area, lastPlace + "data offset " + HexOf(first) + area});
    return files;
}

}  // namespace kvo_test

#endif
