#include "dynlib.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace exthost {

namespace {

// The system loader looks a bare file name up in its search path, never in
// the current directory; whoever names a library file means that file.
std::string AsFilePath(const std::string &path)
{
#if defined(_WIN32)
    if (path.find_first_of("/\\:") == std::string::npos) {
        return ".\\" + path;
    }
#else
    if (path.find('/') == std::string::npos) {
        return "./" + path;
    }
#endif
    return path;
}

}  // namespace

#if defined(_WIN32)

namespace {

std::string LastErrorText()
{
    DWORD dwError = GetLastError();
    char szText[512] = "";
    DWORD nLen = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError, 0,
                                szText, sizeof(szText), nullptr);
    while (nLen > 0 && (szText[nLen - 1] == '\n' || szText[nLen - 1] == '\r')) {
        szText[--nLen] = '\0';
    }
    return nLen > 0 ? std::string(szText) : "error " + std::to_string(dwError);
}

}  // namespace

bool DynLib::Open(const std::string &path, std::string *error)
{
    Close();
    m_handle = LoadLibraryA(AsFilePath(path).c_str());
    if (m_handle == nullptr && error != nullptr) {
        *error = LastErrorText();
    }
    return m_handle != nullptr;
}

void *DynLib::Symbol(const char *name) const
{
    if (m_handle == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(m_handle), name));
}

void DynLib::Close()
{
    if (m_handle != nullptr) {
        FreeLibrary(static_cast<HMODULE>(m_handle));
        m_handle = nullptr;
    }
}

#else

bool DynLib::Open(const std::string &path, std::string *error)
{
    Close();
    // The server binds every symbol at load, so a missing one shows at once.
    m_handle = dlopen(AsFilePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr && error != nullptr) {
        const char *pszReason = dlerror();
        *error = pszReason != nullptr ? pszReason : "unknown error";
    }
    return m_handle != nullptr;
}

void *DynLib::Symbol(const char *name) const
{
    if (m_handle == nullptr) {
        return nullptr;
    }
    return dlsym(m_handle, name);
}

void DynLib::Close()
{
    if (m_handle != nullptr) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}

#endif

DynLib::~DynLib()
{
    Close();
}

}  // namespace exthost
