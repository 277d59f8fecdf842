#ifndef KVO_EXTHOST_MSVC_EXTENSION_HANDLE_H
#define KVO_EXTHOST_MSVC_EXTENSION_HANDLE_H

// The host's handle for one extension, which the extension passes back with
// every registration and every logged line.

#include "IExtensionSys.h"
#include "unexpected.h"

namespace exthost_msvc {

class ExtensionHandle : public SourceMod::IExtension {
public:
    // Loaded from a load that the extension accepted until its unload.
    bool IsLoaded() override { return m_loaded; }
    // The extension's object, as GetSMExtAPI gave it.
    SourceMod::IExtensionInterface *GetAPI() override { return m_api; }
    EXTHOST_MSVC_UNEXPECTED(IExtension, GetFilename)
    EXTHOST_MSVC_UNEXPECTED(IExtension, GetIdentity)
    EXTHOST_MSVC_UNEXPECTED(IExtension, FindFirstDependency)
    EXTHOST_MSVC_UNEXPECTED(IExtension, FindNextDependency)
    EXTHOST_MSVC_UNEXPECTED(IExtension, FreeDependencyIterator)
    EXTHOST_MSVC_UNEXPECTED(IExtension, IsRunning)
    EXTHOST_MSVC_UNEXPECTED(IExtension, IsExternal)

    void SetLoaded(bool loaded) { m_loaded = loaded; }
    void SetAPI(SourceMod::IExtensionInterface *api) { m_api = api; }

private:
    bool m_loaded = false;
    SourceMod::IExtensionInterface *m_api = nullptr;
};

}  // namespace exthost_msvc

#endif
