#ifndef KVO_TESTS_HOST_IMPORT_PATCH_H
#define KVO_TESTS_HOST_IMPORT_PATCH_H

// Windows: a function of the host's put in place of one that the loaded
// library imports, as a server's own process could; the library keeps no
// door for it. The Linux host defines the function itself, which the loader
// binds the library's calls to.

#if defined(_WIN32)

#include <windows.h>

#include <string>

namespace host_test {

// Writes pfn into the library's import of pszDll's function of that name;
// false with the reason in *error.
inline bool PatchImport(HMODULE module, const char *pszDll, const char *pszFunction, void *pfn, std::string *error)
{
    auto *pBase = reinterpret_cast<unsigned char *>(module);
    auto *pDos = reinterpret_cast<IMAGE_DOS_HEADER *>(pBase);
    auto *pNt = reinterpret_cast<IMAGE_NT_HEADERS *>(pBase + pDos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = pNt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto *pDesc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(pBase + imports.VirtualAddress); pDesc->Name != 0;
         ++pDesc) {
        if (lstrcmpiA(reinterpret_cast<const char *>(pBase + pDesc->Name), pszDll) != 0) {
            continue;
        }
        auto *pNames = reinterpret_cast<IMAGE_THUNK_DATA *>(pBase + pDesc->OriginalFirstThunk);
        auto *pSlots = reinterpret_cast<IMAGE_THUNK_DATA *>(pBase + pDesc->FirstThunk);
        for (; pNames->u1.AddressOfData != 0; ++pNames, ++pSlots) {
            if (IMAGE_SNAP_BY_ORDINAL(pNames->u1.Ordinal)) {
                continue;
            }
            auto *pName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(pBase + pNames->u1.AddressOfData);
            if (lstrcmpA(reinterpret_cast<const char *>(pName->Name), pszFunction) != 0) {
                continue;
            }
            DWORD oldProtect = 0;
            if (!VirtualProtect(&pSlots->u1.Function, sizeof(pSlots->u1.Function), PAGE_READWRITE, &oldProtect)) {
                *error = std::string("VirtualProtect failed on the import of ") + pszFunction;
                return false;
            }
            pSlots->u1.Function = reinterpret_cast<decltype(pSlots->u1.Function)>(pfn);
            VirtualProtect(&pSlots->u1.Function, sizeof(pSlots->u1.Function), oldProtect, &oldProtect);
            return true;
        }
    }
    *error = std::string("the library imports no ") + pszFunction + " from " + pszDll;
    return false;
}

}  // namespace host_test

#endif

#endif
