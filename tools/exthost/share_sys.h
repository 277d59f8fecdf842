#ifndef KVO_EXTHOST_SHARE_SYS_H
#define KVO_EXTHOST_SHARE_SYS_H

// The host's registry: hands out the core interface and keeps the natives
// and library names that extensions register.

#include "IExtensionSys.h"
#include "IShareSys.h"
#include "ISourceMod.h"
#include "observer.h"
#include "text.h"
#include "unexpected.h"

namespace exthost {

class ShareSys : public SourceMod::IShareSys {
public:
    struct Native {
        // The extension's own text: its table lives as long as its library.
        const char *name;
        SPVM_NATIVE_FUNC func;
    };

    // The observer (if any) must outlive the object.
    explicit ShareSys(SourceMod::ISourceMod *core, IHostObserver *observer = nullptr)
        : m_core(core), m_observer(observer)
    {
    }
    ~ShareSys();
    ShareSys(const ShareSys &) = delete;
    ShareSys &operator=(const ShareSys &) = delete;

    // A host that lacks the core interface, as an older or damaged server:
    // every request is refused.
    void SetRefuseCore(bool refuse) { m_refuseCore = refuse; }
    // The root console it hands out, as every SourceMod since 1.10 does;
    // null for a host without one, which refuses its requests.
    void SetRootConsole(SourceMod::SMInterface *rootConsole) { m_rootConsole = rootConsole; }

    // Offering interfaces is for extensions that serve others; this one
    // only uses the host's.
    EXTHOST_UNEXPECTED_ARGS(bool, IShareSys, AddInterface, (SourceMod::IExtension *, SourceMod::SMInterface *))
    // Gives out the core interface or the root console for its name at any
    // version it is compatible with.
    bool RequestInterface(const char *iface, unsigned int version, SourceMod::IExtension *myself,
                          SourceMod::SMInterface **pIface) override;
    void AddNatives(SourceMod::IExtension *myself, const sp_nativeinfo_t *natives) override;
    EXTHOST_UNEXPECTED(IShareSys, CreateIdentType)
    EXTHOST_UNEXPECTED(IShareSys, FindIdentType)
    EXTHOST_UNEXPECTED(IShareSys, CreateIdentity)
    EXTHOST_UNEXPECTED(IShareSys, DestroyIdentType)
    EXTHOST_UNEXPECTED(IShareSys, DestroyIdentity)
    EXTHOST_UNEXPECTED(IShareSys, AddDependency)
    // Keeps a copy of the name.
    void RegisterLibrary(SourceMod::IExtension *myself, const char *name) override;
    EXTHOST_UNEXPECTED(IShareSys, OverrideNatives)
    EXTHOST_UNEXPECTED(IShareSys, AddCapabilityProvider)
    EXTHOST_UNEXPECTED(IShareSys, DropCapabilityProvider)
    EXTHOST_UNEXPECTED(IShareSys, TestFeature)

    // The registered native of that name, or null.
    SPVM_NATIVE_FUNC FindNative(const char *name) const;
    const Array<Native> &Natives() const { return m_natives; }
    const Array<char *> &Libraries() const { return m_libraries; }

private:
    void Record(const Text &call, SourceMod::IExtension *owner)
    {
        if (m_observer != nullptr) {
            m_observer->OnCall(call.Data(), owner);
        }
    }

    SourceMod::ISourceMod *m_core;
    IHostObserver *m_observer;
    bool m_refuseCore = false;
    SourceMod::SMInterface *m_rootConsole = nullptr;
    Array<Native> m_natives;
    Array<char *> m_libraries;
};

}  // namespace exthost

#endif
