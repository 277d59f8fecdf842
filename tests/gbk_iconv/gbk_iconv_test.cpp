// The static ipdb's GBK conversions (tools/gbk_iconv) held to the system's
// iconv, which this program links dynamically: every GBK byte and byte
// pair, every code point (and every value a four-byte UTF-8 form can hold),
// every short UTF-8 byte sequence, and the ways a conversion stops (the
// output full, the input cut, an invalid sequence) at every position of
// mixed texts. Each case runs on both sides with the same input and the
// same room; the return value, errno, the input taken, and the whole output
// buffer, bytes past the room included, must be the same.

#include <iconv.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gbk_iconv.h"

namespace {

struct Outcome {
    size_t result;
    int error;  // errno when result is (size_t)-1, else 0
    size_t consumed;
    size_t written;
    std::string buffer;  // the room and a guard after it

    bool operator==(const Outcome &other) const
    {
        return result == other.result && error == other.error && consumed == other.consumed &&
               written == other.written && buffer == other.buffer;
    }
};

const char kGuard = '\xA5';
const size_t kGuardSize = 8;

std::string Hex(const std::string &bytes, size_t limit = 48)
{
    std::string text;
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        char two[4];
        std::snprintf(two, sizeof(two), "%s%02X", i == 0 ? "" : " ", static_cast<unsigned char>(bytes[i]));
        text += two;
    }
    return bytes.size() > limit ? text + " ..." : text;
}

std::string Describe(const Outcome &outcome)
{
    std::string text = outcome.result == static_cast<size_t>(-1) ? "-1 (" + std::string(std::strerror(outcome.error)) + ")"
                                                                 : std::to_string(outcome.result);
    if (outcome.consumed == static_cast<size_t>(-2)) {
        return text + ", with pointers that disagree with the counts";
    }
    return text + ", took " + std::to_string(outcome.consumed) + ", wrote " + std::to_string(outcome.written) +
           " [" + Hex(outcome.buffer.substr(0, outcome.written)) + "]" +
           (outcome.buffer.find_first_not_of(kGuard, outcome.written) == std::string::npos ? ""
                                                                                          : " and touched the rest");
}

// One converter of the system and one of ours, for one direction.
class Converters {
public:
    Converters(const char *to, const char *from)
        : m_name(std::string(from) + " to " + to), m_system(iconv_open(to, from)), m_ours(kvo_gbk::Open(to, from))
    {
    }
    ~Converters()
    {
        if (m_system != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(m_system);
        }
        if (m_ours != reinterpret_cast<void *>(-1)) {
            kvo_gbk::Close(m_ours);
        }
    }
    Converters(const Converters &) = delete;
    Converters &operator=(const Converters &) = delete;

    bool Ready() const { return m_system != reinterpret_cast<iconv_t>(-1) && m_ours != reinterpret_cast<void *>(-1); }

    // One conversion of input into a room of that many bytes, followed by a
    // guard that must stay as it was.
    Outcome Run(bool ours, const std::string &input, size_t room)
    {
        m_in.assign(input.begin(), input.end());
        m_in.push_back('\0');  // an empty input is still a buffer, not a reset
        m_out.assign(room + kGuardSize, kGuard);
        char *inPtr = m_in.data();
        size_t inLeft = input.size();
        char *outPtr = m_out.data();
        size_t outLeft = room;
        errno = 0;
        const size_t result = ours ? kvo_gbk::Convert(m_ours, &inPtr, &inLeft, &outPtr, &outLeft)
                                   : iconv(m_system, &inPtr, &inLeft, &outPtr, &outLeft);
        Outcome outcome{result, result == static_cast<size_t>(-1) ? errno : 0, input.size() - inLeft, room - outLeft,
                        std::string(m_out.begin(), m_out.end())};
        // The pointers must have moved by what the counts say.
        if (inPtr != m_in.data() + outcome.consumed || outPtr != m_out.data() + outcome.written) {
            outcome.consumed = static_cast<size_t>(-2);
        }
        return outcome;
    }

