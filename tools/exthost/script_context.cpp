#include "script_context.h"

#include <stdarg.h>
#include <string.h>

#include <algorithm>

#include "format.h"

namespace exthost {

ScriptContext::ScriptContext(size_t nMemoryBytes) : m_memory(nMemoryBytes + 1, kGuardByte)
{
    m_memory.back() = 0;
}

bool ScriptContext::InMemory(cell_t addr) const
{
    return addr >= 0 && static_cast<size_t>(addr) < m_memory.size();
}

cell_t ScriptContext::Place(size_t nBytes)
{
    // Script addresses are cells: the whole memory must stay addressable.
    // The last byte is the memory's terminator, never part of a placement.
    const size_t nLimit = std::min(m_memory.size() - 1, static_cast<size_t>(0x7FFFFFFF));
    if (m_next > nLimit || nBytes > nLimit - m_next || kGuardBytes > nLimit - m_next - nBytes) {
        return -1;
    }
    size_t nStart = m_next;
    m_placements.push_back({nStart, nBytes});
    m_next = nStart + nBytes + kGuardBytes;
    return static_cast<cell_t>(nStart);
}

cell_t ScriptContext::PutString(const std::string &text)
{
    cell_t addr = Place(text.size() + 1);
    if (addr >= 0) {
        memcpy(&m_memory[static_cast<size_t>(addr)], text.c_str(), text.size() + 1);
    }
    return addr;
}

cell_t ScriptContext::PutBuffer(size_t nBytes, char fill)
{
    cell_t addr = Place(nBytes);
    if (addr >= 0 && nBytes > 0) {
        memset(&m_memory[static_cast<size_t>(addr)], static_cast<unsigned char>(fill), nBytes);
    }
    return addr;
}

const ScriptContext::Placement *ScriptContext::Find(cell_t addr) const
{
    for (const Placement &placement : m_placements) {
        if (addr >= 0 && placement.start == static_cast<size_t>(addr)) {
            return &placement;
        }
    }
    return nullptr;
}

std::string ScriptContext::GetBytes(cell_t addr) const
{
    const Placement *placement = Find(addr);
    if (placement == nullptr) {
        return std::string();
    }
    const char *pBegin = reinterpret_cast<const char *>(m_memory.data()) + placement->start;
    return std::string(pBegin, placement->size);
}

std::string ScriptContext::GetString(cell_t addr) const
{
    std::string strBytes = GetBytes(addr);
    return strBytes.substr(0, strBytes.find('\0'));
}

bool ScriptContext::GuardsIntact() const
{
    size_t nPos = 0;
    for (const Placement &placement : m_placements) {
        for (; nPos < placement.start; ++nPos) {
            if (m_memory[nPos] != kGuardByte) {
                return false;
            }
        }
        nPos = placement.start + placement.size;
    }
    for (; nPos + 1 < m_memory.size(); ++nPos) {
        if (m_memory[nPos] != kGuardByte) {
            return false;
        }
    }
    return m_memory.back() == 0;
}

int ScriptContext::LocalToString(cell_t local_addr, char **addr)
{
    if (!InMemory(local_addr)) {
        return kInvalidAddress;
    }
    *addr = reinterpret_cast<char *>(&m_memory[static_cast<size_t>(local_addr)]);
    return kOk;
}

int ScriptContext::StringToLocal(cell_t local_addr, size_t bytes, const char *source)
{
    m_writes.push_back({local_addr, bytes, source != nullptr ? source : ""});
    // The real host would crash on a null source; here it is only refused,
    // and the buffer left as it was shows it.
    if (source == nullptr || !InMemory(local_addr)) {
        return kInvalidAddress;
    }
    if (bytes == 0) {
        return kOk;
    }
    size_t nLen = strlen(source);
    if (nLen >= bytes) {
        nLen = bytes - 1;
    }
    size_t nStart = static_cast<size_t>(local_addr);
    // The write may not reach the memory's own terminator.
    if (nLen >= m_memory.size() - 1 - nStart) {
        return kInvalidAddress;
    }
    memmove(&m_memory[nStart], source, nLen);
    m_memory[nStart + nLen] = '\0';
    return kOk;
}

cell_t ScriptContext::ThrowNativeError(const char *msg, ...)
{
    va_list ap;
    va_start(ap, msg);
    m_nativeError = FormatV(msg, ap);
    va_end(ap);
    m_errorThrown = true;
    return 0;
}

}  // namespace exthost
