#ifndef KVO_EXTHOST_MSVC_SCRIPT_CONTEXT_H
#define KVO_EXTHOST_MSVC_SCRIPT_CONTEXT_H

// A calling script as a native sees it, laid out as exthost's: one block of
// memory addressed by cells, strings and buffers placed in it with guard
// bytes between them, and the host's string and error calls.

#include <stddef.h>

#include "sp_vm_api.h"
#include "text.h"
#include "unexpected.h"

#if defined(_WIN32) && !defined(_MSC_VER)
#error "this host plays a server built with Microsoft's compiler: build it with clang --target=i686-pc-windows-msvc, not mingw"
#endif

namespace exthost_msvc {

class ScriptContext : public SourcePawn::IPluginContext {
public:
    static constexpr int kOk = SourcePawn::SP_ERROR_NONE;
    static constexpr int kInvalidAddress = SourcePawn::SP_ERROR_INVALID_ADDRESS;
    static constexpr unsigned char kGuardByte = 0xA5;
    static constexpr size_t kGuardBytes = 16;  // before and after each placement

    explicit ScriptContext(size_t nMemoryBytes);
    ~ScriptContext() override;
    ScriptContext(const ScriptContext &) = delete;
    ScriptContext &operator=(const ScriptContext &) = delete;

    // The table's destructor slot is served like every other: the host
    // destroys its own contexts, so the only way a deleting destructor
    // ends here is an extension that deleted the host's object.
    static void operator delete(void *) { UnexpectedCall("IPluginContext::~IPluginContext"); }

    // Places nBytes of text and a terminator; returns its address, or -1
    // when the memory is full.
    cell_t PutString(const char *data, size_t nBytes);
    // Places a buffer of nBytes bytes, each set to fill; returns its
    // address, or -1 when the memory is full.
    cell_t PutBuffer(size_t nBytes, char fill);
    // The text at a placement, up to its terminator or the placement's end;
    // empty for an address that is no placement.
    const char *StringAt(cell_t addr, size_t *pLength) const;
    // True when no byte outside the placements has changed.
    bool GuardsIntact() const;
    // Whether the native called ThrowNativeError, and its message.
    bool ErrorThrown() const { return m_errorThrown; }
    const Text &NativeError() const { return m_nativeError; }

    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetVirtualMachine)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetContext)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, IsDebugging)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, SetDebugBreak)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetDebugInfo)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, HeapAlloc)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, HeapPop)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, HeapRelease)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, FindNativeByName)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetNativeByIndex)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetNativesNum)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, FindPublicByName)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetPublicByIndex)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetPublicsNum)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetPubvarByIndex)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, FindPubvarByName)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetPubvarAddrs)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetPubVarsNum)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, LocalToPhysAddr)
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
    EXTHOST_MSVC_UNEXPECTED_ARGS(int, IPluginContext, StringToLocalUTF8, (cell_t, size_t, const char *, size_t *))
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, PushCell)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, PushCellArray)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, PushString)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, PushCellsFromArray)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, BindNatives)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, BindNative)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, BindNativeToAny)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, Execute)
    EXTHOST_MSVC_UNEXPECTED_ARGS(cell_t, IPluginContext, ThrowNativeErrorEx, (int, const char *, ...))
    // Keeps the message; the script's call is aborted when the native
    // returns, and its result is ignored.
    cell_t ThrowNativeError(const char *msg, ...) override;
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetFunctionByName)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetFunctionById)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetIdentity)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetNullRef)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, LocalToStringNULL)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, BindNativeToIndex)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, IsInExec)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetRuntime)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, Execute2)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetLastNativeError)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetLocalParams)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, SetKey)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetKey)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, ClearLastNativeError)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, APIv2)
    EXTHOST_MSVC_UNEXPECTED_ARGS(void, IPluginContext, ReportError, (const char *, ...))
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, ReportErrorVA)
    EXTHOST_MSVC_UNEXPECTED_ARGS(void, IPluginContext, ReportFatalError, (const char *, ...))
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, ReportFatalErrorVA)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, ReportErrorNumber)
    EXTHOST_MSVC_UNEXPECTED_ARGS(void, IPluginContext, BlamePluginError, (const char *, ...))
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, CreateFrameIterator)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, DestroyFrameIterator)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, HeapAlloc2dArray)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, EnterHeapScope)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, LeaveHeapScope)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetNullFunctionValue)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, IsNullFunctionId)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetFunctionByIdOrNull)
    EXTHOST_MSVC_UNEXPECTED(IPluginContext, GetFunctionByIdOrError)

private:
    struct Placement {
        size_t start;
        size_t size;
    };
    const Placement *Find(cell_t addr) const;
    cell_t Place(size_t nBytes);
    bool InMemory(cell_t addr) const;

    unsigned char *m_memory;
    size_t m_memorySize;
    Array<Placement> m_placements;
    size_t m_next = kGuardBytes;
    bool m_errorThrown = false;
    Text m_nativeError;
};

}  // namespace exthost_msvc

#endif