    // True when both sides answer alike; otherwise records the difference.
    bool Same(const std::string &input, size_t room)
    {
        ++m_cases;
        const Outcome system = Run(false, input, room);
        const Outcome ours = Run(true, input, room);
        if (system == ours) {
            return true;
        }
        if (m_differences.size() < 10) {
            m_differences.push_back(m_name + " of [" + Hex(input) + "] with room " + std::to_string(room) +
                                    ": the system's iconv " + Describe(system) + "; ours " + Describe(ours));
        }
        ++m_differing;
        return false;
    }

    // The outcome of the system's iconv, for the cases built from it.
    Outcome System(const std::string &input, size_t room) { return Run(false, input, room); }

    iconv_t SystemHandle() const { return m_system; }
    void *OurHandle() const { return m_ours; }

    // The verdict of every case run so far.
    ::testing::AssertionResult AllSame() const
    {
        if (m_cases == 0) {
            return ::testing::AssertionFailure() << "no case was run";
        }
        if (m_differing == 0) {
            return ::testing::AssertionSuccess() << m_cases << " cases";
        }
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << m_differing << " of " << m_cases << " cases differ; the first:";
        for (const std::string &difference : m_differences) {
            failure << "\n  " << difference;
        }
        return failure;
    }

private:
    std::string m_name;
    iconv_t m_system;
    void *m_ours;
    std::vector<char> m_in;
    std::vector<char> m_out;
    size_t m_cases = 0;
    size_t m_differing = 0;
    std::vector<std::string> m_differences;
};

#define ASSERT_READY(converters) \
    ASSERT_TRUE((converters).Ready()) << "this machine's iconv cannot convert GBK (gconv modules missing?)"

std::string Bytes(std::initializer_list<unsigned> values)
{
    std::string s;
    for (unsigned value : values) {
        s += static_cast<char>(value);
    }
    return s;
}

// UTF-8's form of any value below 2^21, surrogates included.
std::string Utf8(uint32_t cp)
{
    if (cp < 0x80) {
        return Bytes({cp});
    }
    if (cp < 0x800) {
        return Bytes({0xC0 | (cp >> 6), 0x80 | (cp & 0x3F)});
    }
    if (cp < 0x10000) {
        return Bytes({0xE0 | (cp >> 12), 0x80 | ((cp >> 6) & 0x3F), 0x80 | (cp & 0x3F)});
    }
    return Bytes({0xF0 | (cp >> 18), 0x80 | ((cp >> 12) & 0x3F), 0x80 | ((cp >> 6) & 0x3F), 0x80 | (cp & 0x3F)});
}

TEST(GbkIconv, OpensTheTwoConversionsUnderEitherCase)
{
    const char *utf8Names[] = {"UTF-8", "utf-8", "Utf-8"};
    const char *gbkNames[] = {"GBK", "gbk", "Gbk"};
    for (const char *utf8 : utf8Names) {
        for (const char *gbk : gbkNames) {
            for (int direction = 0; direction < 2; ++direction) {
                const char *to = direction == 0 ? utf8 : gbk;
                const char *from = direction == 0 ? gbk : utf8;
                void *cd = kvo_gbk::Open(to, from);
                EXPECT_NE(cd, reinterpret_cast<void *>(-1)) << from << " to " << to;
                if (cd != reinterpret_cast<void *>(-1)) {
                    EXPECT_EQ(kvo_gbk::Close(cd), 0);
                }
            }
        }
    }
}

TEST(GbkIconv, RefusesEveryOtherPairWithEinval)
{
    const char *pairs[][2] = {{"UTF-8", "UTF-8"}, {"GBK", "GBK"},    {"UTF-16", "GBK"}, {"GBK", "UTF-16"},
                              {"UTF-8", "GB18030"}, {"GB2312", "UTF-8"}, {"UTF-8", "GBK2"}, {"UTF-8", "GB"},
                              {"UTF-8 ", "GBK"},   {"", "GBK"},       {"UTF-8", ""},     {"ISO-8859-1", "UTF-8"}};
    for (const auto &pair : pairs) {
        errno = 0;
        EXPECT_EQ(kvo_gbk::Open(pair[0], pair[1]), reinterpret_cast<void *>(-1)) << pair[1] << " to " << pair[0];
        EXPECT_EQ(errno, EINVAL) << pair[1] << " to " << pair[0];
    }
}

