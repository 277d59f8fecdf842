#ifndef KVO_EXTHOST_CORE_H
#define KVO_EXTHOST_CORE_H

// The host's core interface: paths under the SourceMod directory the host
// was started with, and the server's log and error log, handed to the
// host's observer.

#include <stddef.h>

#include "ISourceMod.h"
#include "observer.h"
#include "text.h"
#include "unexpected.h"

namespace exthost {

class Core : public SourceMod::ISourceMod {
public:
    // The version the server reports; it grants any request up to it.
    static constexpr unsigned int kVersion = 14;

    // The directory text and the observer (if any) must outlive the object.
    explicit Core(const char *pszSourcemodDir, IHostObserver *observer = nullptr)
        : m_pszSourcemodDir(pszSourcemodDir), m_observer(observer)
    {
    }

    unsigned int GetInterfaceVersion() override { return kVersion; }
    const char *GetInterfaceName() override { return SMINTERFACE_SOURCEMOD_NAME; }
    bool IsVersionCompatible(unsigned int version) override { return version <= kVersion; }
    // This host runs no game: the game directory is the SourceMod one's
    // grandparent, as on a server (game/addons/sourcemod).
    const char *GetGamePath() const override;
    const char *GetSourceModPath() const override { return m_pszSourcemodDir; }

    // As the server: the text is formatted into a buffer of kHostMaxPath
    // bytes; a text that starts with file:// is an absolute path without
    // that prefix, otherwise Path_SM puts the SourceMod directory and a
    // slash before it. Separators become the platform's own. The result is
    // cut to maxlength - 1 bytes and terminated; returns its length. Path
    // types other than Path_SM are not for an extension of this kind.
    size_t BuildPath(SourceMod::PathType type, char *buffer, size_t maxlength, const char *fmt, ...) override;
    // Both hand the line to the observer with the extension's tag in
    // front, as the server's logs show it.
    void LogMessage(SourceMod::IExtension *pExt, const char *format, ...) override;
    void LogError(SourceMod::IExtension *pExt, const char *format, ...) override;

    EXTHOST_UNEXPECTED(ISourceMod, FormatString)
    EXTHOST_UNEXPECTED(ISourceMod, CreateDataPack)
    EXTHOST_UNEXPECTED(ISourceMod, FreeDataPack)
    EXTHOST_UNEXPECTED(ISourceMod, GetDataPackHandleType)
    EXTHOST_UNEXPECTED(ISourceMod, ReadKeyValuesHandle)
    EXTHOST_UNEXPECTED(ISourceMod, GetGameFolderName)
    EXTHOST_UNEXPECTED(ISourceMod, GetScriptingEngine)
    EXTHOST_UNEXPECTED(ISourceMod, GetScriptingVM)
    EXTHOST_UNEXPECTED(ISourceMod, GetAdjustedTime)
    EXTHOST_UNEXPECTED(ISourceMod, SetGlobalTarget)
    EXTHOST_UNEXPECTED(ISourceMod, GetGlobalTarget)
    EXTHOST_UNEXPECTED(ISourceMod, AddGameFrameHook)
    EXTHOST_UNEXPECTED(ISourceMod, RemoveGameFrameHook)
    EXTHOST_UNEXPECTED(ISourceMod, Format)
    EXTHOST_UNEXPECTED(ISourceMod, FormatArgs)
    EXTHOST_UNEXPECTED(ISourceMod, AddFrameAction)
    EXTHOST_UNEXPECTED(ISourceMod, GetCoreConfigValue)
    EXTHOST_UNEXPECTED(ISourceMod, GetPluginId)
    EXTHOST_UNEXPECTED(ISourceMod, GetShApiVersion)
    EXTHOST_UNEXPECTED(ISourceMod, IsMapRunning)
    EXTHOST_UNEXPECTED(ISourceMod, FromPseudoAddress)
    EXTHOST_UNEXPECTED(ISourceMod, ToPseudoAddress)

private:
    void Log(const char *method, bool error, SourceMod::IExtension *pExt, const char *format, va_list ap);

    const char *m_pszSourcemodDir;
    IHostObserver *m_observer;
    mutable Text m_gamePath;
};

}  // namespace exthost

#endif
