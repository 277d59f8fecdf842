#ifndef KVO_SDK_SMSDK_EXT_H
#define KVO_SDK_SMSDK_EXT_H

// The glue between an extension object and the SourceMod host: the base
// class whose hooks an extension overrides, the load entry that stores the
// host's interfaces, the globals every extension reads, and the exported
// entry point by which the host finds the object.

#include <stddef.h>

#include "IExtensionSys.h"
#include "IShareSys.h"
#include "ISourceMod.h"
#include "smsdk_config.h"
#include "sp_vm_api.h"

using namespace SourceMod;
using namespace SourcePawn;

#if defined(_WIN32)
#define SMEXT_EXPORT extern "C" __declspec(dllexport)
#else
#define SMEXT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

class SDKExtension : public IExtensionInterface {
public:
    // Stores the host's interfaces, asks for the core interface and runs
    // SDK_OnLoad; refuses the load when the host has no core interface.
    bool OnExtensionLoad(IExtension *me, IShareSys *sys, char *error, size_t maxlength,
                         bool late) override;
    void OnExtensionUnload() override;
    void OnExtensionsAllLoaded() override;
    void OnExtensionPauseChange(bool pause) override;
    bool IsMetamodExtension() override;
    const char *GetExtensionName() override;
    const char *GetExtensionURL() override;
    const char *GetExtensionTag() override;
    const char *GetExtensionAuthor() override;
    const char *GetExtensionVerString() override;
    const char *GetExtensionDescription() override;
    const char *GetExtensionDateString() override;
#if SMINTERFACE_EXTENSIONAPI_VERSION >= 8
    void OnDependenciesDropped() override;
#endif

public:
    // The hooks an extension overrides; the defaults do nothing.
    virtual bool SDK_OnLoad(char *error, size_t maxlength, bool late);
    virtual void SDK_OnUnload();
    virtual void SDK_OnAllLoaded();
    virtual void SDK_OnPauseChange(bool paused);
#if SMINTERFACE_EXTENSIONAPI_VERSION >= 8
    virtual void SDK_OnDependenciesDropped();
#endif
};

// Set by the load entry; valid from a load that reached SDK_OnLoad.
extern IExtension *myself;
extern IShareSys *g_pShareSys;
extern IShareSys *sharesys;
extern ISourceMod *g_pSM;
extern ISourceMod *smutils;

// The one extension object of the library, set by SMEXT_LINK.
extern SDKExtension *g_pExtensionIface;

#define SMEXT_LINK(name) SDKExtension *g_pExtensionIface = name

#endif
