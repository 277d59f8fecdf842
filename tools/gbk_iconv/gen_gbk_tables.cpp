// gen_gbk_tables OUT.cpp: asks this machine's iconv what GBK is, and
// writes its answers as the tables of gbk_tables.h. Run by the build (on
// the build machine, with its own C library's converters), never by hand:
// the tables are not kept in the repository.
//
// Every single byte alone and every lead byte with every second byte is
// converted from GBK to UTF-8; every code point but the surrogates, as
// UTF-8, to GBK. An answer of a form the tables cannot hold stops the
// generator with a message, rather than a table that differs from iconv.

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gbk_tables.h"

namespace {

// Probes iconv one character at a time and turns its answers into C++ source. One Tables object
// passes through the whole run: Decode fills the GBK-to-code-point arrays, Encode the opposite
// direction, and Write prints both. Every query goes through Convert, whose Answer is either
// matched to a table value or described in a message for Fail. Fail ends the process with status
// 1, so Write is reached only after every answer has found a place in the tables.
[[noreturn]] void Fail(const std::string &message)
{
    std::fprintf(stderr, "gen_gbk_tables: %s\n", message.c_str());
    std::exit(1);
}

// The bytes 0x81 0x40 come out as "81 40". The unsigned loop variable keeps bytes from 0x80 up
// from being sign-extended, and four chars hold the space, two digits and terminator.
std::string Hex(const std::string &bytes)
{
    std::string text;
    for (unsigned char byte : bytes) {
        char two[4];
        std::snprintf(two, sizeof(two), "%s%02X", text.empty() ? "" : " ", byte);
        text += two;
    }
    return text;
}

// One conversion of the whole input with room to spare.
struct Answer {
    bool ok;
    int error;        // errno when not ok
    size_t result;    // iconv's return value when ok
    size_t consumed;  // input bytes taken
    std::string output;
};

Answer Convert(iconv_t cd, const std::string &input)
{
    // The call with null buffers puts the descriptor back in its initial state, so an earlier
    // query that stopped midway cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string in = input;
    char out[64];
    char *inPtr = &in[0];
    size_t inLeft = in.size();
    char *outPtr = out;
    size_t outLeft = sizeof(out);
    errno = 0;
    const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    Answer answer;
    answer.ok = result != static_cast<size_t>(-1);
    // errno is saved before the string assignment below, which may allocate and so change it.
    answer.error = answer.ok ? 0 : errno;
    answer.result = result;
    answer.consumed = input.size() - inLeft;
    answer.output.assign(out, static_cast<size_t>(outPtr - out));
    return answer;
}

// Surrogates are not refused here: Encode skips them, and OneBmpCharacter tests for them itself.
// The last branch expects at most 0x10FFFF. U+4E2D takes the three-byte branch and gives E4 B8 AD.
std::string Utf8(uint32_t cp)
{
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// The one code point of a UTF-8 text, which must be exactly one character
// of the Basic Multilingual Plane.
uint16_t OneBmpCharacter(const std::string &utf8, const std::string &gbk)
{
    // Decodes on the assumption that the text is one character, then encodes the result again and
    // compares. The round trip exposes a wrong assumption: the two characters 41 42 decode as a
    // two-byte form to 0x42, which encodes to the single byte 42 and so does not match.
    uint32_t cp = 0;
    if (!utf8.empty()) {
        const unsigned char lead = static_cast<unsigned char>(utf8[0]);
        cp = utf8.size() == 1 ? lead : utf8.size() == 2 ? lead & 0x1Fu : lead & 0x0Fu;
        for (size_t i = 1; i < utf8.size(); ++i) {
            cp = cp << 6 | (static_cast<unsigned char>(utf8[i]) & 0x3Fu);
        }
    }
    // Whatever the bytes were, they are this one character only if it is
    // written so.
    if (utf8.empty() || utf8.size() > 3 || (cp >= 0xD800 && cp <= 0xDFFF) || Utf8(cp) != utf8) {
        Fail("GBK " + Hex(gbk) + " gives UTF-8 " + Hex(utf8) + ", not one character of U+0000-U+FFFF");
    }
    return static_cast<uint16_t>(cp);
}

std::string Describe(const std::string &what, const Answer &answer)
{
    return what + ": iconv " + (answer.ok ? "converted" : std::string("failed with ") + std::strerror(answer.error)) +
           ", took " + std::to_string(answer.consumed) + " bytes and wrote " + Hex(answer.output) +
           ", which the tables cannot hold";
}

// The initial values carry meaning. A zero in pairChar marks a pair that is no character, so
// Decode stores nothing for refused pairs, and encodeBmp starts as kEncodeNone, which is what the
// surrogates skipped by Encode keep.
struct Tables {
    uint8_t singleKind[256] = {};
    uint16_t singleChar[256] = {};
    uint16_t pairChar[128][256] = {};
    std::vector<uint16_t> encodeBmp = std::vector<uint16_t>(0x10000, kvo_gbk::kEncodeNone);
    std::vector<kvo_gbk::SupplementaryRange> supplementary;
};

void Decode(Tables *tables)
{
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        Fail("this machine's iconv cannot convert GBK to UTF-8 (the C library's gconv modules are missing)");
    }
    // This pass must be complete before the pair loop, which picks its rows by the kSingleLead
    // marks set here.
    for (unsigned byte = 0; byte < 256; ++byte) {
        const std::string input(1, static_cast<char>(byte));
        const Answer answer = Convert(cd, input);
        // A result other than 0 counts irreversible conversions. Such an answer matches no branch
        // and ends in Fail, since the tables have no way to record it.
        if (answer.ok && answer.result == 0 && answer.consumed == 1) {
            tables->singleKind[byte] = kvo_gbk::kSingleChar;
            tables->singleChar[byte] = OneBmpCharacter(answer.output, input);
        } else if (!answer.ok && answer.consumed == 0 && answer.output.empty() && answer.error == EILSEQ) {
            tables->singleKind[byte] = kvo_gbk::kSingleInvalid;
        } else if (!answer.ok && answer.consumed == 0 && answer.output.empty() && answer.error == EINVAL &&
                   byte >= 0x80) {
            // Only bytes from 0x80 up qualify as leads, because kPairChar is indexed by lead -
            // 0x80 and has no row for a lower one.
            tables->singleKind[byte] = kvo_gbk::kSingleLead;
        } else {
            Fail(Describe("GBK byte " + Hex(input) + " alone", answer));
        }
    }
    for (unsigned lead = 0x80; lead < 256; ++lead) {
        if (tables->singleKind[lead] != kvo_gbk::kSingleLead) {
            continue;
        }
        for (unsigned trail = 0; trail < 256; ++trail) {
            std::string input;
            input += static_cast<char>(lead);
            input += static_cast<char>(trail);
            const Answer answer = Convert(cd, input);
            if (answer.ok && answer.result == 0 && answer.consumed == 2) {
                const uint16_t cp = OneBmpCharacter(answer.output, input);
                // U+0000 would be indistinguishable from the zero that marks an invalid pair. The
                // single-byte table has no such limit, as singleKind tells there whether the entry
                // counts.
                if (cp == 0) {
                    Fail("GBK " + Hex(input) + " gives U+0000, which the pair table cannot hold");
                }
                tables->pairChar[lead - 0x80][trail] = cp;
            } else if (!(!answer.ok && answer.error == EILSEQ && answer.consumed == 0 && answer.output.empty())) {
                Fail(Describe("GBK pair " + Hex(input), answer));
            }
        }
    }
    iconv_close(cd);
}

// The table value of iconv's answer for one code point.
uint16_t EncodeValue(iconv_t cd, uint32_t cp)
{
    // Maps the answer to the one-value code of gbk_tables.h. Refusal is accepted only as a clean
    // EILSEQ with nothing consumed or written, and success only when the whole input was taken
    // with no irreversible conversion.
    const std::string input = Utf8(cp);
    const Answer answer = Convert(cd, input);
    char name[16];
    std::snprintf(name, sizeof(name), "U+%04lX", static_cast<unsigned long>(cp));
    if (!answer.ok) {
        if (answer.error == EILSEQ && answer.consumed == 0 && answer.output.empty()) {
            return kvo_gbk::kEncodeNone;
        }
        Fail(Describe(name, answer));
    }
    if (answer.result != 0 || answer.consumed != input.size()) {
        Fail(Describe(name, answer));
    }
    const std::string &out = answer.output;
    if (out.empty()) {
        return kvo_gbk::kEncodeIgnored;
    }
    if (out.size() == 1) {
        // Setting 0x100 keeps one-byte forms clear of the markers 0 and 1: byte 0x41 is stored as
        // 0x0141, and byte 0x00 as 0x0100.
        return static_cast<uint16_t>(0x100 | static_cast<unsigned char>(out[0]));
    }
    // A first byte of at least 0x02 puts the value at 0x0200 or above, out of the one-byte range.
    // D6 D0 is stored as 0xD6D0.
    if (out.size() == 2 && static_cast<unsigned char>(out[0]) >= 0x02) {
        return static_cast<uint16_t>(static_cast<unsigned char>(out[0]) << 8 | static_cast<unsigned char>(out[1]));
    }
    Fail(Describe(name, answer));
}

void Encode(Tables *tables)
{
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        Fail("this machine's iconv cannot convert UTF-8 to GBK (the C library's gconv modules are missing)");
    }
    for (uint32_t cp = 0; cp < 0x10000; ++cp) {
        if (cp < 0xD800 || cp > 0xDFFF) {
            tables->encodeBmp[cp] = EncodeValue(cd, cp);
        }
    }
    // Going upwards leaves the ranges sorted and disjoint, which the binary search in
    // gbk_iconv.cpp depends on.
    for (uint32_t cp = 0x10000; cp <= 0x10FFFF; ++cp) {
        const uint16_t value = EncodeValue(cd, cp);
        if (value == kvo_gbk::kEncodeNone) {
            continue;
        }
        std::vector<kvo_gbk::SupplementaryRange> &ranges = tables->supplementary;
        // Only adjacent ignored code points are merged: if U+E0020 to U+E0022 are all ignored,
        // they become the single entry {0xE0020, 0xE0022, 1}. A code point with a real GBK form
        // gets an entry of its own, and one without any form breaks the run, since last + 1 no
        // longer equals cp.
        if (!ranges.empty() && ranges.back().last + 1 == cp && ranges.back().value == value &&
            value == kvo_gbk::kEncodeIgnored) {
            ranges.back().last = cp;
        } else {
            ranges.push_back({cp, cp, value});
        }
    }
    iconv_close(cd);
}

