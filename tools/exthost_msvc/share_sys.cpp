/*
 * Answers an extension's request for the core interface and records the natives and library names
 * it registers, for the host to look up later. Library names are copied and owned here, while
 * native names stay pointers into the extension's table, so lookups must come before that library
 * is unloaded.
 */
#include "share_sys.h"

#include "platform.h"

namespace exthost_msvc {

ShareSys::~ShareSys()
{
    for (size_t i = 0; i < m_libraries.Size(); ++i) {
        // Frees the copies made by RegisterLibrary; native names are not ours to free.
        Release(m_libraries[i]);
    }
}

bool ShareSys::RequestInterface(const char *iface, unsigned int version, SourceMod::IExtension *myself,
                                SourceMod::SMInterface **pIface)
{
    (void)myself;
    if (iface == nullptr || m_core == nullptr || !Equal(iface, m_core->GetInterfaceName()) ||
        !m_core->IsVersionCompatible(version)) {
        return false;
    }
    // A null pIface just asks whether the interface is available. On refusal *pIface is left as it
    // was.
    if (pIface != nullptr) {
        *pIface = m_core;
    }
    return true;
}

void ShareSys::AddNatives(SourceMod::IExtension *myself, const sp_nativeinfo_t *natives)
{
    (void)myself;
    // The table ends at the first entry with a null name; a null table adds nothing.
    for (const sp_nativeinfo_t *p = natives; p != nullptr && p->name != nullptr; ++p) {
        m_natives.Push(Native{p->name, p->func});
    }
}

void ShareSys::RegisterLibrary(SourceMod::IExtension *myself, const char *name)
{
    (void)myself;
    if (name == nullptr) {
        name = "(null)";
    }
    size_t nSize = Length(name) + 1;
    char *pszCopy = static_cast<char *>(Allocate(nSize));
    if (pszCopy == nullptr) {
        OutOfMemory();
    }
    __builtin_memcpy(pszCopy, name, nSize);
    m_libraries.Push(pszCopy);
}

SPVM_NATIVE_FUNC ShareSys::FindNative(const char *name) const
{
    // With duplicate names, the earliest registration wins.
    for (size_t i = 0; i < m_natives.Size(); ++i) {
        if (Equal(m_natives[i].name, name)) {
            return m_natives[i].func;
        }
    }
    return nullptr;
}

}  // namespace exthost_msvc
