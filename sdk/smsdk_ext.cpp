/*
 * Passes the host's calls on an extension object to the SDK_ hooks a derived class may override,
 * and answers its questions about name, version and the like from the SMEXT_CONF_ constants.
 * Loading fills the shared globals before SDK_OnLoad runs, so a hook can use them without looking
 * anything up.
 */
#include "smsdk_ext.h"

#include <stdio.h>

IExtension *myself = NULL;
IShareSys *g_pShareSys = NULL;
IShareSys *sharesys = NULL;
ISourceMod *g_pSM = NULL;
ISourceMod *smutils = NULL;

// The host finds the extension through this one unmangled export.
SMEXT_EXPORT IExtensionInterface *GetSMExtAPI()
{
    return g_pExtensionIface;
}

bool SDKExtension::OnExtensionLoad(IExtension *me, IShareSys *sys, char *error, size_t maxlength,
                                   bool late)
{
    // Both must be set before the request below, which goes through them; a refused load leaves
    // them set but g_pSM still null.
    g_pShareSys = sharesys = sys;
    myself = me;

    SMInterface *pCore = NULL;
    if (!g_pShareSys->RequestInterface(SMINTERFACE_SOURCEMOD_NAME, SMINTERFACE_SOURCEMOD_VERSION,
                                       myself, &pCore)) {
        // A null or zero-sized buffer loses only the message; the load is refused either way.
        if (error != NULL && maxlength != 0) {
            snprintf(error, maxlength, "Could not find interface: %s", SMINTERFACE_SOURCEMOD_NAME);
        }
        return false;
    }
    // The downcast is unchecked: it relies on the name and version just requested.
    g_pSM = smutils = static_cast<ISourceMod *>(pCore);

    return SDK_OnLoad(error, maxlength, late);
}

void SDKExtension::OnExtensionUnload() { SDK_OnUnload(); }
void SDKExtension::OnExtensionsAllLoaded() { SDK_OnAllLoaded(); }
void SDKExtension::OnExtensionPauseChange(bool pause) { SDK_OnPauseChange(pause); }
bool SDKExtension::IsMetamodExtension() { return false; }

const char *SDKExtension::GetExtensionName() { return SMEXT_CONF_NAME; }
const char *SDKExtension::GetExtensionURL() { return SMEXT_CONF_URL; }
const char *SDKExtension::GetExtensionTag() { return SMEXT_CONF_LOGTAG; }
const char *SDKExtension::GetExtensionAuthor() { return SMEXT_CONF_AUTHOR; }
const char *SDKExtension::GetExtensionVerString() { return SMEXT_CONF_VERSION; }
const char *SDKExtension::GetExtensionDescription() { return SMEXT_CONF_DESCRIPTION; }
const char *SDKExtension::GetExtensionDateString() { return SMEXT_CONF_DATESTRING; }

bool SDKExtension::SDK_OnLoad(char *error, size_t maxlength, bool late)
{
    (void)error;
    (void)maxlength;
    (void)late;
    return true;
}

void SDKExtension::SDK_OnUnload() {}
void SDKExtension::SDK_OnAllLoaded() {}
void SDKExtension::SDK_OnPauseChange(bool paused) { (void)paused; }

#if SMINTERFACE_EXTENSIONAPI_VERSION >= 8
// Below version 8 the interface's own empty method answers this call, and the hook does not exist.
void SDKExtension::OnDependenciesDropped() { SDK_OnDependenciesDropped(); }
void SDKExtension::SDK_OnDependenciesDropped() {}
#endif
