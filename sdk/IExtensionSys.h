#ifndef KVO_SDK_IEXTENSIONSYS_H
#define KVO_SDK_IEXTENSIONSYS_H

#include <stddef.h>

#include "IShareSys.h"
#include "sm_line.h"  // SMINTERFACE_EXTENSIONAPI_VERSION

struct edict_t;

namespace SourceMod {

class IExtensionInterface;

// The host's handle for one loaded extension: 9 slots, no base class and no
// virtual destructor. Extensions only pass it back; the host asks it for the
// extension object, for instance to prefix a logged line with the object's
// tag. See IShareSys.h for why unused methods carry no parameters.
class IExtension {
public:
    virtual bool IsLoaded() = 0;                                   // 0
    virtual IExtensionInterface *GetAPI() = 0;                     // 1
    virtual void GetFilename() = 0;                                // 2
    virtual void GetIdentity() = 0;                                // 3
    virtual void FindFirstDependency() = 0;                        // 4
    virtual void FindNextDependency() = 0;                         // 5
    virtual void FreeDependencyIterator() = 0;                     // 6
    virtual void IsRunning() = 0;                                  // 7
    virtual void IsExternal() = 0;                                 // 8
};

// What the host calls on an extension object. The host reaches these
// through the object's table of virtual functions, so their order and
// signatures are the binary interface: never reorder, never insert, and no
// virtual destructor (the object is never deleted through this interface).
class IExtensionInterface {
public:
    virtual unsigned int GetExtensionVersion() { return SMINTERFACE_EXTENSIONAPI_VERSION; }
    virtual bool OnExtensionLoad(IExtension *me, IShareSys *sys, char *error, size_t maxlength,
                                 bool late) = 0;
    virtual void OnExtensionUnload() = 0;
    virtual void OnExtensionsAllLoaded() = 0;
    virtual void OnExtensionPauseChange(bool pause) = 0;
    virtual bool QueryInterfaceDrop(SMInterface *pInterface) { (void)pInterface; return false; }
    virtual void NotifyInterfaceDrop(SMInterface *pInterface) { (void)pInterface; }
    virtual bool QueryRunning(char *error, size_t maxlength) { (void)error; (void)maxlength; return true; }
    virtual bool IsMetamodExtension() = 0;
    virtual const char *GetExtensionName() = 0;
    virtual const char *GetExtensionURL() = 0;
    virtual const char *GetExtensionTag() = 0;
    virtual const char *GetExtensionAuthor() = 0;
    virtual const char *GetExtensionVerString() = 0;
    virtual const char *GetExtensionDescription() = 0;
    virtual const char *GetExtensionDateString() = 0;
    virtual void OnCoreMapStart(edict_t *pEdictList, int edictCount, int clientMax) {
        (void)pEdictList; (void)edictCount; (void)clientMax;
    }
    virtual void OnDependenciesDropped() {}
#if SMINTERFACE_EXTENSIONAPI_VERSION >= 8
    virtual void OnCoreMapEnd() {}
#endif
};

}  // namespace SourceMod

#endif
