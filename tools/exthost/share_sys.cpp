#include "share_sys.h"

namespace exthost {

bool ShareSys::RequestInterface(const char *iface, unsigned int version, SourceMod::IExtension *myself,
                                SourceMod::SMInterface **pIface)
{
    std::string strName = iface != nullptr ? iface : "(null)";
    Record("IShareSys::RequestInterface(" + strName + ", " + std::to_string(version) + ")", myself);
    if (m_refuseCore || m_core == nullptr || strName != m_core->GetInterfaceName() ||
        !m_core->IsVersionCompatible(version)) {
        return false;
    }
    if (pIface != nullptr) {
        *pIface = m_core;
    }
    return true;
}

void ShareSys::AddNatives(SourceMod::IExtension *myself, const sp_nativeinfo_t *natives)
{
    std::string strNames;
    for (const sp_nativeinfo_t *p = natives; p != nullptr && p->name != nullptr; ++p) {
        m_natives.push_back({p->name, p->func, myself});
        strNames += (strNames.empty() ? "" : ", ") + std::string(p->name);
    }
    Record("IShareSys::AddNatives(" + strNames + ")", myself);
}

void ShareSys::RegisterLibrary(SourceMod::IExtension *myself, const char *name)
{
    std::string strName = name != nullptr ? name : "(null)";
    Record("IShareSys::RegisterLibrary(" + strName + ")", myself);
    m_libraries.push_back(strName);
}

SPVM_NATIVE_FUNC ShareSys::FindNative(const std::string &name) const
{
    for (const Native &native : m_natives) {
        if (native.name == name) {
            return native.func;
        }
    }
    return nullptr;
}

}  // namespace exthost
