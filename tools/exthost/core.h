#ifndef KVO_EXTHOST_CORE_H
#define KVO_EXTHOST_CORE_H

// The host's core interface as an extension sees it: paths under the
// SourceMod directory that the host was started with.

#include <stddef.h>

#include <string>
#include <utility>

#include "ISourceMod.h"

namespace exthost {

class Core : public SourceMod::ISourceMod {
public:
    static constexpr unsigned int kVersion = SMINTERFACE_SOURCEMOD_VERSION;

    explicit Core(std::string sourcemodDir) : m_sourcemodDir(std::move(sourcemodDir)) {}

    unsigned int GetInterfaceVersion() override { return kVersion; }
    const char *GetInterfaceName() override { return SMINTERFACE_SOURCEMOD_NAME; }

    // Path_SM: the SourceMod directory, "/", then the formatted text. This
    // host knows no other directory, so other types give the text alone.
    // At most maxlength bytes are written, always terminated; returns the
    // length written.
    size_t BuildPath(SourceMod::PathType type, char *buffer, size_t maxlength, const char *fmt, ...) override;

    const std::string &SourcemodDir() const { return m_sourcemodDir; }
    int BuildPathCalls() const { return m_buildPathCalls; }
    // What the last BuildPath call wrote into its buffer.
    const std::string &LastPath() const { return m_lastPath; }

private:
    std::string m_sourcemodDir;
    int m_buildPathCalls = 0;
    std::string m_lastPath;
};

}  // namespace exthost

#endif
