#ifndef KVO_EXTHOST_SCRIPT_CONTEXT_H
#define KVO_EXTHOST_SCRIPT_CONTEXT_H

// A calling script as a native sees it: one block of memory addressed by
// cells, strings and buffers placed in it, and the host's string and error
// calls. Every byte outside the placed strings and buffers holds a guard
// value, so a write past any buffer can be found afterwards.

#include <stddef.h>

#include <string>
#include <vector>

#include "sp_vm_api.h"
#include "unexpected.h"

namespace exthost {

class ScriptContext : public SourcePawn::IPluginContext {
public:
    static constexpr int kOk = SourcePawn::SP_ERROR_NONE;
    static constexpr int kInvalidAddress = SourcePawn::SP_ERROR_INVALID_ADDRESS;
    static constexpr unsigned char kGuardByte = 0xA5;
    static constexpr size_t kGuardBytes = 16;  // before and after each placement

    struct StringWrite {
        cell_t addr;
        size_t bytes;
        std::string source;
    };

    explicit ScriptContext(size_t nMemoryBytes = 64 * 1024);
    ~ScriptContext() = default;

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
    // The message of the last ThrowNativeError; the script's call is
    // aborted when one was thrown.
    bool ErrorThrown() const { return m_errorThrown; }
    const std::string &NativeError() const { return m_nativeError; }

#if defined(_WIN32) && !defined(_MSC_VER)
    EXTHOST_UNEXPECTED(IPluginContext, ScalarDeletingDestructor)
#endif
    EXTHOST_UNEXPECTED(IPluginContext, GetVirtualMachine)
    EXTHOST_UNEXPECTED(IPluginContext, GetContext)
    EXTHOST_UNEXPECTED(IPluginContext, IsDebugging)
    EXTHOST_UNEXPECTED(IPluginContext, SetDebugBreak)
    EXTHOST_UNEXPECTED(IPluginContext, GetDebugInfo)
    EXTHOST_UNEXPECTED(IPluginContext, HeapAlloc)
    EXTHOST_UNEXPECTED(IPluginContext, HeapPop)
    EXTHOST_UNEXPECTED(IPluginContext, HeapRelease)
    EXTHOST_UNEXPECTED(IPluginContext, FindNativeByName)
    EXTHOST_UNEXPECTED(IPluginContext, GetNativeByIndex)
    EXTHOST_UNEXPECTED(IPluginContext, GetNativesNum)
    EXTHOST_UNEXPECTED(IPluginContext, FindPublicByName)
    EXTHOST_UNEXPECTED(IPluginContext, GetPublicByIndex)
    EXTHOST_UNEXPECTED(IPluginContext, GetPublicsNum)
    EXTHOST_UNEXPECTED(IPluginContext, GetPubvarByIndex)
    EXTHOST_UNEXPECTED(IPluginContext, FindPubvarByName)
    EXTHOST_UNEXPECTED(IPluginContext, GetPubvarAddrs)
    EXTHOST_UNEXPECTED(IPluginContext, GetPubVarsNum)
    EXTHOST_UNEXPECTED(IPluginContext, LocalToPhysAddr)
    // As the server: an address outside the memory answers
    // SP_ERROR_INVALID_ADDRESS and leaves *addr as it was; any other points
    // *addr into the memory. The memory's last byte is a zero that no
    // placement covers, so no text can run out of it.
    int LocalToString(cell_t local_addr, char **addr) override;
    // As the server: copies at most bytes - 1 bytes of source (a byte cut)
    // and a terminator, writes nothing when bytes is 0, and trusts the size
    // the script gave, even past its buffer. Refuses addresses outside the
    // memory, and writes that would leave it.
    int StringToLocal(cell_t local_addr, size_t bytes, const char *source) override;
    // The native writes both texts with StringToLocal, converted or not.
    EXTHOST_UNEXPECTED_ARGS(int, IPluginContext, StringToLocalUTF8, (cell_t, size_t, const char *, size_t *))
    EXTHOST_UNEXPECTED(IPluginContext, PushCell)
    EXTHOST_UNEXPECTED(IPluginContext, PushCellArray)
    EXTHOST_UNEXPECTED(IPluginContext, PushString)
    EXTHOST_UNEXPECTED(IPluginContext, PushCellsFromArray)
    EXTHOST_UNEXPECTED(IPluginContext, BindNatives)
    EXTHOST_UNEXPECTED(IPluginContext, BindNative)
    EXTHOST_UNEXPECTED(IPluginContext, BindNativeToAny)
    EXTHOST_UNEXPECTED(IPluginContext, Execute)
    EXTHOST_UNEXPECTED_ARGS(cell_t, IPluginContext, ThrowNativeErrorEx, (int, const char *, ...))
    // Keeps the message; the script's call is aborted when the native
    // returns, and its result is ignored.
    cell_t ThrowNativeError(const char *msg, ...) override;
    EXTHOST_UNEXPECTED(IPluginContext, GetFunctionByName)
    EXTHOST_UNEXPECTED(IPluginContext, GetFunctionById)
    EXTHOST_UNEXPECTED(IPluginContext, GetIdentity)
    EXTHOST_UNEXPECTED(IPluginContext, GetNullRef)
    EXTHOST_UNEXPECTED(IPluginContext, LocalToStringNULL)
    EXTHOST_UNEXPECTED(IPluginContext, BindNativeToIndex)
    EXTHOST_UNEXPECTED(IPluginContext, IsInExec)
    EXTHOST_UNEXPECTED(IPluginContext, GetRuntime)
    EXTHOST_UNEXPECTED(IPluginContext, Execute2)
    EXTHOST_UNEXPECTED(IPluginContext, GetLastNativeError)
    EXTHOST_UNEXPECTED(IPluginContext, GetLocalParams)
    EXTHOST_UNEXPECTED(IPluginContext, SetKey)
    EXTHOST_UNEXPECTED(IPluginContext, GetKey)
    EXTHOST_UNEXPECTED(IPluginContext, ClearLastNativeError)
    EXTHOST_UNEXPECTED(IPluginContext, APIv2)
    EXTHOST_UNEXPECTED_ARGS(void, IPluginContext, ReportError, (const char *, ...))
    EXTHOST_UNEXPECTED(IPluginContext, ReportErrorVA)
    EXTHOST_UNEXPECTED_ARGS(void, IPluginContext, ReportFatalError, (const char *, ...))
    EXTHOST_UNEXPECTED(IPluginContext, ReportFatalErrorVA)
    EXTHOST_UNEXPECTED(IPluginContext, ReportErrorNumber)
    EXTHOST_UNEXPECTED_ARGS(void, IPluginContext, BlamePluginError, (const char *, ...))
    EXTHOST_UNEXPECTED(IPluginContext, CreateFrameIterator)
    EXTHOST_UNEXPECTED(IPluginContext, DestroyFrameIterator)
    EXTHOST_UNEXPECTED(IPluginContext, HeapAlloc2dArray)
    EXTHOST_UNEXPECTED(IPluginContext, EnterHeapScope)
    EXTHOST_UNEXPECTED(IPluginContext, LeaveHeapScope)
    EXTHOST_UNEXPECTED(IPluginContext, GetNullFunctionValue)
    EXTHOST_UNEXPECTED(IPluginContext, IsNullFunctionId)
    EXTHOST_UNEXPECTED(IPluginContext, GetFunctionByIdOrNull)
    EXTHOST_UNEXPECTED(IPluginContext, GetFunctionByIdOrError)

private:
    struct Placement {
        size_t start;
        size_t size;
    };
    const Placement *Find(cell_t addr) const;
    cell_t Place(size_t nBytes);
    bool InMemory(cell_t addr) const;

    std::vector<unsigned char> m_memory;
    std::vector<Placement> m_placements;
    size_t m_next = kGuardBytes;
    std::vector<StringWrite> m_writes;
    bool m_errorThrown = false;
    std::string m_nativeError;
};

}  // namespace exthost

#endif
