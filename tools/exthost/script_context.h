#ifndef KVO_EXTHOST_SCRIPT_CONTEXT_H
#define KVO_EXTHOST_SCRIPT_CONTEXT_H

// A calling script as a native sees it, laid out as exthost's: one block of
// memory addressed by cells, strings and buffers placed in it with guard
// bytes between them, and the host's string and error calls. A native gets
// the table of its own SourceMod line: both serve the same memory with the
// same behaviour, and every other slot of either stops the host by name.

#include <stdarg.h>
#include <stddef.h>

#include "observer.h"
#include "sourcemod_line.h"
#include "sp_vm_api.h"
#include "text.h"
#include "unexpected.h"

// The table's destructor slots. Under mingw (the host tests' library) the
// one destructor slot of a Microsoft-built server is a placeholder
// (sdk_abi.h), served like every other method. The host destroys its own
// contexts, so the only way a deleting destructor ends here is an extension
// that deleted the host's object.
#if defined(_WIN32) && !defined(_MSC_VER)
#define EXTHOST_CONTEXT_DESTRUCTOR(name) \
    ~name() {}                           \
    EXTHOST_UNEXPECTED(IPluginContext, ScalarDeletingDestructor)
#else
#define EXTHOST_CONTEXT_DESTRUCTOR(name) ~name() override {}
#endif
#define EXTHOST_CONTEXT_TABLE_COMMON(name)                                                            \
public:                                                                                               \
    explicit name(ScriptContext *context) : m_context(context) {}                                     \
    EXTHOST_CONTEXT_DESTRUCTOR(name)                                                                  \
    name(const name &) = delete;                                                                      \
    name &operator=(const name &) = delete;                                                           \
    static void operator delete(void *) { ::exthost::UnexpectedCall("IPluginContext::~IPluginContext"); } \
    int LocalToString(cell_t local_addr, char **addr) override                                        \
    {                                                                                                 \
        return m_context->LocalToString(local_addr, addr);                                            \
    }                                                                                                 \
    int StringToLocal(cell_t local_addr, size_t bytes, const char *source) override                   \
    {                                                                                                 \
        return m_context->StringToLocal(local_addr, bytes, source);                                   \
    }                                                                                                 \
    cell_t ThrowNativeError(const char *msg, ...) override                                            \
    {                                                                                                 \
        va_list ap;                                                                                   \
        va_start(ap, msg);                                                                            \
        cell_t result = m_context->ThrowNativeErrorV(msg, ap);                                        \
        va_end(ap);                                                                                   \
        return result;                                                                                \
    }                                                                                                 \
    /* The native writes both texts with StringToLocal, converted or not. */                          \
    EXTHOST_UNEXPECTED_ARGS(int, IPluginContext, StringToLocalUTF8, (cell_t, size_t, const char *, size_t *)) \
    EXTHOST_UNEXPECTED_ARGS(cell_t, IPluginContext, ThrowNativeErrorEx, (int, const char *, ...))     \
    EXTHOST_UNEXPECTED_ARGS(void, IPluginContext, ReportError, (const char *, ...))                   \
    EXTHOST_UNEXPECTED_ARGS(void, IPluginContext, ReportFatalError, (const char *, ...))              \
    EXTHOST_UNEXPECTED_ARGS(void, IPluginContext, BlamePluginError, (const char *, ...))              \
                                                                                                      \
private:                                                                                              \
    ScriptContext *m_context;                                                                         \
                                                                                                      \
public:

namespace exthost {

class ScriptContext {
public:
    static constexpr int kOk = SourcePawn::SP_ERROR_NONE;
    static constexpr int kInvalidAddress = SourcePawn::SP_ERROR_INVALID_ADDRESS;
    static constexpr unsigned char kGuardByte = 0xA5;
    static constexpr size_t kGuardBytes = 16;  // before and after each placement

    explicit ScriptContext(size_t nMemoryBytes);
    ~ScriptContext();
    ScriptContext(const ScriptContext &) = delete;
    ScriptContext &operator=(const ScriptContext &) = delete;

    // The context as an extension of that line sees it.
    SourcePawn::line1_12::IPluginContext *Table1_12() { return &m_table1_12; }
    SourcePawn::line1_13::IPluginContext *Table1_13() { return &m_table1_13; }
    // Calls a native that an extension of that line registered, with its
    // line's table; params[0] holds the count of arguments. The host keeps
    // every native in the one form its registry declares (the form is a
    // pointer, whatever the table), and gives it back its own form here.
    cell_t CallNative(SourceModLine line, SPVM_NATIVE_FUNC native, const cell_t *params);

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

