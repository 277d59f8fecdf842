#ifndef KVO_TOOLS_GBK_ICONV_GBK_TABLES_H
#define KVO_TOOLS_GBK_ICONV_GBK_TABLES_H

// The GBK tables of the build machine's iconv, written by gen_gbk_tables
// into the build tree (gbk_tables.cpp there): what it answered for every
// GBK byte and byte pair and for every code point. Nothing here is typed
// in by hand.

#include <cstddef>
#include <cstdint>

namespace kvo_gbk {

// What one GBK byte is when it starts a character.
enum SingleKind : uint8_t {
    kSingleInvalid = 0,  // never starts a character: EILSEQ
    kSingleChar = 1,     // a character by itself (kSingleCodePoint below)
    kSingleLead = 2,     // needs a second byte: EINVAL when input ends after it
};
extern const uint8_t kSingleKind[256];
// The code point of each kSingleChar byte.
extern const uint16_t kSingleCodePoint[256];
// The code point of the pair (lead, trail), for the lead bytes, which are
// all 0x80 or above: kPairChar[lead - 0x80][trail]; 0 when the pair is no
// character (EILSEQ at the lead byte).
extern const uint16_t kPairChar[128][256];

// The GBK form of a code point, as one value:
enum : uint16_t {
    kEncodeNone = 0,     // no GBK form: EILSEQ
    kEncodeIgnored = 1,  // taken from the input with nothing written
    // 0x0100-0x01FF: the one byte (value & 0xFF); 0x0200 and above: the
    // two bytes (value >> 8, value & 0xFF).
};
extern const uint16_t kEncodeBmp[0x10000];
// Code points above U+FFFF, in ascending ranges of one value each; those
// in no range have no GBK form.
struct SupplementaryRange {
    uint32_t first;
    uint32_t last;
    uint16_t value;
};
extern const SupplementaryRange kEncodeSupplementary[];
extern const size_t kEncodeSupplementaryCount;

}  // namespace kvo_gbk

#endif