// (iconv_t)-1, read anew at each call from a variable the compiler cannot
// see through: it would warn of a close of what was never allocated, and of
// a use after that close.
iconv_t InvalidHandle()
{
    volatile uintptr_t minusOne = ~static_cast<uintptr_t>(0);
    return reinterpret_cast<iconv_t>(minusOne);
}

TEST(GbkIconv, AnswersAnInvalidHandleAsTheSystem)
{
    char text[] = "A";
    char out[8];
    char *in = text;
    size_t inLeft = 1;
    char *outPtr = out;
    size_t outLeft = sizeof(out);
    errno = 0;
    const size_t system = iconv(InvalidHandle(), &in, &inLeft, &outPtr, &outLeft);
    const int systemError = errno;
    errno = 0;
    const size_t ours = kvo_gbk::Convert(InvalidHandle(), &in, &inLeft, &outPtr, &outLeft);
    EXPECT_EQ(ours, system);
    EXPECT_EQ(errno, systemError);
    errno = 0;
    const int systemClose = iconv_close(InvalidHandle());
    const int systemCloseError = errno;
    errno = 0;
    EXPECT_EQ(kvo_gbk::Close(InvalidHandle()), systemClose);
    EXPECT_EQ(errno, systemCloseError);
}

TEST(GbkIconv, EveryGbkByteAloneAndEveryPair)
{
    Converters decode("UTF-8", "GBK");
    ASSERT_READY(decode);
    for (unsigned first = 0; first < 256; ++first) {
        const std::string alone = Bytes({first});
        for (size_t room : {0, 1, 2, 3, 16}) {
            decode.Same(alone, room);
        }
        // Every room from none to more than two characters' UTF-8 forms;
        // then a cut lead byte and an invalid byte after the pair.
        for (unsigned second = 0; second < 256; ++second) {
            const std::string pair = Bytes({first, second});
            for (size_t room = 0; room <= 7; ++room) {
                decode.Same(pair, room);
            }
            decode.Same(pair + "\x81", 16);
            decode.Same(pair + "\xFF", 16);
        }
    }
    EXPECT_TRUE(decode.AllSame());
}

TEST(GbkIconv, EveryValueOfUpToFourUtf8Bytes)
{
    Converters encode("GBK", "UTF-8");
    ASSERT_READY(encode);
    // Every code point, surrogates and the values above U+10FFFF that four
    // bytes can hold included: with room, with none, with room for one byte,
    // and followed by a character that does not fit. (Every cut form is
    // among the short sequences of the next test.)
    for (uint32_t cp = 0; cp < 0x200000; ++cp) {
        const std::string form = Utf8(cp);
        const Outcome whole = encode.System(form, 16);
        encode.Same(form, 16);
        encode.Same(form, 0);
        if (whole.written > 1) {
            encode.Same(form, 1);
        }
        if (whole.error == 0) {
            encode.Same(form + "\xE5\x95\x8A", whole.written + 1);
        }
    }
    EXPECT_TRUE(encode.AllSame());
}

