#include "gbk_iconv.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "gbk_tables.h"

// The C library converts these two in two steps, through UCS-4: it reads
// the input in one step and writes the output in the other. Its answers,
// which these functions give character by character:
//  - a sequence the reading step refuses stops the conversion there, with
//    EILSEQ, or EINVAL when the input ends inside it;
//  - then, with no room left at all, E2BIG, before the character is looked
//    up: a character with no form in the output's encoding meets E2BIG
//    rather than EILSEQ when the output is already full;
//  - a character with no form gives EILSEQ, except the Unicode tag
//    characters, which GBK's writer drops;
//  - a form that does not fit gives E2BIG; nothing of it is written.
// The one table-free part is the reading of UTF-8, which follows the C
// library's reader (its five- and six-byte forms and its verdicts on cut
// sequences included); the tables hold every other answer.

namespace kvo_gbk {
namespace {

enum class Direction { kGbkToUtf8, kUtf8ToGbk };

struct Converter {
    uint32_t magic;
    Direction direction;
};

const uint32_t kMagic = 0x4B424721;  // "!GBK"
const size_t kFailed = static_cast<size_t>(-1);

bool SameName(const char *name, const char *expected)
{
    for (; *expected != '\0'; ++name, ++expected) {
        char c = *name;
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != *expected) {
            return false;
        }
    }
    return *name == '\0';
}

// Why a conversion stopped, or 0 at the end of the input.
struct Step {
    int error;      // 0, EILSEQ, EINVAL or E2BIG
    size_t length;  // input bytes of the character when error is 0
};

size_t Utf8Length(uint32_t cp)
{
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
}

void PutUtf8(uint32_t cp, unsigned char *out)
{
    if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
    } else if (cp < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else {
        out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    }
}

// One GBK character at in (end - in > 0 bytes) to UTF-8 at out.
Step GbkToUtf8(const unsigned char *in, const unsigned char *end, unsigned char *out, size_t room, size_t *written)
{
    const unsigned char byte = in[0];
    uint32_t cp = 0;
    size_t length = 1;
    switch (kSingleKind[byte]) {
    case kSingleChar:
        cp = kSingleCodePoint[byte];
        break;
    case kSingleLead:
        if (end - in < 2) {
            return {EINVAL, 0};
        }
        cp = kPairChar[byte - 0x80][in[1]];
        if (cp == 0) {
            return {EILSEQ, 0};
        }
        length = 2;
        break;
    default:
        return {EILSEQ, 0};
    }
    const size_t size = Utf8Length(cp);
    if (size > room) {
        return {E2BIG, 0};
    }
    PutUtf8(cp, out);
    *written = size;
    return {0, length};
}

// The value of the UTF-8 sequence at in, as the C library reads it: a lead
// byte C2-DF takes one more byte, E0-EF two, F0-F7 three, F8-FB four and
// FC-FD five (values up to 2^31, which no table holds); what follows must be
// continuation bytes; overlong forms and surrogates are invalid. Input that
// ends inside a sequence is cut (EINVAL) when every byte it has is a
// continuation byte, whatever the value would have been.
Step ReadUtf8(const unsigned char *in, const unsigned char *end, uint32_t *codePoint)
{
    uint32_t cp = in[0];
    size_t count;
    if (cp < 0x80) {
        *codePoint = cp;
        return {0, 1};
    }
    if (cp >= 0xC2 && cp < 0xE0) {
        count = 2;
        cp &= 0x1F;
    } else if ((cp & 0xF0) == 0xE0) {
        count = 3;
        cp &= 0x0F;
    } else if ((cp & 0xF8) == 0xF0) {
        count = 4;
        cp &= 0x07;
    } else if ((cp & 0xFC) == 0xF8) {
        count = 5;
        cp &= 0x03;
    } else if ((cp & 0xFE) == 0xFC) {
        count = 6;
        cp &= 0x01;
    } else {
        return {EILSEQ, 0};
    }
    const size_t available = static_cast<size_t>(end - in);
    if (available < count) {
        for (size_t i = 1; i < available; ++i) {
            if ((in[i] & 0xC0) != 0x80) {
                return {EILSEQ, 0};
            }
        }
        return {EINVAL, 0};
    }
    for (size_t i = 1; i < count; ++i) {
        if ((in[i] & 0xC0) != 0x80) {
            return {EILSEQ, 0};
        }
        cp = cp << 6 | (in[i] & 0x3F);
    }
    if ((count > 2 && (cp >> (5 * count - 4)) == 0) || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return {EILSEQ, 0};
    }
    *codePoint = cp;
    return {0, count};
}

uint16_t EncodeValue(uint32_t cp)
{
    if (cp < 0x10000) {
        return kEncodeBmp[cp];
    }
    size_t low = 0;
    size_t high = kEncodeSupplementaryCount;
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (kEncodeSupplementary[mid].last < cp) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    if (low < kEncodeSupplementaryCount && kEncodeSupplementary[low].first <= cp) {
        return kEncodeSupplementary[low].value;
    }
    return kEncodeNone;
}

// One UTF-8 character at in to GBK at out.
Step Utf8ToGbk(const unsigned char *in, const unsigned char *end, unsigned char *out, size_t room, size_t *written)
{
    uint32_t cp = 0;
    const Step read = ReadUtf8(in, end, &cp);
    if (read.error != 0) {
        return read;
    }
    if (room == 0) {
        return {E2BIG, 0};
    }
    const uint16_t value = EncodeValue(cp);
    if (value == kEncodeNone) {
        return {EILSEQ, 0};
    }
    if (value == kEncodeIgnored) {
        *written = 0;
        return read;
    }
    const size_t size = value < 0x200 ? 1 : 2;
    if (size > room) {
        return {E2BIG, 0};
    }
    if (size == 1) {
        out[0] = static_cast<unsigned char>(value & 0xFF);
    } else {
        out[0] = static_cast<unsigned char>(value >> 8);
        out[1] = static_cast<unsigned char>(value & 0xFF);
    }
    *written = size;
    return read;
}

}  // namespace

