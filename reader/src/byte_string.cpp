/*
 * Holds a text as a growing, zero-terminated heap block whose capacity counts the terminator.
 * Appending and assigning both get room through Reserve, and nothing throws: a failed allocation
 * makes push_back return false, while assign leaves the text empty.
 */
#include "byte_string.h"

#include <stdlib.h>
#include <string.h>

CByteString::CByteString(const char *pszText, size_t nLength) : m_pData(NULL), m_nLength(0), m_nCapacity(0)
{
    assign(pszText, nLength);
}

CByteString::CByteString(const CByteString &other) : m_pData(NULL), m_nLength(0), m_nCapacity(0)
{
    assign(other.data(), other.size());
}

CByteString &CByteString::operator=(const CByteString &other)
{
    if (this != &other) {
        assign(other.data(), other.size());
    }
    return *this;
}

CByteString::~CByteString()
{
    free(m_pData);
}

void CByteString::clear()
{
    // The block is kept, so the next text can reuse it.
    m_nLength = 0;
    if (m_pData != NULL) {
        m_pData[0] = '\0';
    }
}

bool CByteString::Reserve(size_t nCapacity)
{
    if (nCapacity <= m_nCapacity) {
        return true;
    }
    // realloc leaves the old block intact on failure, so the members still describe a valid text.
    char *pGrown = static_cast<char *>(realloc(m_pData, nCapacity));
    if (pGrown == NULL) {
        return false;
    }
    m_pData = pGrown;
    m_nCapacity = nCapacity;
    return true;
}

bool CByteString::push_back(char c)
{
    if (m_nLength >= MAX_LENGTH) {
        return false;
    }
    // Room is needed for the character and its terminator: at capacity 64, length 62 still fits
    // and length 63 grows to 128.
    if (m_nLength + 1 >= m_nCapacity) {
        // Doubling from a size that holds every real text at once.
        size_t nWanted = m_nCapacity == 0 ? 64 : m_nCapacity * 2;
        if (nWanted > MAX_LENGTH + 1) {
            nWanted = MAX_LENGTH + 1;
        }
        if (!Reserve(nWanted)) {
            return false;
        }
    }
    m_pData[m_nLength++] = c;
    m_pData[m_nLength] = '\0';
    return true;
}

void CByteString::assign(const char *pszText, size_t nLength)
{
    if (nLength > MAX_LENGTH) {
        nLength = MAX_LENGTH;
    }
    if (!Reserve(nLength + 1)) {
        clear();
        return;
    }
    // A null pszText is fine with length 0.
    if (nLength > 0) {
        memmove(m_pData, pszText, nLength);
    }
    m_nLength = nLength;
    m_pData[m_nLength] = '\0';
}
