#ifndef KVO_SDK_ISHARESYS_H
#define KVO_SDK_ISHARESYS_H

#include "sp_vm_types.h"

namespace SourceMod {

class IExtension;

// Every interface the host hands out names itself and its version.
class SMInterface {
public:
    virtual unsigned int GetInterfaceVersion() = 0;
    virtual const char *GetInterfaceName() = 0;
};

// The host's registry of interfaces, natives and library names.
class IShareSys {
public:
    // Stores the named interface in *pIface and answers true when the host
    // has it at a version compatible with the one asked for.
    virtual bool RequestInterface(const char *iface, unsigned int version, IExtension *myself,
                                  SMInterface **pIface) = 0;
    // Makes the natives of a null-terminated table callable from scripts.
    virtual void AddNatives(IExtension *myself, const sp_nativeinfo_t *natives) = 0;
    // Announces a library name that plugins can require.
    virtual void RegisterLibrary(IExtension *myself, const char *name) = 0;
};

}  // namespace SourceMod

#endif
