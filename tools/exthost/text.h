#ifndef KVO_EXTHOST_TEXT_H
#define KVO_EXTHOST_TEXT_H

// The few string and container helpers the host needs, without the C++
// standard library: a growable byte string and a growable array of plain
// values. Running out of memory ends the host with a message.

#include <stdarg.h>
#include <stddef.h>

#include "platform.h"

namespace exthost {

size_t Length(const char *psz);
bool Equal(const char *a, const char *b);
bool StartsWith(const char *psz, const char *prefix);
// Writes the decimal digits of nValue, most significant first, into
// szDigits (room for kMaxDigits); returns their count.
const size_t kMaxDigits = 10;
size_t DecimalDigits(unsigned int nValue, char *szDigits);

// Prints that memory ran out and ends the host with status 1.
[[noreturn]] void OutOfMemory();

// A byte string that may hold zero bytes; Data() is always terminated.
class Text {
public:
    Text() = default;
    ~Text() { Release(m_data); }
    Text(const Text &) = delete;
    Text &operator=(const Text &) = delete;

    const char *Data() const { return m_data != nullptr ? m_data : ""; }
    size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    char Back() const { return m_size > 0 ? m_data[m_size - 1] : '\0'; }

    void Clear() { Resize(0); }
    // Cuts to nSize bytes; never grows.
    void Resize(size_t nSize);
    void Append(const char *data, size_t nBytes);
    void Append(const char *psz) { Append(psz, Length(psz)); }
    void Append(char c) { Append(&c, 1); }
    void AppendUnsigned(unsigned int nValue);
    // Appends the formatted text, cut at 1 MiB.
    void AppendFormatV(const char *fmt, va_list ap);
    // Turns every byte from into to.
    void Replace(char from, char to);

private:
    void Reserve(size_t nSize);

    char *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// A growable array of values that are copied as bytes (no constructors or
// destructors of their own).
template <typename T>
class Array {
public:
    Array() = default;
    ~Array() { Release(m_items); }
    Array(const Array &) = delete;
    Array &operator=(const Array &) = delete;

    size_t Size() const { return m_size; }
    const T &operator[](size_t i) const { return m_items[i]; }

    void Push(const T &item) { Insert(m_size, item); }
    // Puts the item at index at (at most Size()), moving the later ones up.
    void Insert(size_t at, const T &item)
    {
        if (m_size == m_capacity) {
            size_t nCapacity = m_capacity == 0 ? 8 : m_capacity * 2;
            if (nCapacity > static_cast<size_t>(-1) / sizeof(T)) {
                OutOfMemory();
            }
            void *pItems = Reallocate(m_items, nCapacity * sizeof(T));
            if (pItems == nullptr) {
                OutOfMemory();
            }
            m_items = static_cast<T *>(pItems);
            m_capacity = nCapacity;
        }
        __builtin_memmove(static_cast<void *>(m_items + at + 1), static_cast<const void *>(m_items + at),
                          (m_size - at) * sizeof(T));
        __builtin_memcpy(static_cast<void *>(m_items + at), &item, sizeof(T));
        ++m_size;
    }
    // Drops the item at index at, moving the later ones down.
    void Erase(size_t at)
    {
        if (at >= m_size) {
            return;
        }
        __builtin_memmove(static_cast<void *>(m_items + at), static_cast<const void *>(m_items + at + 1),
                          (m_size - at - 1) * sizeof(T));
        --m_size;
    }

private:
    T *m_items = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

}  // namespace exthost

#endif
