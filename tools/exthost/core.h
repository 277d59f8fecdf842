#ifndef KVO_EXTHOST_CORE_H
#define KVO_EXTHOST_CORE_H

// The host's core interface: paths under the SourceMod directory the host
// was started with, and the server's log and error log.

#include <stdarg.h>
#include <stddef.h>

#include <string>
#include <utility>
#include <vector>

#include "ISourceMod.h"
#include "sm_platform.h"
#include "call_log.h"
#include "unexpected.h"

namespace exthost {

// The path size of the host itself: BuildPath formats into a buffer of
// this size before it writes the caller's.
const size_t kHostMaxPath = PLATFORM_MAX_PATH;

class Core : public SourceMod::ISourceMod {
public:
    // The version the server reports; it grants any request up to it.
    static constexpr unsigned int kVersion = 14;

    explicit Core(std::string sourcemodDir, CallLog *log = nullptr)
        : m_sourcemodDir(std::move(sourcemodDir)), m_log(log)
    {
    }

    unsigned int GetInterfaceVersion() override { return kVersion; }
    const char *GetInterfaceName() override { return SMINTERFACE_SOURCEMOD_NAME; }
    bool IsVersionCompatible(unsigned int version) override { return version <= kVersion; }
    // This host runs no game: the game directory is the SourceMod one's
    // grandparent, as on a server (game/addons/sourcemod).
    const char *GetGamePath() const override;
    const char *GetSourceModPath() const override { return m_sourcemodDir.c_str(); }

    // As the server: the text is formatted into a buffer of kHostMaxPath
    // bytes; a text that starts with file:// is an absolute path without
    // that prefix, otherwise Path_SM puts the SourceMod directory and a
    // slash before it. Separators become the platform's own ('\' on
    // Windows, '/' elsewhere). The result is cut to maxlength - 1 bytes and
    // terminated; returns its length. Path types other than Path_SM are
    // not for an extension of this kind.
    size_t BuildPath(SourceMod::PathType type, char *buffer, size_t maxlength, const char *fmt, ...) override;
    // Both show the line on standard error when echo is on; LogError puts
    // the extension's tag in front, as the server's error log does.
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

    const std::string &SourcemodDir() const { return m_sourcemodDir; }
    int BuildPathCalls() const { return m_buildPathCalls; }
    // What the last BuildPath call wrote into its buffer.
    const std::string &LastPath() const { return m_lastPath; }
    // Every line given to LogError, with its tag, in order.
    const std::vector<std::string> &ErrorLog() const { return m_errorLog; }
    const std::vector<std::string> &MessageLog() const { return m_messageLog; }
    void SetEcho(bool echo) { m_echo = echo; }

private:
    void Record(std::string text, SourceMod::IExtension *owner)
    {
        if (m_log != nullptr) {
            m_log->Add(std::move(text), owner);
        }
    }
    // Formats a logged line, puts the extension's tag in front, records the
    // call and keeps the line in *lines.
    void Log(const char *method, std::vector<std::string> *lines, SourceMod::IExtension *pExt, const char *format,
             va_list ap);

    std::string m_sourcemodDir;
    CallLog *m_log;
    mutable std::string m_gamePath;
    int m_buildPathCalls = 0;
    std::string m_lastPath;
    std::vector<std::string> m_errorLog;
    std::vector<std::string> m_messageLog;
    bool m_echo = false;
};

}  // namespace exthost

#endif
