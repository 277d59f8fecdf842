// The dotted text form against a second statement of its rules, written
// another way on purpose: the acceptance test as three facts about the text,
// the value as a fold over its components split at the dots, the text form
// of a value through std::to_string. Any disagreement is a finding.
//
// Input: the whole input, up to its first NUL byte, is the text; its first
// four bytes are also the value to write back as text and its fifth byte,
// less 8, the buffer size for it (-8 to 247).

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "ip_reader.h"

namespace {

// Accepted: at least seven characters, only digits and dots, and no two dots
// side by side. The rule that each dot needs a digit beside it comes to this
// once only digits and dots remain and the text is longer than two.
KVO_FUZZ_CHECKER bool ModelAccepts(const std::string &text)
{
    if (text.size() < 7) {
        return false;
    }
    if (text.find_first_not_of("0123456789.") != std::string::npos) {
        return false;
    }
    return text.find("..") == std::string::npos;
}

KVO_FUZZ_CHECKER uint32_t ModelComponent(const std::string &digits)
{
    std::string::size_type nonzero = digits.find_first_not_of('0');
    if (nonzero == std::string::npos) {
        return 0;
    }
    std::string significant = digits.substr(nonzero);
    if (significant.size() > 10 || (significant.size() == 10 && significant > "4294967295")) {
        return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(std::stoull(significant));
}

KVO_FUZZ_CHECKER uint32_t ModelValue(const std::string &text)
{
    if (!ModelAccepts(text)) {
        return 0;
    }
    uint64_t value = 0;
    std::string::size_type from = 0;
    for (;;) {
        std::string::size_type dot = text.find('.', from);
        std::string component = text.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        value = (value * 256 + ModelComponent(component)) % 0x100000000ull;
        if (dot == std::string::npos) {
            return static_cast<uint32_t>(value);
        }
        from = dot + 1;
    }
}

KVO_FUZZ_CHECKER std::string ModelDotted(uint32_t ip)
{
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
           std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
}

const CIpReader &Finder()
{
    static CIpReader finder;  // the conversions read no field; no database
    return finder;
}

// The buffer is heap memory of exactly nMaxCount bytes, so that a write past
// it is the sanitizer's to see; what the call must leave alone is checked
// against a pattern.
KVO_FUZZ_CHECKER void CheckWriteBack(uint32_t ip, int nMaxCount)
{
    const CIpReader &finder = Finder();
    if (nMaxCount < 1) {
        char guard[4] = {'g', 'g', 'g', 'g'};
        finder.IpValue2IpString(ip, guard, nMaxCount);
        KVO_FUZZ_EXPECT(memcmp(guard, "gggg", 4) == 0, "IpValue2IpString wrote with no room");
        return;
    }
    std::vector<char> buffer(static_cast<size_t>(nMaxCount), 'p');
    finder.IpValue2IpString(ip, buffer.data(), nMaxCount);

    std::string text = ModelDotted(ip);
    size_t kept = std::min(text.size(), static_cast<size_t>(nMaxCount) - 1);
    std::string expected(buffer.size(), 'p');
    expected.replace(0, kept, text, 0, kept);
    expected[kept] = '\0';
    expected[buffer.size() - 1] = '\0';
    KVO_FUZZ_EXPECT(std::string(buffer.begin(), buffer.end()) == expected, "IpValue2IpString");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const CIpReader &finder = Finder();
    KVO_FUZZ_EXPECT(!finder.IsRightIpString(NULL), "null accepted");
    KVO_FUZZ_EXPECT(finder.IpString2IpValue(NULL) == 0, "null converted");
    finder.IpValue2IpString(0x01020304u, NULL, 16);  // must not write anywhere
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const CIpReader &finder = Finder();
    std::string text(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));

    bool accepted = finder.IsRightIpString(text.c_str());
    KVO_FUZZ_EXPECT(accepted == ModelAccepts(text), "IsRightIpString");
    uint32_t value = finder.IpString2IpValue(text.c_str());
    KVO_FUZZ_EXPECT(value == ModelValue(text), "IpString2IpValue");

    // The text form of any value reads back as that value.
    char szIp[16];
    finder.IpValue2IpString(value, szIp, sizeof(szIp));
    KVO_FUZZ_EXPECT(finder.IsRightIpString(szIp) && finder.IpString2IpValue(szIp) == value, "round trip");

    uint32_t ip = 0;
    memcpy(&ip, data, size < 4 ? size : 4);
    int nMaxCount = size > 4 ? static_cast<int>(data[4]) - 8 : 16;
    CheckWriteBack(ip, nMaxCount);
    return 0;
}
