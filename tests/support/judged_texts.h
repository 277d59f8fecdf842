#ifndef KVO_TESTS_SUPPORT_JUDGED_TEXTS_H
#define KVO_TESTS_SUPPORT_JUDGED_TEXTS_H

// Database texts that a check of GBK's byte ranges alone judged apart from
// the conversion lookups use: a pair in the ranges GBK leaves unassigned
// (the C library converts nothing of it; code page 936 gives it a character
// of Unicode's private area), a lone 0x80 (the euro sign in both). With each,
// what the conversion makes of it on this platform. The full check, the
// extension and `ipdb export --utf8` must all judge them alike.

#include <cstddef>
#include <string>
#include <vector>

namespace kvo_test {

struct JudgedText {
    const char *name;
    std::string gbk;
    size_t at;         // the first byte the conversion loses, or the size
    std::string utf8;  // the UTF-8 form of the bytes before it
};

inline std::vector<JudgedText> JudgedTexts()
{
    const std::string kEuro = "\xE2\x82\xAC";
    const std::string kDong = "\xB6\xAB", kJing = "\xBE\xA9", kBei = "\xB1\xB1";
    const std::string kDongUtf8 = "\xE4\xB8\x9C", kJingUtf8 = "\xE4\xBA\xAC", kBeiUtf8 = "\xE5\x8C\x97";
    return {
        {"lone 0x80", "\x80", 1, kEuro},
        {"0x80 among letters", "a\x80z", 3, "a" + kEuro + "z"},
        {"sound", kDong + kJing, 4, kDongUtf8 + kJingUtf8},
        {"no character has 0xFF", "AB\xFF", 2, "AB"},
#if defined(_WIN32)
        {"unassigned pair 0xAAA1", kDong + "\xAA\xA1" + kJing, 6, kDongUtf8 + "\xEE\x80\x80" + kJingUtf8},
        {"unassigned pair 0xFEFE", "\xFE\xFE" + kBei, 4, "\xEE\x93\x85" + kBeiUtf8},
#else
        {"unassigned pair 0xAAA1", kDong + "\xAA\xA1" + kJing, 2, kDongUtf8},
        {"unassigned pair 0xFEFE", "\xFE\xFE" + kBei, 0, ""},
#endif
    };
}

}  // namespace kvo_test

#endif
