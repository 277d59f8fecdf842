#ifndef KVO_SDK_SP_VM_TYPES_H
#define KVO_SDK_SP_VM_TYPES_H

#include <stdint.h>

#include "sm_line.h"

// A script cell: every argument and every local of a SourcePawn script is one
// 32-bit cell, whatever the platform's pointer width.
typedef int32_t cell_t;

// The form of every native: the calling script's context and its argument
// cells, params[0] being the host's count of arguments. Each line's natives
// take that line's context; the table's type is the built line's.
namespace SourcePawn {
namespace line1_12 {
typedef cell_t (*NativeFunc)(IPluginContext *pContext, const cell_t *params);
}
namespace line1_13 {
typedef cell_t (*NativeFunc)(IPluginContext *pContext, const cell_t *params);
}
}  // namespace SourcePawn
typedef SourcePawn::built_line::NativeFunc SPVM_NATIVE_FUNC;

// One entry of a native table; a table ends with an entry whose fields are null.
typedef struct sp_nativeinfo_s {
    const char *name;
    SPVM_NATIVE_FUNC func;
} sp_nativeinfo_t;

// What the host reads through these, on either processor: a cell stays 32
// bits on a 64-bit server, while a table entry is two pointers (8 bytes, or
// 16 on x86-64) with no padding.
#if defined(__cplusplus)
static_assert(sizeof(cell_t) == 4, "a script cell is 32 bits on every server");
static_assert(sizeof(sp_nativeinfo_t) == 2 * sizeof(void *), "a native-table entry is two pointers");
#endif

#endif