void *Open(const char *toCode, const char *fromCode)
{
    Direction direction;
    if (SameName(toCode, "UTF-8") && SameName(fromCode, "GBK")) {
        direction = Direction::kGbkToUtf8;
    } else if (SameName(toCode, "GBK") && SameName(fromCode, "UTF-8")) {
        direction = Direction::kUtf8ToGbk;
    } else {
        errno = EINVAL;
        return reinterpret_cast<void *>(-1);
    }
    Converter *converter = new (std::nothrow) Converter{kMagic, direction};
    if (converter == nullptr) {
        errno = ENOMEM;
        return reinterpret_cast<void *>(-1);
    }
    return converter;
}

size_t Convert(void *cd, char **inBuf, size_t *inBytesLeft, char **outBuf, size_t *outBytesLeft)
{
    Converter *converter = static_cast<Converter *>(cd);
    if (cd == reinterpret_cast<void *>(-1) || converter == nullptr || converter->magic != kMagic) {
        errno = EBADF;
        return kFailed;
    }
    // No shift state to reset or to write out.
    if (inBuf == nullptr || *inBuf == nullptr) {
        return 0;
    }
    const unsigned char *in = reinterpret_cast<const unsigned char *>(*inBuf);
    const unsigned char *const end = in + *inBytesLeft;
    unsigned char *out = outBuf != nullptr ? reinterpret_cast<unsigned char *>(*outBuf) : nullptr;
    size_t room = out != nullptr ? *outBytesLeft : 0;
    int error = 0;
    while (in < end) {
        size_t written = 0;
        const Step step = converter->direction == Direction::kGbkToUtf8 ? GbkToUtf8(in, end, out, room, &written)
                                                                         : Utf8ToGbk(in, end, out, room, &written);
        if (step.error != 0) {
            error = step.error;
            break;
        }
        in += step.length;
        out += written;
        room -= written;
    }
    *inBytesLeft = static_cast<size_t>(end - in);
    *inBuf = const_cast<char *>(reinterpret_cast<const char *>(in));
    if (outBuf != nullptr && *outBuf != nullptr) {
        *outBuf = reinterpret_cast<char *>(out);
        *outBytesLeft = room;
    }
    if (error != 0) {
        errno = error;
        return kFailed;
    }
    return 0;
}

int Close(void *cd)
{
    Converter *converter = static_cast<Converter *>(cd);
    if (cd == reinterpret_cast<void *>(-1) || converter == nullptr || converter->magic != kMagic) {
        errno = EBADF;
        return -1;
    }
    converter->magic = 0;
    delete converter;
    return 0;
}

}  // namespace kvo_gbk
