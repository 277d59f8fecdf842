#ifndef KVO_EXTHOST_SHARE_SYS_H
#define KVO_EXTHOST_SHARE_SYS_H

// The host's registry: hands out the core interface and keeps the natives
// and library names that extensions register.

#include <string>
#include <vector>

#include "IExtensionSys.h"
#include "IShareSys.h"
#include "ISourceMod.h"
#include "call_log.h"
#include "unexpected.h"

namespace exthost {

class ShareSys : public SourceMod::IShareSys {
public:
    struct Native {
        std::string name;
        SPVM_NATIVE_FUNC func;
        SourceMod::IExtension *owner;
    };

    explicit ShareSys(SourceMod::ISourceMod *core, CallLog *log = nullptr) : m_core(core), m_log(log) {}

    // A host without the core interface, as an older or damaged server.
    void SetRefuseCore(bool refuse) { m_refuseCore = refuse; }

    // Offering interfaces is for extensions that serve others; this one
    // only uses the host's.
    EXTHOST_UNEXPECTED_ARGS(bool, IShareSys, AddInterface, (SourceMod::IExtension *, SourceMod::SMInterface *))
    // Gives out the core interface for its name at any version it is
    // compatible with.
    bool RequestInterface(const char *iface, unsigned int version, SourceMod::IExtension *myself,
                          SourceMod::SMInterface **pIface) override;
    void AddNatives(SourceMod::IExtension *myself, const sp_nativeinfo_t *natives) override;
    EXTHOST_UNEXPECTED(IShareSys, CreateIdentType)
    EXTHOST_UNEXPECTED(IShareSys, FindIdentType)
    EXTHOST_UNEXPECTED(IShareSys, CreateIdentity)
    EXTHOST_UNEXPECTED(IShareSys, DestroyIdentType)
    EXTHOST_UNEXPECTED(IShareSys, DestroyIdentity)
    EXTHOST_UNEXPECTED(IShareSys, AddDependency)
    void RegisterLibrary(SourceMod::IExtension *myself, const char *name) override;
    EXTHOST_UNEXPECTED(IShareSys, OverrideNatives)
    EXTHOST_UNEXPECTED(IShareSys, AddCapabilityProvider)
    EXTHOST_UNEXPECTED(IShareSys, DropCapabilityProvider)
    EXTHOST_UNEXPECTED(IShareSys, TestFeature)

    // The registered native of that name, or null.
    SPVM_NATIVE_FUNC FindNative(const std::string &name) const;
    const std::vector<Native> &Natives() const { return m_natives; }
    const std::vector<std::string> &Libraries() const { return m_libraries; }

private:
    void Record(std::string text, SourceMod::IExtension *owner)
    {
        if (m_log != nullptr) {
            m_log->Add(std::move(text), owner);
        }
    }

    SourceMod::ISourceMod *m_core;
    CallLog *m_log;
    bool m_refuseCore = false;
    std::vector<Native> m_natives;
    std::vector<std::string> m_libraries;
};

}  // namespace exthost

#endif
