/*
 * Carries texts between the two string types and compares or prints them by length and bytes, so a
 * zero byte inside a text counts like any other.
 */
#ifndef KVO_BYTE_STRING_STD_H
#define KVO_BYTE_STRING_STD_H

// The reader's texts beside std::string, for the tools, tests, fuzzers and
// benchmarks, which keep the C++ standard library; the library itself never
// includes this.

#include <ostream>
#include <string>

#include "byte_string.h"

inline std::string ToStdString(const CByteString &str)
{
    return std::string(str.data(), str.size());
}

// A string beyond MAX_LENGTH comes back cut, so it no longer equals its source.
inline CByteString ToByteString(const std::string &str)
{
    return CByteString(str.data(), str.size());
}

inline bool operator==(const CByteString &a, const std::string &b)
{
    return a.size() == b.size() && b.compare(0, b.size(), a.data(), a.size()) == 0;
}

inline bool operator==(const std::string &a, const CByteString &b)
{
    // Swapping the operands picks the overload above; keeping their order would recurse forever.
    return b == a;
}

inline bool operator!=(const CByteString &a, const std::string &b)
{
    return !(a == b);
}

inline bool operator!=(const std::string &a, const CByteString &b)
{
    return !(b == a);
}

inline bool operator==(const CByteString &a, const CByteString &b)
{
    return ToStdString(a) == ToStdString(b);
}

inline bool operator==(const CByteString &a, const char *b)
{
    // b must not be null and is read up to its first zero byte.
    return a == std::string(b);
}

inline bool operator!=(const CByteString &a, const CByteString &b)
{
    return !(a == b);
}

inline std::ostream &operator<<(std::ostream &out, const CByteString &str)
{
    return out << ToStdString(str);
}

#endif
