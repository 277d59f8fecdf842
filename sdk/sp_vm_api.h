/*
 * Gives an extension's natives their way back to the script that called them, to turn a script
 * address into text, copy text into the script's memory and raise errors. A call through either
 * class compiles to an index into the host's function table, so position and signature are the
 * whole contract, and a misplaced method calls some other one with no complaint from compiler or
 * linker. The two SourceMod lines order their tables differently, and sm_line.h decides which
 * class goes by the plain name SourcePawn::IPluginContext. The text calls answer with an int, for
 * which the enum names two values.
 */
#ifndef KVO_SDK_SP_VM_API_H
#define KVO_SDK_SP_VM_API_H

#include <stddef.h>

#include "sdk_abi.h"
#include "sp_vm_types.h"

namespace SourcePawn {

// Error codes of the script context's calls.
enum {
    // Success is zero, so a plain non-zero test also catches failure codes that have no name here.
    SP_ERROR_NONE = 0,
    // The host produces this number, so it has to match SourcePawn's own and cannot be renumbered
    // here.
    SP_ERROR_INVALID_ADDRESS = 5,
};

// The calling script as a native sees it on SourceMod 1.10 to 1.12. It
// starts with a virtual destructor, so its slots differ by one between the
// two ABIs (sdk_abi.h): the numbers below are Itanium / Microsoft. See
// IShareSys.h for why unused methods carry no parameters.
namespace line1_12 {

// The table has 64 slots under Itanium and 63 under Microsoft's ABI. Inserting, removing or
// swapping a line shifts the methods after it away from where the host keeps them. All slots are
// pure, so a class that plays the host must define each one before it can be created.
class IPluginContext {
    // Has to come first, since the destructor opens the host's table. With an ordinary virtual
    // destructor under mingw, ThrowNativeError would be called at 33, where a Microsoft-built
    // server keeps GetFunctionByName, instead of at 32. The macro also ends in a public section,
    // which is why the methods below need no access label.
    SMHOST_VIRTUAL_DESTRUCTOR(IPluginContext)                      // 0-1 / 0
    virtual void GetVirtualMachine() = 0;                          // 2 / 1
    // Entries written as void with no parameters only hold their place. Calling one means first
    // giving it the host's real signature on the same line: on 32-bit Windows a non-variadic
    // method removes its own arguments from the stack, so a call that passed none would leave the
    // stack unbalanced.
    virtual void GetContext() = 0;                                 // 3 / 2
    virtual void IsDebugging() = 0;                                // 4 / 3
    virtual void SetDebugBreak() = 0;                              // 5 / 4
    virtual void GetDebugInfo() = 0;                               // 6 / 5
    virtual void HeapAlloc() = 0;                                  // 7 / 6
    virtual void HeapPop() = 0;                                    // 8 / 7
    virtual void HeapRelease() = 0;                                // 9 / 8
    virtual void FindNativeByName() = 0;                           // 10 / 9
    virtual void GetNativeByIndex() = 0;                           // 11 / 10
    virtual void GetNativesNum() = 0;                              // 12 / 11
    virtual void FindPublicByName() = 0;                           // 13 / 12
    virtual void GetPublicByIndex() = 0;                           // 14 / 13
    virtual void GetPublicsNum() = 0;                              // 15 / 14
    virtual void GetPubvarByIndex() = 0;                           // 16 / 15
    virtual void FindPubvarByName() = 0;                           // 17 / 16
    virtual void GetPubvarAddrs() = 0;                             // 18 / 17
    virtual void GetPubVarsNum() = 0;                              // 19 / 18
    virtual void LocalToPhysAddr() = 0;                            // 20 / 19
    // Points *addr at the text stored at the script address; for an address
    // outside the script's memory answers SP_ERROR_INVALID_ADDRESS and
    // leaves *addr as it was.
    virtual int LocalToString(cell_t local_addr, char **addr) = 0;  // 21 / 20
    // Copies at most bytes - 1 bytes of source (a plain byte cut) to the
    // script address and terminates them; writes nothing when bytes is 0.
    virtual int StringToLocal(cell_t local_addr, size_t bytes, const char *source) = 0;  // 22 / 21
    // Differs from StringToLocal in where it cuts: a UTF-8 character that does not fit whole is
    // dropped. With maxbytes 3, an "a" followed by a two-byte character is stored as "a" alone,
    // where the plain cut would keep half of the second character. *wrtnbytes receives the bytes
    // stored, without the terminator.
    virtual int StringToLocalUTF8(cell_t local_addr, size_t maxbytes, const char *source,
                                  size_t *wrtnbytes) = 0;          // 23 / 22
    virtual void PushCell() = 0;                                   // 24 / 23
    virtual void PushCellArray() = 0;                              // 25 / 24
    virtual void PushString() = 0;                                 // 26 / 25
    virtual void PushCellsFromArray() = 0;                         // 27 / 26
    virtual void BindNatives() = 0;                                // 28 / 27
    virtual void BindNative() = 0;                                 // 29 / 28
    virtual void BindNativeToAny() = 0;                            // 30 / 29
    virtual void Execute() = 0;                                    // 31 / 30
    // Like ThrowNativeError below, but the caller also picks the error code. Both are variadic, so
    // the arguments must match the format exactly; text from outside belongs behind a "%s", not in
    // msg itself.
    virtual cell_t ThrowNativeErrorEx(int error, const char *msg, ...) = 0;  // 32 / 31
    // Aborts the script's current call with this message once the native
    // returns; the native's result is then ignored.
    virtual cell_t ThrowNativeError(const char *msg, ...) = 0;     // 33 / 32
    virtual void GetFunctionByName() = 0;                          // 34 / 33
    virtual void GetFunctionById() = 0;                            // 35 / 34
    virtual void GetIdentity() = 0;                                // 36 / 35
    virtual void GetNullRef() = 0;                                 // 37 / 36
    virtual void LocalToStringNULL() = 0;                          // 38 / 37
    virtual void BindNativeToIndex() = 0;                          // 39 / 38
    virtual void IsInExec() = 0;                                   // 40 / 39
    virtual void GetRuntime() = 0;                                 // 41 / 40
    // Must keep a name different from Execute: Microsoft's compiler groups virtual overloads of
    // one name together in the table, so a second Execute would not stay in this slot.
    virtual void Execute2() = 0;                                   // 42 / 41
    virtual void GetLastNativeError() = 0;                         // 43 / 42
    virtual void GetLocalParams() = 0;                             // 44 / 43
    virtual void SetKey() = 0;                                     // 45 / 44
    virtual void GetKey() = 0;                                     // 46 / 45
    virtual void ClearLastNativeError() = 0;                       // 47 / 46
    virtual void APIv2() = 0;                                      // 48 / 47
    // Declared with its parameters, unlike ReportErrorVA after it. It returns nothing, so a native
    // that uses it still has to return a value of its own.
    virtual void ReportError(const char *fmt, ...) = 0;            // 49 / 48
    virtual void ReportErrorVA() = 0;                              // 50 / 49
    virtual void ReportFatalError(const char *fmt, ...) = 0;       // 51 / 50
    virtual void ReportFatalErrorVA() = 0;                         // 52 / 51
    virtual void ReportErrorNumber() = 0;                          // 53 / 52
    virtual void BlamePluginError(const char *fmt, ...) = 0;       // 54 / 53
    virtual void CreateFrameIterator() = 0;                        // 55 / 54
    virtual void DestroyFrameIterator() = 0;                       // 56 / 55
    virtual void HeapAlloc2dArray() = 0;                           // 57 / 56
    virtual void EnterHeapScope() = 0;                             // 58 / 57
    virtual void LeaveHeapScope() = 0;                             // 59 / 58
    virtual void GetNullFunctionValue() = 0;                       // 60 / 59
    virtual void IsNullFunctionId() = 0;                           // 61 / 60
    virtual void GetFunctionByIdOrNull() = 0;                      // 62 / 61
    virtual void GetFunctionByIdOrError() = 0;                     // 63 / 62
};

}  // namespace line1_12

// SourceMod 1.13 made the script context another name for its plugin
// runtime and gave it a new table: the same virtual destructor first, then
// 42 methods (44 slots under Itanium, 43 under Microsoft's ABI, on either
// processor). The four calls a native makes keep their behaviour, described
// above, and only move.
namespace line1_13 {

// Code built against the wrong table still compiles and loads, but its calls land elsewhere: the
// older ThrowNativeError slot, 33 / 32, is HeapAlloc2dArray here, and the older LocalToString
// slot, 21 / 20, is IsInExec.
class IPluginContext {
    // The count can be checked from the end: two Itanium slots and 42 methods make 43 the last
    // index, one Microsoft slot and 42 methods make it 42, as GetEnvironment's note says.
    SMHOST_VIRTUAL_DESTRUCTOR(IPluginContext)                      // 0-1 / 0
    virtual void GetPubvarByIndex() = 0;                           // 2 / 1
    virtual void FindPubvarByName() = 0;                           // 3 / 2
    virtual void GetPubvarAddrs() = 0;                             // 4 / 3
    virtual void GetPubVarsNum() = 0;                              // 5 / 4
    virtual void GetFunctionByName() = 0;                          // 6 / 5
    virtual void GetFunctionById() = 0;                            // 7 / 6
    virtual void IsDebugging() = 0;                                // 8 / 7
    // This entry and the next three have no counterpart in the 1.12 table.
    virtual void IsPaused() = 0;                                   // 9 / 8
    virtual void GetMemUsage() = 0;                                // 10 / 9
    virtual void GetFilename() = 0;                                // 11 / 10
    virtual void UsesDirectArrays() = 0;                           // 12 / 11
    virtual void LocalToPhysAddr() = 0;                            // 13 / 12
    // No single offset converts the old numbers to the new. The three text calls sit 7 slots lower
    // than in 1.12 (21 to 14 for this one), the two throwing calls 15 lower (33 to 18 for
    // ThrowNativeError).
    virtual int LocalToString(cell_t local_addr, char **addr) = 0;  // 14 / 13
    virtual int StringToLocal(cell_t local_addr, size_t bytes, const char *source) = 0;  // 15 / 14
    virtual int StringToLocalUTF8(cell_t local_addr, size_t maxbytes, const char *source,
                                  size_t *wrtnbytes) = 0;          // 16 / 15
    virtual cell_t ThrowNativeErrorEx(int error, const char *msg, ...) = 0;  // 17 / 16
    virtual cell_t ThrowNativeError(const char *msg, ...) = 0;     // 18 / 17
    virtual void GetNullRef() = 0;                                 // 19 / 18
    virtual void LocalToStringNULL() = 0;                          // 20 / 19
    virtual void IsInExec() = 0;                                   // 21 / 20
    virtual void GetRuntime() = 0;                                 // 22 / 21
    virtual void GetLastNativeError() = 0;                         // 23 / 22
    // SetKey, which precedes this entry in the 1.12 table, has no slot here.
    virtual void GetKey() = 0;                                     // 24 / 23
    // From here to GetFunctionByIdOrError the order is that of 1.12, each entry 24 slots lower: 49
    // becomes 25, and 63 becomes 39.
    virtual void ReportError(const char *fmt, ...) = 0;            // 25 / 24
    virtual void ReportErrorVA() = 0;                              // 26 / 25
    virtual void ReportFatalError(const char *fmt, ...) = 0;       // 27 / 26
    virtual void ReportFatalErrorVA() = 0;                         // 28 / 27
    virtual void ReportErrorNumber() = 0;                          // 29 / 28
    virtual void BlamePluginError(const char *fmt, ...) = 0;       // 30 / 29
    virtual void CreateFrameIterator() = 0;                        // 31 / 30
    virtual void DestroyFrameIterator() = 0;                       // 32 / 31
    virtual void HeapAlloc2dArray() = 0;                           // 33 / 32
    virtual void EnterHeapScope() = 0;                             // 34 / 33
    virtual void LeaveHeapScope() = 0;                             // 35 / 34
    virtual void GetNullFunctionValue() = 0;                       // 36 / 35
    virtual void IsNullFunctionId() = 0;                           // 37 / 36
    virtual void GetFunctionByIdOrNull() = 0;                      // 38 / 37
    virtual void GetFunctionByIdOrError() = 0;                     // 39 / 38
    // The last four entries exist only in this table; 1.12's ends with GetFunctionByIdOrError.
    virtual void LocalToArrayPtr() = 0;                            // 40 / 39
    virtual void GetArrayData() = 0;                               // 41 / 40
    virtual void GetBaseRuntime() = 0;                             // 42 / 41
    virtual void GetEnvironment() = 0;                             // 43 / 42
};

}  // namespace line1_13

}  // namespace SourcePawn

#endif
