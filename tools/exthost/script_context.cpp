/*
 * Lays a script's strings and buffers out in one zero-terminated block, runs natives against it
 * and checks afterwards what they touched. Place hands out ascending addresses for PutString and
 * PutBuffer and records each range; the read calls and GuardsIntact work from that record. Calls
 * made by a native arrive through either table and check only the bounds of the block, so a write
 * past a buffer succeeds and shows up later in GuardsIntact.
 */
#include "script_context.h"

#include <stdarg.h>

#include "platform.h"

namespace exthost {

ScriptContext::ScriptContext(size_t nMemoryBytes)
{
    // The terminator byte added below would wrap the largest size_t to 0.
    if (nMemoryBytes >= static_cast<size_t>(-1)) {
        OutOfMemory();
    }
    m_memorySize = nMemoryBytes + 1;
    m_memory = static_cast<unsigned char *>(Allocate(m_memorySize));
    if (m_memory == nullptr) {
        OutOfMemory();
    }
    __builtin_memset(m_memory, kGuardByte, m_memorySize);
    m_memory[m_memorySize - 1] = 0;
}

ScriptContext::~ScriptContext()
{
    Release(m_memory);
}

// The sign is tested before the cast, which would turn a negative cell into a huge offset. The
// terminator byte counts as inside: with 100 bytes requested, 0 to 100 pass.
bool ScriptContext::InMemory(cell_t addr) const
{
    return addr >= 0 && static_cast<size_t>(addr) < m_memorySize;
}

cell_t ScriptContext::Place(size_t nBytes)
{
    // Script addresses are cells: the whole memory must stay addressable.
    // The last byte is the memory's terminator, never part of a placement.
    const size_t nLimit = m_memorySize - 1 < 0x7FFFFFFFu ? m_memorySize - 1 : 0x7FFFFFFFu;
    // Each test keeps the next subtraction from wrapping. With 100 bytes and m_next at 16, the
    // largest placement is 68, leaving 16 guard bytes behind it.
    if (m_next > nLimit || nBytes > nLimit - m_next || kGuardBytes > nLimit - m_next - nBytes) {
        return -1;
    }
    size_t nStart = m_next;
    m_placements.Push(Placement{nStart, nBytes});
    m_next = nStart + nBytes + kGuardBytes;
    return static_cast<cell_t>(nStart);
}

cell_t ScriptContext::PutString(const char *data, size_t nBytes)
{
    cell_t addr = Place(nBytes + 1);
    if (addr >= 0) {
        unsigned char *pDest = m_memory + static_cast<size_t>(addr);
        if (nBytes > 0) {
            __builtin_memcpy(pDest, data, nBytes);
        }
        pDest[nBytes] = '\0';
    }
    return addr;
}

cell_t ScriptContext::PutBuffer(size_t nBytes, char fill)
{
    cell_t addr = Place(nBytes);
    if (addr >= 0 && nBytes > 0) {
        __builtin_memset(m_memory + static_cast<size_t>(addr), static_cast<unsigned char>(fill), nBytes);
    }
    return addr;
}

// Matches the start of a placement only; an address further inside one finds nothing.
const ScriptContext::Placement *ScriptContext::Find(cell_t addr) const
{
    for (size_t i = 0; i < m_placements.Size(); ++i) {
        if (addr >= 0 && m_placements[i].start == static_cast<size_t>(addr)) {
            return &m_placements[i];
        }
    }
    return nullptr;
}

const char *ScriptContext::BytesAt(cell_t addr, size_t *pLength) const
{
    const Placement *placement = Find(addr);
    if (placement == nullptr) {
        *pLength = 0;
        return "";
    }
    *pLength = placement->size;
    return reinterpret_cast<const char *>(m_memory) + placement->start;
}

const char *ScriptContext::StringAt(cell_t addr, size_t *pLength) const
{
    size_t nSize = 0;
    const char *pBegin = BytesAt(addr, &nSize);
    size_t nLen = 0;
    while (nLen < nSize && pBegin[nLen] != '\0') {
        ++nLen;
    }
    *pLength = nLen;
    return pBegin;
}

// Needs the placements in ascending order, which Place ensures. nPos skips each placement, so the
// leading guard, the gaps and the unused tail are all compared.
bool ScriptContext::GuardsIntact() const
{
    size_t nPos = 0;
    for (size_t i = 0; i < m_placements.Size(); ++i) {
        for (; nPos < m_placements[i].start; ++nPos) {
            if (m_memory[nPos] != kGuardByte) {
                return false;
            }
        }
        nPos = m_placements[i].start + m_placements[i].size;
    }
    for (; nPos + 1 < m_memorySize; ++nPos) {
        if (m_memory[nPos] != kGuardByte) {
            return false;
        }
    }
    return m_memory[m_memorySize - 1] == 0;
}

int ScriptContext::LocalToString(cell_t local_addr, char **addr)
{
    if (!InMemory(local_addr)) {
        return kInvalidAddress;
    }
    *addr = reinterpret_cast<char *>(m_memory + static_cast<size_t>(local_addr));
    return kOk;
}

int ScriptContext::StringToLocal(cell_t local_addr, size_t bytes, const char *source)
{
    // Told before the checks, so refused writes are seen too.
    if (m_observer != nullptr) {
        m_observer->OnStringWrite(local_addr, bytes, source);
    }
    // The real host would crash on a null source; here it is only refused,
    // and the buffer left as it was shows it.
    if (source == nullptr || !InMemory(local_addr)) {
        return kInvalidAddress;
    }
    if (bytes == 0) {
        return kOk;
    }
    size_t nLen = Length(source);
    if (nLen >= bytes) {
        nLen = bytes - 1;
    }
    size_t nStart = static_cast<size_t>(local_addr);
    // The write may not reach the memory's own terminator.
    if (nLen >= m_memorySize - 1 - nStart) {
        return kInvalidAddress;
    }
    // The source may overlap the destination, since LocalToString hands out pointers into this
    // same block.
    __builtin_memmove(m_memory + nStart, source, nLen);
    m_memory[nStart + nLen] = '\0';
    return kOk;
}

// A later message replaces the earlier one; the flag stays set for the context's lifetime.
cell_t ScriptContext::ThrowNativeErrorV(const char *msg, va_list ap)
{
    m_nativeError.Clear();
    m_nativeError.AppendFormatV(msg, ap);
    m_errorThrown = true;
    return 0;
}

cell_t ScriptContext::CallNative(SourceModLine line, SPVM_NATIVE_FUNC native, const cell_t *params)
{
    if (line == SourceModLine::k1_13) {
        // Back to the form the extension declared it with.
        return reinterpret_cast<SourcePawn::line1_13::NativeFunc>(native)(Table1_13(), params);
    }
    return reinterpret_cast<SourcePawn::line1_12::NativeFunc>(native)(Table1_12(), params);
}

}  // namespace exthost
