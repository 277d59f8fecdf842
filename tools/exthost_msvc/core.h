#ifndef KVO_EXTHOST_MSVC_CORE_H
#define KVO_EXTHOST_MSVC_CORE_H

// The host's core interface: paths under the SourceMod directory the host
// was started with, and the server's log and error log, shown on standard
// error.

#include <stddef.h>

#include "ISourceMod.h"
#include "text.h"
#include "unexpected.h"

namespace exthost_msvc {

class Core : public SourceMod::ISourceMod {
public:
    // The version the server reports; it grants any request up to it.
    static constexpr unsigned int kVersion = 14;

    // The directory text must outlive the object.
    explicit Core(const char *pszSourcemodDir) : m_pszSourcemodDir(pszSourcemodDir) {}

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
    // Both show the line on standard error with the extension's tag in
    // front, as exthost does.
    void LogMessage(SourceMod::IExtension *pExt, const char *format, ...) override;
    void LogError(SourceMod::IExtension *pExt, const char *format, ...) override;

    EXTHOST_MSVC_UNEXPECTED(ISourceMod, FormatString)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, CreateDataPack)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, FreeDataPack)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, GetDataPackHandleType)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, ReadKeyValuesHandle)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, GetGameFolderName)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, GetScriptingEngine)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, GetScriptingVM)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, GetAdjustedTime)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, SetGlobalTarget)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, GetGlobalTarget)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, AddGameFrameHook)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, RemoveGameFrameHook)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, Format)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, FormatArgs)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, AddFrameAction)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, GetCoreConfigValue)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, GetPluginId)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, GetShApiVersion)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, IsMapRunning)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, FromPseudoAddress)
    EXTHOST_MSVC_UNEXPECTED(ISourceMod, ToPseudoAddress)

private:
    void PrintLogLine(SourceMod::IExtension *pExt, const char *format, va_list ap);

    const char *m_pszSourcemodDir;
    mutable Text m_gamePath;
};

}  // namespace exthost_msvc

#endif
