#ifndef KVO_EXTHOST_SCRIPT_CONTEXT_H
#define KVO_EXTHOST_SCRIPT_CONTEXT_H

// A calling script as a native sees it, laid out as exthost's: one block of
// memory addressed by cells, strings and buffers placed in it with guard
// bytes between them, and the host's string and error calls.

#include <stddef.h>

#include "observer.h"
#include "sp_vm_api.h"
#include "text.h"
#include "unexpected.h"

namespace exthost {

class ScriptContext : public SourcePawn::IPluginContext {
public:
    static constexpr int kOk = SourcePawn::SP_ERROR_NONE;
    static constexpr int kInvalidAddress = SourcePawn::SP_ERROR_INVALID_ADDRESS;
    static constexpr unsigned char kGuardByte = 0xA5;
    static constexpr size_t kGuardBytes = 16;  // before and after each placement

    explicit ScriptContext(size_t nMemoryBytes);
#if defined(_WIN32) && !defined(_MSC_VER)
    // mingw's build (the host tests' library): the one destructor slot of a
    // Microsoft-built server is a placeholder there (sdk_abi.h), served
    // like every other method.
    ~ScriptContext();
    EXTHOST_UNEXPECTED(IPluginContext, ScalarDeletingDestructor)
#else
    ~ScriptContext() override;
#endif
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
    // Every byte of a placement; none for an address that is no placement.
    const char *BytesAt(cell_t addr, size_t *pLength) const;
    // Told of every StringToLocal call; it must outlive the context.
    void SetObserver(IHostObserver *observer) { m_observer = observer; }
    // True when no byte outside the placements has changed.
    bool GuardsIntact() const;
    // Whether the native called ThrowNativeError, and its message.
    bool ErrorThrown() const { return m_errorThrown; }
    const Text &NativeError() const { return m_nativeError; }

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

    unsigned char *m_memory;
    size_t m_memorySize;
    Array<Placement> m_placements;
    size_t m_next = kGuardBytes;
    bool m_errorThrown = false;
    Text m_nativeError;
    IHostObserver *m_observer = nullptr;
};

}  // namespace exthost

#endif
