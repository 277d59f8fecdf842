// The extension object: one CIpFinder for the life of the library, opened
// when the host loads the extension and closed when the library goes away.

#include "extension.h"
#include "ip_check.h"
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
    // A file that opens but cannot be a database still loads, so that the
    // plugins that require the extension keep working; but the admin must
    // hear of it, and no answer is read from it: a damaged index would give
    // wrong texts, not merely none.
    char szFault[IP_CHECK_FAULT_LENGTH];
    if (!CheckIpDataFile(szPath, szFault, sizeof(szFault))) {
        Close();
        g_pSM->LogError(myself, IP_CHECK_DAMAGED_FORMAT, szPath, szFault);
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