TEST(GbkIconv, EveryShortUtf8ByteSequence)
{
    Converters encode("GBK", "UTF-8");
    ASSERT_READY(encode);
    // Every one- and two-byte sequence; every three-byte one with a first
    // byte that can start a sequence (the rest stop at their first byte, as
    // the two-byte ones show); four-byte ones with every first byte that
    // can start one, every second byte and a choice of the others. With
    // room and with none: a full output is E2BIG for what the reader takes,
    // EILSEQ or EINVAL for what it refuses.
    for (unsigned a = 0; a < 256; ++a) {
        encode.Same(Bytes({a}), 16);
        encode.Same(Bytes({a}), 0);
        for (unsigned b = 0; b < 256; ++b) {
            encode.Same(Bytes({a, b}), 16);
            encode.Same(Bytes({a, b}), 0);
            encode.Same(Bytes({a, b}), 1);
        }
    }
    for (unsigned a = 0xC0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            for (unsigned c = 0; c < 256; ++c) {
                encode.Same(Bytes({a, b, c}), 16);
                encode.Same(Bytes({a, b, c}), 0);
            }
        }
    }
    const unsigned others[] = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xF0, 0xFF};
    for (unsigned a = 0xF0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            for (unsigned c : others) {
                for (unsigned d : others) {
                    encode.Same(Bytes({a, b, c, d}), 16);
                    encode.Same(Bytes({a, b, c, d}), 0);
                }
            }
        }
    }
    // The C library reads five- and six-byte forms too (and has no GBK for
    // them): every second byte, a choice of the others, with and without
    // room.
    const unsigned few[] = {0x41, 0x80, 0xBF, 0xC0};
    for (unsigned a = 0xF8; a <= 0xFD; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            for (unsigned c : few) {
                for (unsigned d : few) {
                    for (unsigned e : few) {
                        encode.Same(Bytes({a, b, c, d, e}), 16);
                        encode.Same(Bytes({a, b, c, d, e}), 0);
                        for (unsigned f : few) {
                            encode.Same(Bytes({a, b, c, d, e, f}), 16);
                            encode.Same(Bytes({a, b, c, d, e, f}), 0);
                        }
                    }
                }
            }
        }
    }
    EXPECT_TRUE(encode.AllSame());
}

// A text of pieces, converted with every room from none to enough, cut
// after every byte, and with each invalid piece put at every boundary
// between pieces.
void EveryStop(Converters *converters, const std::vector<std::string> &pieces, const std::vector<std::string> &invalid)
{
    std::string text;
    std::vector<size_t> boundaries = {0};
    for (const std::string &piece : pieces) {
        text += piece;
        boundaries.push_back(text.size());
    }
    const size_t enough = text.size() * 3 + 4;
    for (size_t room = 0; room <= enough; ++room) {
        converters->Same(text, room);
    }
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        converters->Same(text.substr(0, cut), enough);
        converters->Same(text.substr(0, cut), cut);
    }
    for (const std::string &bad : invalid) {
        for (size_t at : boundaries) {
            const std::string spoiled = text.substr(0, at) + bad + text.substr(at);
            for (size_t room = 0; room <= enough + bad.size() * 3; room += 3) {
                converters->Same(spoiled, room);
            }
        }
    }
}

TEST(GbkIconv, StopsWhereTheSystemStops)
{
    Converters decode("utf-8", "GBK");
    ASSERT_READY(decode);
    // ASCII; characters of two- and three-byte UTF-8 forms; a one-byte
    // character above ASCII; pairs at the table's edges.
    const std::vector<std::string> gbk = {"A", "\xB0\xA1", "\xA1\xA4", "\x80", "\x81\x40", "7", "\xFE\x4F",
                                          "\xA8\xA2", "\xD6\xD0\xB9\xFA", " ", "\xA3\xBA", "\x7F", "\xA1\xA1"};
    const std::vector<std::string> gbkInvalid = {"\xFF", "\x81\x30", "\xA2\xA0", "\x81\x7F", "\x81", "\x81\xFF"};
    EveryStop(&decode, gbk, gbkInvalid);
    EXPECT_TRUE(decode.AllSame());

    Converters encode("GBK", "utf-8");
    ASSERT_READY(encode);
    // ASCII; characters of two-byte GBK forms from two- and three-byte
    // UTF-8; the euro sign; a tag character, which takes no room.
    const std::vector<std::string> utf8 = {"A", "\xC2\xB7", "\xE5\x95\x8A", "\xE2\x82\xAC", "\xF3\xA0\x80\x81",
                                           "\xE4\xB8\x82", "z", "\xE4\xB8\xAD\xE5\x9B\xBD", "\xEF\xBC\x9A"};
    const std::vector<std::string> utf8Invalid = {"\xF0\x9F\x98\x80", "\xC0\x80", "\xED\xA0\x80", "\x80", "\xFF",
                                                  "\xE5\x95", "\xF4\x90\x80\x80", "\xF5\x80", "\xE0\x80",
                                                  "\xC2\xB7\xC2"};
    EveryStop(&encode, utf8, utf8Invalid);
    EXPECT_TRUE(encode.AllSame());
}

