// The one native scripts call: dozorir_kvo(ip, country[], countrySize,
// location[], locationSize, utf8).

#include <string.h>

#include "extension.h"
#include "utf8_cut.h"

namespace {

// A converted text is at most this long with its terminator.
const size_t UTF8_BUFFER = 1024;

// Writes a converted text into a script buffer of nSize bytes, cut to whole
// characters. The host would cut at a byte; a negative size is no room.
void WriteUtf8(IPluginContext *pCtx, cell_t addr, cell_t nSize, const char *pszText)
{
    if (nSize <= 0) {
        pCtx->StringToLocal(addr, 0, "");
        return;
    }
    char szText[UTF8_BUFFER];
    size_t nLen = pszText == NULL ? 0 : strnlen(pszText, sizeof(szText) - 1);
    nLen = kvo::Utf8WholePrefix(pszText, nLen, static_cast<size_t>(nSize) - 1);
    if (nLen > 0) {
        memcpy(szText, pszText, nLen);
    }
    szText[nLen] = '\0';
    pCtx->StringToLocal(addr, static_cast<size_t>(nSize), szText);
}

void WriteRaw(IPluginContext *pCtx, cell_t addr, cell_t nSize, const CByteString &strText)
{
    pCtx->StringToLocal(addr, nSize <= 0 ? 0 : static_cast<size_t>(nSize), strText.c_str());
}

// ip, country[], countrySize, location[], locationSize, utf8
const cell_t ARGUMENT_COUNT = 6;

cell_t sm_ipsee_info(IPluginContext *pCtx, const cell_t *params)
{
    // params[0] is how many arguments the script really passed; the cells
    // after them are not the script's, and the buffers they would name
    // could be anywhere in its memory.
    if (params[0] < ARGUMENT_COUNT) {
        return pCtx->ThrowNativeError("dozorir_kvo takes %d arguments (ip, country, countryLen, location, "
                                      "locationLen, utf8); the script passed %d",
                                      static_cast<int>(ARGUMENT_COUNT), static_cast<int>(params[0]));
    }

    char *ip = NULL;
    pCtx->LocalToString(params[1], &ip);

    CByteString country;
    CByteString location;
    g_IPFinder.CountLookup();
    // Only a text the reader takes for an address makes reads that can
    // fail or succeed.
    if (g_IPFinder.ReadyForLookup() && g_IPFinder.IsRightIpString(ip)) {
        g_IPFinder.GetAddressByIp(ip, country, location);
        g_IPFinder.NoteLookupReads();
        if (!g_IPFinder.AnswerStands()) {
            country.clear();
            location.clear();
        }
    }

    if (params[6] != 0) {
        // The conversion returns one static buffer: the country must be
        // written out before the location is converted.
        WriteUtf8(pCtx, params[2], params[3], g_IPFinder.ANSIToUTF8(country.data(), country.size()));
        WriteUtf8(pCtx, params[4], params[5], g_IPFinder.ANSIToUTF8(location.data(), location.size()));
    } else {
        WriteRaw(pCtx, params[2], params[3], country);
        WriteRaw(pCtx, params[4], params[5], location);
    }
    return 1;
}

}  // namespace

const sp_nativeinfo_t ip_native[] = {
    {"dozorir_kvo", sm_ipsee_info},
    {NULL, NULL},
};
