#ifndef KVO_SDK_ISHARESYS_H
#define KVO_SDK_ISHARESYS_H

// The host's share system and the base of every interface it hands out.
//
// The host reaches these objects through their tables of virtual functions,
// so what matters is the slot of each method, in declaration order, not its
// name. Every slot is declared up to the interface's end. Methods an
// extension of this kind neither calls nor serves are declared without
// parameters: their real parameters are not part of our contract, and a
// host of ours fails loudly when one of them is called.

#include "sp_vm_types.h"

namespace SourceMod {

class IExtension;

// Every interface the host hands out names itself and its version.
class SMInterface {
public:
    virtual unsigned int GetInterfaceVersion() = 0;                // 0
    virtual const char *GetInterfaceName() = 0;                    // 1
    // True when the interface serves callers built for that version.
    virtual bool IsVersionCompatible(unsigned int version) = 0;    // 2
};

// The host's registry of interfaces, natives and library names. No base
// class and no virtual destructor: the same 14 slots under both ABIs.
class IShareSys {
public:
    virtual bool AddInterface(IExtension *myself, SMInterface *iface) = 0;  // 0
    // Stores the named interface in *pIface and answers true when the host
    // has it at a version compatible with the one asked for.
    virtual bool RequestInterface(const char *iface, unsigned int version, IExtension *myself,
                                  SMInterface **pIface) = 0;                    // 1
    // Makes the natives of a null-terminated table callable from scripts.
    virtual void AddNatives(IExtension *myself, const sp_nativeinfo_t *natives) = 0;  // 2
    virtual void CreateIdentType() = 0;                            // 3
    virtual void FindIdentType() = 0;                              // 4
    virtual void CreateIdentity() = 0;                             // 5
    virtual void DestroyIdentType() = 0;                           // 6
    virtual void DestroyIdentity() = 0;                            // 7
    virtual void AddDependency() = 0;                              // 8
    // Announces a library name that plugins can require.
    virtual void RegisterLibrary(IExtension *myself, const char *name) = 0;  // 9
    virtual void OverrideNatives() = 0;                            // 10
    virtual void AddCapabilityProvider() = 0;                      // 11
    virtual void DropCapabilityProvider() = 0;                     // 12
    virtual void TestFeature() = 0;                                // 13
};

}  // namespace SourceMod

#endif