TEST(GbkIconv, ResetsAsTheSystem)
{
    for (int direction = 0; direction < 2; ++direction) {
        Converters converters(direction == 0 ? "UTF-8" : "GBK", direction == 0 ? "GBK" : "UTF-8");
        ASSERT_READY(converters);
        iconv_t system = converters.SystemHandle();
        void *ours = converters.OurHandle();
        errno = 0;
        EXPECT_EQ(kvo_gbk::Convert(ours, nullptr, nullptr, nullptr, nullptr),
                  iconv(system, nullptr, nullptr, nullptr, nullptr));
        // A null *inbuf is a reset too; with an output buffer, nothing is
        // written to it.
        for (int side = 0; side < 2; ++side) {
            char *in = nullptr;
            size_t inLeft = 5;
            char out[4] = {kGuard, kGuard, kGuard, kGuard};
            char *outPtr = out;
            size_t outLeft = sizeof(out);
            const size_t result = side == 0 ? iconv(system, &in, &inLeft, &outPtr, &outLeft)
                                            : kvo_gbk::Convert(ours, &in, &inLeft, &outPtr, &outLeft);
            EXPECT_EQ(result, 0u) << "side " << side;
            EXPECT_EQ(in, nullptr);
            EXPECT_EQ(inLeft, 5u);
            EXPECT_EQ(outPtr, out);
            EXPECT_EQ(outLeft, sizeof(out));
            EXPECT_EQ(std::string(out, sizeof(out)), std::string(sizeof(out), kGuard));
            EXPECT_EQ(kvo_gbk::Convert(ours, nullptr, nullptr, &outPtr, &outLeft),
                      iconv(system, nullptr, nullptr, &outPtr, &outLeft));
        }
        // A stop leaves nothing behind: the next text converts as if alone.
        const std::string stopping = direction == 0 ? "\xB0\xA1\x81" : "\xE5\x95\x8A\xE5";
        const std::string next = direction == 0 ? "\xA1\xA4Z" : "\xC2\xB7Z";
        converters.Same(stopping, 16);
        converters.Same(next, 16);
        converters.Same(stopping, 2);
        converters.Same(next, 16);
        converters.Same("", 0);
        converters.Same("", 16);
        EXPECT_TRUE(converters.AllSame());
    }
}

TEST(GbkIconv, RandomTextsAsTheSystem)
{
    Converters decode("UTF-8", "GBK");
    Converters encode("GBK", "UTF-8");
    ASSERT_READY(decode);
    ASSERT_READY(encode);
    std::mt19937 random(20261217);
    // Valid characters of both encodings mixed with any bytes.
    const std::vector<std::string> pieces = {
        "A", "\xB0\xA1", "\xA1\xA4", "\x80", "\x81\x40", "\xFE\xFE", "\xC2\xB7", "\xE5\x95\x8A", "\xE2\x82\xAC",
        "\xF3\xA0\x80\x81", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\x00", " ", "\xD6\xD0"};
    for (int round = 0; round < 200000; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            if (random() % 3 == 0) {
                text += static_cast<char>(random() % 256);
            } else {
                text += pieces[random() % pieces.size()];
            }
        }
        const size_t room = random() % (text.size() * 3 + 5);
        (round % 2 == 0 ? decode : encode).Same(text, room);
    }
    EXPECT_TRUE(decode.AllSame());
    EXPECT_TRUE(encode.AllSame());
}

}  // namespace
