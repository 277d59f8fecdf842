#ifndef KVO_BYTE_STRING_H
#define KVO_BYTE_STRING_H

// The reader's texts: a growable run of bytes over malloc/realloc, always
// terminated. The library uses no part of the C++ runtime library, so that a
// server needs nothing of ours beyond its C library: std::string would tie
// the library to the server's libstdc++ and its version.
//
// A text keeps at most MAX_LENGTH bytes. Real texts are a few dozen bytes;
// only a damaged file holds longer runs without a zero byte, and those are
// cut there instead of growing with the file. The reader still counts the
// whole run, so the offsets that follow a text do not depend on the cut.

#include <stddef.h>

class CByteString {
public:
    static const size_t MAX_LENGTH = 65535;

    CByteString() : m_pData(NULL), m_nLength(0), m_nCapacity(0) {}
    CByteString(const char *pszText, size_t nLength);
    CByteString(const CByteString &other);
    CByteString &operator=(const CByteString &other);
    ~CByteString();

    const char *data() const { return m_pData != NULL ? m_pData : ""; }
    const char *c_str() const { return data(); }
    size_t size() const { return m_nLength; }
    bool empty() const { return m_nLength == 0; }

    void clear();
    // Appends one byte; false, and nothing appended, once the text holds
    // MAX_LENGTH bytes or memory runs out.
    bool push_back(char c);
    // Replaces the text with nLength bytes (cut to MAX_LENGTH).
    void assign(const char *pszText, size_t nLength);

private:
    bool Reserve(size_t nCapacity);

    char *m_pData;
    size_t m_nLength;
    size_t m_nCapacity;  // bytes allocated, the terminator's included
};

#endif
