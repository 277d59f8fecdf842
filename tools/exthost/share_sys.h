#ifndef KVO_EXTHOST_SHARE_SYS_H
#define KVO_EXTHOST_SHARE_SYS_H

// The host's registry: hands out the core interface and keeps the natives
// and library names that extensions register, with every call in order so
// that tests can see what an extension asked for and when.

#include <string>
#include <vector>

#include "IExtensionSys.h"
#include "IShareSys.h"
#include "ISourceMod.h"

namespace exthost {

class ShareSys : public SourceMod::IShareSys {
public:
    struct Native {
        std::string name;
        SPVM_NATIVE_FUNC func;
        SourceMod::IExtension *owner;
    };
    struct Call {
        std::string operation;  // "RequestInterface", "AddNatives" or "RegisterLibrary"
        std::string name;       // the interface, native or library named
        unsigned int version;   // RequestInterface only
        SourceMod::IExtension *owner;
    };

    explicit ShareSys(SourceMod::ISourceMod *core) : m_core(core) {}

    // A host without the core interface, as an older or damaged server.
    void SetRefuseCore(bool refuse) { m_refuseCore = refuse; }

    // Gives out the core interface for its name at its version or below.
    bool RequestInterface(const char *iface, unsigned int version, SourceMod::IExtension *myself,
                          SourceMod::SMInterface **pIface) override;
    void AddNatives(SourceMod::IExtension *myself, const sp_nativeinfo_t *natives) override;
    void RegisterLibrary(SourceMod::IExtension *myself, const char *name) override;

    // The registered native of that name, or null.
    SPVM_NATIVE_FUNC FindNative(const std::string &name) const;
    const std::vector<Native> &Natives() const { return m_natives; }
    const std::vector<std::string> &Libraries() const { return m_libraries; }
    const std::vector<Call> &Calls() const { return m_calls; }

private:
    SourceMod::ISourceMod *m_core;
    bool m_refuseCore = false;
    std::vector<Native> m_natives;
    std::vector<std::string> m_libraries;
    std::vector<Call> m_calls;
};

}  // namespace exthost

#endif
