// The extension object: one CIpFinder for the life of the library, opened
// when the host loads the extension and closed when the library goes away.

#include "extension.h"
#include "sm_platform.h"

// Under the SourceMod directory; a literal, so it is safe as BuildPath's format.
#define DATABASE_PATH "configs/kvo_ipdata/qqwry.dat"
#define LIBRARY_NAME "kvo_dozorir"

CIpFinder g_IPFinder;
SMEXT_LINK(&g_IPFinder);

CIpFinder::CIpFinder() {}

CIpFinder::CIpFinder(const char *pszFileName) : CIpReader(pszFileName) {}

bool CIpFinder::SDK_OnLoad(char *error, size_t length, bool late)
{
    (void)late;  // a late load takes the same steps
    char szPath[PLATFORM_MAX_PATH];
    g_pSM->BuildPath(Path_SM, szPath, sizeof(szPath), DATABASE_PATH);

    if (!Open(szPath)) {
        if (error != NULL && length != 0) {
            snprintf(error, length, "not found \"%s\"\n", szPath);
        }
        return false;
    }
    g_pShareSys->AddNatives(myself, ip_native);
    g_pShareSys->RegisterLibrary(myself, LIBRARY_NAME);
    return true;
}

void CIpFinder::SDK_OnUnload()
{
    // The stream stays open: the host may still call the native until the
    // library itself is unloaded, and the destructor closes it then.
}
