#ifndef KVO_EXTHOST_MSVC_SHARE_SYS_H
#define KVO_EXTHOST_MSVC_SHARE_SYS_H

// The host's registry: hands out the core interface and keeps the natives
// and library names that extensions register.

#include "IExtensionSys.h"
#include "IShareSys.h"
#include "ISourceMod.h"
#include "text.h"
#include "unexpected.h"

namespace exthost_msvc {

class ShareSys : public SourceMod::IShareSys {
public:
    struct Native {
        // The extension's own text: its table lives as long as its library.
        const char *name;
        SPVM_NATIVE_FUNC func;
    };

    explicit ShareSys(SourceMod::ISourceMod *core) : m_core(core) {}
    ~ShareSys();

    // Offering interfaces is for extensions that serve others; this one
    // only uses the host's.
    EXTHOST_MSVC_UNEXPECTED_ARGS(bool, IShareSys, AddInterface, (SourceMod::IExtension *, SourceMod::SMInterface *))
    // Gives out the core interface for its name at any version it is
    // compatible with.
    bool RequestInterface(const char *iface, unsigned int version, SourceMod::IExtension *myself,
                          SourceMod::SMInterface **pIface) override;
    void AddNatives(SourceMod::IExtension *myself, const sp_nativeinfo_t *natives) override;
    EXTHOST_MSVC_UNEXPECTED(IShareSys, CreateIdentType)
    EXTHOST_MSVC_UNEXPECTED(IShareSys, FindIdentType)
    EXTHOST_MSVC_UNEXPECTED(IShareSys, CreateIdentity)
    EXTHOST_MSVC_UNEXPECTED(IShareSys, DestroyIdentType)
    EXTHOST_MSVC_UNEXPECTED(IShareSys, DestroyIdentity)
    EXTHOST_MSVC_UNEXPECTED(IShareSys, AddDependency)
    // Keeps a copy of the name.
    void RegisterLibrary(SourceMod::IExtension *myself, const char *name) override;
    EXTHOST_MSVC_UNEXPECTED(IShareSys, OverrideNatives)
    EXTHOST_MSVC_UNEXPECTED(IShareSys, AddCapabilityProvider)
    EXTHOST_MSVC_UNEXPECTED(IShareSys, DropCapabilityProvider)
    EXTHOST_MSVC_UNEXPECTED(IShareSys, TestFeature)

    // The registered native of that name, or null.
    SPVM_NATIVE_FUNC FindNative(const char *name) const;
    const Array<Native> &Natives() const { return m_natives; }
    const Array<char *> &Libraries() const { return m_libraries; }

private:
    SourceMod::ISourceMod *m_core;
    Array<Native> m_natives;
    Array<char *> m_libraries;
};

}  // namespace exthost_msvc

#endif
