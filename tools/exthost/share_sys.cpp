/*
 * Keeps what extensions register and answers their interface requests from at most two offers, the
 * core and the root console. Calls are reported to the observer, if there is one, as readable text
 * together with the calling extension. Natives stored by AddNatives are later looked up by
 * FindNative.
 */
#include "share_sys.h"

#include "platform.h"

namespace exthost {

ShareSys::~ShareSys()
{
    // Only the library names are copies owned here; native names stay the extension's.
    for (size_t i = 0; i < m_libraries.Size(); ++i) {
        Release(m_libraries[i]);
    }
}

bool ShareSys::RequestInterface(const char *iface, unsigned int version, SourceMod::IExtension *myself,
                                SourceMod::SMInterface **pIface)
{
    if (m_observer != nullptr) {
        Text call;
        call.Append("IShareSys::RequestInterface(");
        call.Append(iface != nullptr ? iface : "(null)");
        call.Append(", ");
        call.AppendUnsigned(version);
        call.Append(')');
        Record(call, myself);
    }
    // Refusals come after the recording, so the observer sees them as well, and they leave *pIface
    // untouched.
    if (m_refuseCore || iface == nullptr) {
        return false;
    }
    SourceMod::SMInterface *const offers[] = {m_core, m_rootConsole};
    for (SourceMod::SMInterface *offered : offers) {
        if (offered != nullptr && Equal(iface, offered->GetInterfaceName()) && offered->IsVersionCompatible(version)) {
            // A null pIface still gets true, which makes the call a plain availability check.
            if (pIface != nullptr) {
                *pIface = offered;
            }
            return true;
        }
    }
    return false;
}

void ShareSys::AddNatives(SourceMod::IExtension *myself, const sp_nativeinfo_t *natives)
{
    Text call;
    call.Append("IShareSys::AddNatives(");
    // The table ends at the first entry with a null name; a null table registers nothing but is
    // still recorded.
    for (const sp_nativeinfo_t *p = natives; p != nullptr && p->name != nullptr; ++p) {
        m_natives.Push(Native{p->name, p->func});
        if (m_observer != nullptr) {
            call.Append(p != natives ? ", " : "");
            call.Append(p->name);
        }
    }
    call.Append(')');
    Record(call, myself);
}

void ShareSys::RegisterLibrary(SourceMod::IExtension *myself, const char *name)
{
    // A null name is stored as this text, too, not just reported.
    if (name == nullptr) {
        name = "(null)";
    }
    if (m_observer != nullptr) {
        Text call;
        call.Append("IShareSys::RegisterLibrary(");
        call.Append(name);
        call.Append(')');
        Record(call, myself);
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
    for (size_t i = 0; i < m_natives.Size(); ++i) {
        // When a name was registered twice, the earliest registration wins.
        if (Equal(m_natives[i].name, name)) {
            return m_natives[i].func;
        }
    }
    return nullptr;
}

}  // namespace exthost
