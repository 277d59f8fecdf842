#ifndef KVO_SDK_IEXTENSIONSYS_H
#define KVO_SDK_IEXTENSIONSYS_H

#include <stddef.h>

#include "IShareSys.h"

// The 32-bit Windows deliverable is built against the earlier interface,
// which ends before OnCoreMapEnd.
#if defined(_WIN32)
#define SMINTERFACE_EXTENSIONAPI_VERSION 7
#else
#define SMINTERFACE_EXTENSIONAPI_VERSION 8
#endif

struct edict_t;

namespace SourceMod {

// The host's handle for one loaded extension. Extensions only pass it back.
class IExtension {
public:
    virtual bool IsLoaded() = 0;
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
