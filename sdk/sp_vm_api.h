#ifndef KVO_SDK_SP_VM_API_H
#define KVO_SDK_SP_VM_API_H

#include <stddef.h>

#include "sp_vm_types.h"

namespace SourcePawn {

// The calling script's view of its own memory. Only the two operations a
// native needs for string arguments are part of this interface; the host
// and the extension are built against this same declaration, so the order
// of the virtual functions is the binary contract between them.
class IPluginContext {
public:
    // Points *addr at the NUL-terminated text stored at the script address.
    virtual int LocalToString(cell_t local_addr, char **addr) = 0;
    // Copies at most bytes - 1 bytes of source to the script address and
    // terminates them; writes nothing when bytes is 0.
    virtual int StringToLocal(cell_t local_addr, size_t bytes, const char *source) = 0;
};

}  // namespace SourcePawn

#endif