    // The calls both tables serve, as the server does.
    //
    // An address outside the memory answers SP_ERROR_INVALID_ADDRESS and
    // leaves *addr as it was; any other points *addr into the memory. The
    // memory's last byte is a zero that no placement covers, so no text can
    // run out of it.
    int LocalToString(cell_t local_addr, char **addr);
    // Copies at most bytes - 1 bytes of source (a byte cut) and a
    // terminator, writes nothing when bytes is 0, and trusts the size the
    // script gave, even past its buffer. Refuses addresses outside the
    // memory, and writes that would leave it.
    int StringToLocal(cell_t local_addr, size_t bytes, const char *source);
    // Keeps the message; the script's call is aborted when the native
    // returns, and its result is ignored.
    cell_t ThrowNativeErrorV(const char *msg, va_list ap);

private:
    // SourceMod 1.10 to 1.12's table.
    class Table1_12Impl : public SourcePawn::line1_12::IPluginContext {
        EXTHOST_CONTEXT_TABLE_COMMON(Table1_12Impl)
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
        EXTHOST_UNEXPECTED(IPluginContext, PushCell)
        EXTHOST_UNEXPECTED(IPluginContext, PushCellArray)
        EXTHOST_UNEXPECTED(IPluginContext, PushString)
        EXTHOST_UNEXPECTED(IPluginContext, PushCellsFromArray)
        EXTHOST_UNEXPECTED(IPluginContext, BindNatives)
        EXTHOST_UNEXPECTED(IPluginContext, BindNative)
        EXTHOST_UNEXPECTED(IPluginContext, BindNativeToAny)
        EXTHOST_UNEXPECTED(IPluginContext, Execute)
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
        EXTHOST_UNEXPECTED(IPluginContext, ReportErrorVA)
        EXTHOST_UNEXPECTED(IPluginContext, ReportFatalErrorVA)
        EXTHOST_UNEXPECTED(IPluginContext, ReportErrorNumber)
        EXTHOST_UNEXPECTED(IPluginContext, CreateFrameIterator)
        EXTHOST_UNEXPECTED(IPluginContext, DestroyFrameIterator)
        EXTHOST_UNEXPECTED(IPluginContext, HeapAlloc2dArray)
        EXTHOST_UNEXPECTED(IPluginContext, EnterHeapScope)
        EXTHOST_UNEXPECTED(IPluginContext, LeaveHeapScope)
        EXTHOST_UNEXPECTED(IPluginContext, GetNullFunctionValue)
        EXTHOST_UNEXPECTED(IPluginContext, IsNullFunctionId)
        EXTHOST_UNEXPECTED(IPluginContext, GetFunctionByIdOrNull)
        EXTHOST_UNEXPECTED(IPluginContext, GetFunctionByIdOrError)
    };

    // SourceMod 1.13's table.
    class Table1_13Impl : public SourcePawn::line1_13::IPluginContext {
        EXTHOST_CONTEXT_TABLE_COMMON(Table1_13Impl)
        EXTHOST_UNEXPECTED(IPluginContext, GetPubvarByIndex)
        EXTHOST_UNEXPECTED(IPluginContext, FindPubvarByName)
        EXTHOST_UNEXPECTED(IPluginContext, GetPubvarAddrs)
        EXTHOST_UNEXPECTED(IPluginContext, GetPubVarsNum)
        EXTHOST_UNEXPECTED(IPluginContext, GetFunctionByName)
        EXTHOST_UNEXPECTED(IPluginContext, GetFunctionById)
        EXTHOST_UNEXPECTED(IPluginContext, IsDebugging)
        EXTHOST_UNEXPECTED(IPluginContext, IsPaused)
        EXTHOST_UNEXPECTED(IPluginContext, GetMemUsage)
        EXTHOST_UNEXPECTED(IPluginContext, GetFilename)
        EXTHOST_UNEXPECTED(IPluginContext, UsesDirectArrays)
        EXTHOST_UNEXPECTED(IPluginContext, LocalToPhysAddr)
        EXTHOST_UNEXPECTED(IPluginContext, GetNullRef)
        EXTHOST_UNEXPECTED(IPluginContext, LocalToStringNULL)
        EXTHOST_UNEXPECTED(IPluginContext, IsInExec)
        EXTHOST_UNEXPECTED(IPluginContext, GetRuntime)
        EXTHOST_UNEXPECTED(IPluginContext, GetLastNativeError)
        EXTHOST_UNEXPECTED(IPluginContext, GetKey)
        EXTHOST_UNEXPECTED(IPluginContext, ReportErrorVA)
        EXTHOST_UNEXPECTED(IPluginContext, ReportFatalErrorVA)
        EXTHOST_UNEXPECTED(IPluginContext, ReportErrorNumber)
        EXTHOST_UNEXPECTED(IPluginContext, CreateFrameIterator)
        EXTHOST_UNEXPECTED(IPluginContext, DestroyFrameIterator)
        EXTHOST_UNEXPECTED(IPluginContext, HeapAlloc2dArray)
        EXTHOST_UNEXPECTED(IPluginContext, EnterHeapScope)
        EXTHOST_UNEXPECTED(IPluginContext, LeaveHeapScope)
        EXTHOST_UNEXPECTED(IPluginContext, GetNullFunctionValue)
        EXTHOST_UNEXPECTED(IPluginContext, IsNullFunctionId)
        EXTHOST_UNEXPECTED(IPluginContext, GetFunctionByIdOrNull)
        EXTHOST_UNEXPECTED(IPluginContext, GetFunctionByIdOrError)
        EXTHOST_UNEXPECTED(IPluginContext, LocalToArrayPtr)
        EXTHOST_UNEXPECTED(IPluginContext, GetArrayData)
        EXTHOST_UNEXPECTED(IPluginContext, GetBaseRuntime)
        EXTHOST_UNEXPECTED(IPluginContext, GetEnvironment)
    };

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
    Table1_12Impl m_table1_12{this};
    Table1_13Impl m_table1_13{this};
};

}  // namespace exthost

#undef EXTHOST_CONTEXT_TABLE_COMMON
#undef EXTHOST_CONTEXT_DESTRUCTOR

#endif