// Prints only the elements, sixteen to a line; the caller writes the braces. The comma after the
// last element is valid in an initializer.
void WriteNumbers(FILE *file, const uint16_t *values, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        std::fprintf(file, "%s0x%04X,", i % 16 == 0 ? "\n    " : " ", values[i]);
    }
    std::fprintf(file, "\n");
}

void Write(const Tables &tables, const char *path)
{
    // The text goes to a neighbouring temporary name and is renamed at the end, so a failure
    // partway does not leave a truncated table file at path for the build to pick up.
    const std::string temporary = std::string(path) + ".tmp";
    FILE *file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr) {
        Fail(temporary + ": " + std::strerror(errno));
    }
    std::fprintf(file,
                 "// Written by gen_gbk_tables from this build machine's iconv; not to be edited.\n"
                 "#include \"gbk_tables.h\"\n\nnamespace kvo_gbk {\n\nconst uint8_t kSingleKind[256] = {");
    for (unsigned i = 0; i < 256; ++i) {
        std::fprintf(file, "%s%u,", i % 32 == 0 ? "\n    " : " ", tables.singleKind[i]);
    }
    std::fprintf(file, "\n};\n\nconst uint16_t kSingleCodePoint[256] = {");
    WriteNumbers(file, tables.singleChar, 256);
    std::fprintf(file, "};\n\nconst uint16_t kPairChar[128][256] = {");
    for (unsigned lead = 0; lead < 128; ++lead) {
        std::fprintf(file, "\n  {  // lead 0x%02X", lead + 0x80);
        WriteNumbers(file, tables.pairChar[lead], 256);
        std::fprintf(file, "  },");
    }
    std::fprintf(file, "\n};\n\nconst uint16_t kEncodeBmp[0x10000] = {");
    WriteNumbers(file, tables.encodeBmp.data(), tables.encodeBmp.size());
    std::fprintf(file, "};\n\nconst SupplementaryRange kEncodeSupplementary[] = {\n");
    for (const kvo_gbk::SupplementaryRange &range : tables.supplementary) {
        std::fprintf(file, "    {0x%06lX, 0x%06lX, 0x%04X},\n", static_cast<unsigned long>(range.first),
                     static_cast<unsigned long>(range.last), range.value);
    }
    // The placeholder is never consulted, because the count written below is still 0 and the
    // search then has nothing to look at.
    if (tables.supplementary.empty()) {
        std::fprintf(file, "    {0, 0, kEncodeNone},  // (none: an array needs one element)\n");
    }
    std::fprintf(file, "};\nconst size_t kEncodeSupplementaryCount = %zu;\n\n}  // namespace kvo_gbk\n",
                 tables.supplementary.size());
    // fclose flushes what is still buffered, so a full disk may show only there; its result has to
    // be tested before the rename.
    if (std::ferror(file) != 0 || std::fclose(file) != 0) {
        Fail(temporary + ": write failed");
    }
    if (std::rename(temporary.c_str(), path) != 0) {
        Fail(std::string(path) + ": " + std::strerror(errno));
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_gbk_tables OUT.cpp\n");
        return 2;
    }
    // Static storage keeps the arrays, about 66 KB, off the stack.
    static Tables tables;
    Decode(&tables);
    Encode(&tables);
    Write(tables, argv[1]);
    return 0;
}
