#include "host.h"

#include "platform.h"

namespace exthost {

namespace {

// What the server gives an extension to describe a refused load, and room
// for the system's reason a library did not load.
const size_t ERROR_BUFFER_SIZE = 256;

// A caller that gives no buffer, or one of size 0, gets no text.
void PutError(char *error, size_t maxlength, const char *fmt, ...)
{
    if (error == nullptr || maxlength == 0) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    size_t nWritten = 0;
    FormatV(error, maxlength, fmt, ap, &nWritten);
    va_end(ap);
}

}  // namespace

bool Host::Open(const char *libraryPath, Text *error)
{
    // Any library from an earlier Open goes first, so its handle is not lost when m_library is
    // overwritten.
    Close();
    char szReason[ERROR_BUFFER_SIZE] = "";
    m_library = OpenLibrary(libraryPath, szReason, sizeof(szReason));
    if (m_library == nullptr) {
        error->Append("cannot load ");
        error->Append(libraryPath);
        error->Append(": ");
        error->Append(szReason);
        return false;
    }
    // A data pointer from the loader, converted the way every host does it.
    m_entry = reinterpret_cast<GetSMExtAPIFunc>(FindSymbol(m_library, "GetSMExtAPI"));
    // From here on the library is open, so each failure goes through Close to release it. The
    // error text is appended before that.
    if (m_entry == nullptr) {
        error->Append(libraryPath);
        error->Append(" has no GetSMExtAPI: it is not an extension");
        Close();
        return false;
    }
    m_object = m_entry();
    if (m_object == nullptr) {
        error->Append("GetSMExtAPI of ");
        error->Append(libraryPath);
        error->Append(" gave no extension object");
        Close();
        return false;
    }
    m_handle.SetAPI(m_object);
    return true;
}

bool Host::Load(char *error, size_t maxlength, bool late)
{
    if (m_object == nullptr) {
        return false;
    }
    // Both lines name their highest version in either refusal.
    unsigned int nVersion = m_object->GetExtensionVersion();
    const unsigned int nMax = MaxExtensionVersion(m_line);
    if (nVersion > nMax) {
        PutError(error, maxlength, "Extension version is too new to load (%u, max is %u)", nVersion, nMax);
        return false;
    }
    if (nVersion < MinExtensionVersion(m_line)) {
        PutError(error, maxlength, "Extension version is too old to load (%u, max is %u)", nVersion, nMax);
        return false;
    }
    m_object->IsMetamodExtension();
    bool bLoaded = m_object->OnExtensionLoad(&m_handle, &m_shareSys, error, maxlength, late);
    m_handle.SetLoaded(bLoaded);
    if (bLoaded) {
        m_object->OnExtensionsAllLoaded();
    }
    return bLoaded;
}

void Host::Unload()
{
    if (m_object != nullptr && m_handle.IsLoaded()) {
        m_object->OnExtensionUnload();
        m_handle.SetLoaded(false);
    }
}

void Host::Close()
{
    // The unload callback comes first: it is library code, and it is the extension's last chance
    // to remove its console command before the check below.
    Unload();
    if (m_library != nullptr && m_rootConsole.ExtensionEntry() != nullptr) {
        Text what;
        what.Append("the extension left its root console command \"");
        what.Append(m_rootConsole.ExtensionEntry());
        what.Append("\" in place at unload: the server would call into the unloaded library "
                    "(remove it with IRootConsole::RemoveRootConsoleCommand in OnExtensionUnload)");
        UnexpectedStop(what.Data());
    }
    // Pointers into the library are dropped before it is closed. Clearing them also makes a
    // repeated Close, such as the destructor's, do nothing.
    m_object = nullptr;
    m_handle.SetAPI(nullptr);
    m_entry = nullptr;
    if (m_library != nullptr) {
        CloseLibrary(m_library);
        m_library = nullptr;
    }
}

void Lookup(SourceModLine line, SPVM_NATIVE_FUNC native, const char *ip, size_t ipLength, int countrySize, int locationSize, bool utf8,
            char fill, LookupResult *lookup)
{
    const size_t nCountry = countrySize > 0 ? static_cast<size_t>(countrySize) : 0;
    const size_t nLocation = locationSize > 0 ? static_cast<size_t>(locationSize) : 0;
    ScriptContext ctx(ipLength + nCountry + nLocation + 8 * ScriptContext::kGuardBytes);
    cell_t ipAddr = ctx.PutString(ip, ipLength);
    cell_t countryAddr = ctx.PutBuffer(nCountry, fill);
    cell_t locationAddr = ctx.PutBuffer(nLocation, fill);

    const cell_t params[] = {6, ipAddr, countryAddr, countrySize, locationAddr, locationSize, utf8 ? 1 : 0};
    lookup->result = ctx.CallNative(line, native, params);

    size_t nLen = 0;
    const char *pszText = ctx.StringAt(countryAddr, &nLen);
    lookup->country.Clear();
    lookup->country.Append(pszText, nLen);
    pszText = ctx.StringAt(locationAddr, &nLen);
    lookup->location.Clear();
    lookup->location.Append(pszText, nLen);
    lookup->guardsIntact = ctx.GuardsIntact();
    lookup->errorThrown = ctx.ErrorThrown();
    lookup->nativeError.Clear();
    lookup->nativeError.Append(ctx.NativeError().Data(), ctx.NativeError().Size());
}

}  // namespace exthost
