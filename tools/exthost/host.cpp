#include "host.h"

#include <stdio.h>

#include <algorithm>

namespace exthost {

namespace {

// What the server gives an extension to describe a refused load.
const size_t ERROR_BUFFER_SIZE = 256;

}  // namespace

bool Host::Open(const std::string &libraryPath, std::string *error)
{
    Close();
    std::string strReason;
    if (!m_library.Open(libraryPath, &strReason)) {
        if (error != nullptr) {
            *error = "cannot load " + libraryPath + ": " + strReason;
        }
        return false;
    }
    // A data pointer from the loader, converted the way every host does it.
    m_entry = reinterpret_cast<GetSMExtAPIFunc>(m_library.Symbol("GetSMExtAPI"));
    if (m_entry == nullptr) {
        if (error != nullptr) {
            *error = libraryPath + " has no GetSMExtAPI: it is not an extension";
        }
        m_library.Close();
        return false;
    }
    m_object = m_entry();
    if (m_object == nullptr) {
        if (error != nullptr) {
            *error = "GetSMExtAPI of " + libraryPath + " gave no extension object";
        }
        m_entry = nullptr;
        m_library.Close();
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
    unsigned int nVersion = m_object->GetExtensionVersion();
    if (nVersion > kMaxExtensionVersion) {
        if (error != nullptr && maxlength != 0) {
            snprintf(error, maxlength, "Extension version is too new to load (%u, max is %u)", nVersion,
                     kMaxExtensionVersion);
        }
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

bool Host::Load(std::string *error, bool late)
{
    char szError[ERROR_BUFFER_SIZE] = "";
    bool bLoaded = Load(szError, sizeof(szError), late);
    if (!bLoaded && error != nullptr) {
        *error = std::string(szError, std::find(szError, szError + sizeof(szError), '\0'));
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
    Unload();
    m_object = nullptr;
    m_handle.SetAPI(nullptr);
    m_entry = nullptr;
    m_library.Close();
}

bool Host::CallNative(const std::string &name, ScriptContext &ctx, const std::vector<cell_t> &args, cell_t *result)
{
    SPVM_NATIVE_FUNC native = m_shareSys.FindNative(name);
    if (native == nullptr) {
        return false;
    }
    cell_t nResult = exthost::CallNative(native, ctx, args);
    if (result != nullptr) {
        *result = nResult;
    }
    return true;
}

cell_t CallNative(SPVM_NATIVE_FUNC native, ScriptContext &ctx, const std::vector<cell_t> &args)
{
    std::vector<cell_t> params;
    params.reserve(args.size() + 1);
    params.push_back(static_cast<cell_t>(args.size()));
    params.insert(params.end(), args.begin(), args.end());
    return native(&ctx, params.data());
}

LookupResult Lookup(SPVM_NATIVE_FUNC native, const std::string &ip, int countrySize, int locationSize, bool utf8,
                    char fill)
{
    const size_t nCountry = countrySize > 0 ? static_cast<size_t>(countrySize) : 0;
    const size_t nLocation = locationSize > 0 ? static_cast<size_t>(locationSize) : 0;
    ScriptContext ctx(ip.size() + nCountry + nLocation + 8 * ScriptContext::kGuardBytes);
    cell_t ipAddr = ctx.PutString(ip);
    cell_t countryAddr = ctx.PutBuffer(nCountry, fill);
    cell_t locationAddr = ctx.PutBuffer(nLocation, fill);

    LookupResult lookup;
    lookup.result = CallNative(native, ctx, {ipAddr, countryAddr, countrySize, locationAddr, locationSize, utf8 ? 1 : 0});
    lookup.country = ctx.GetString(countryAddr);
    lookup.location = ctx.GetString(locationAddr);
    lookup.guardsIntact = ctx.GuardsIntact();
    lookup.errorThrown = ctx.ErrorThrown();
    lookup.nativeError = ctx.NativeError();
    return lookup;
}

}  // namespace exthost
