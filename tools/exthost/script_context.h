#ifndef KVO_EXTHOST_SCRIPT_CONTEXT_H
#define KVO_EXTHOST_SCRIPT_CONTEXT_H

// A calling script as a native sees it: one block of memory addressed by
// cells, strings and buffers placed in it, and the two string operations
// of the host. Every byte outside the placed strings and buffers holds a
// guard value, so a write past any buffer can be found afterwards.

#include <stddef.h>

#include <string>
#include <vector>

#include "sp_vm_api.h"

namespace exthost {

class ScriptContext : public SourcePawn::IPluginContext {
public:
    static constexpr int kOk = 0;
    static constexpr int kInvalidAddress = 1;
    static constexpr unsigned char kGuardByte = 0xA5;
    static constexpr size_t kGuardBytes = 16;  // before and after each placement

    struct StringWrite {
        cell_t addr;
        size_t bytes;
        std::string source;
    };

    explicit ScriptContext(size_t nMemoryBytes = 64 * 1024);

    // Places a text and its terminator; returns its address, or -1 when the
    // memory is full.
    cell_t PutString(const std::string &text);
    // Places a buffer of nBytes bytes, each set to fill; returns its address,
    // or -1 when the memory is full.
    cell_t PutBuffer(size_t nBytes, char fill = '\0');
    // The text at a placement, up to its terminator or the placement's end.
    std::string GetString(cell_t addr) const;
    // Every byte of a placement.
    std::string GetBytes(cell_t addr) const;
    // True when no byte outside the placements has changed.
    bool GuardsIntact() const;
    // Every StringToLocal call, in order, with what the caller passed.
    const std::vector<StringWrite> &Writes() const { return m_writes; }

    // Only the start of a placement is a text; any other address gives
    // nothing (stricter than a real script's memory, so that no text can
    // run into the guards) and leaves *addr as it was.
    int LocalToString(cell_t local_addr, char **addr) override;
    // As the real host: copies at most bytes - 1 bytes of source and a
    // terminator, writes nothing when bytes is 0, and trusts the size the
    // script gave, even past its buffer. Refuses only addresses outside the
    // memory, and writes that would leave it.
    int StringToLocal(cell_t local_addr, size_t bytes, const char *source) override;

private:
    struct Placement {
        size_t start;
        size_t size;
    };
    const Placement *Find(cell_t addr) const;
    cell_t Place(size_t nBytes);

    std::vector<unsigned char> m_memory;
    std::vector<Placement> m_placements;
    size_t m_next = kGuardBytes;
    std::vector<StringWrite> m_writes;
};

}  // namespace exthost

#endif
