#include "core.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "IExtensionSys.h"
#include "format.h"

namespace exthost {

namespace {

const char FILE_URL[] = "file://";

std::string PathTypeName(SourceMod::PathType type)
{
    switch (type) {
    case SourceMod::Path_None:
        return "Path_None";
    case SourceMod::Path_Game:
        return "Path_Game";
    case SourceMod::Path_SM:
        return "Path_SM";
    case SourceMod::Path_SM_Rel:
        return "Path_SM_Rel";
    }
    return "PathType(" + std::to_string(static_cast<int>(type)) + ")";
}

void UsePlatformSeparators(std::string &path)
{
#if defined(_WIN32)
    const char from = '/', to = '\\';
#else
    const char from = '\\', to = '/';
#endif
    for (char &c : path) {
        if (c == from) {
            c = to;
        }
    }
}

}  // namespace

const char *Core::GetGamePath() const
{
    m_gamePath = m_sourcemodDir + "/../..";
    return m_gamePath.c_str();
}

size_t Core::BuildPath(SourceMod::PathType type, char *buffer, size_t maxlength, const char *fmt, ...)
{
    ++m_buildPathCalls;
    m_lastPath.clear();
    Record("ISourceMod::BuildPath(" + PathTypeName(type) + ", " + (fmt != nullptr ? fmt : "(null)") + ")", nullptr);
    if (type != SourceMod::Path_SM) {
        UnexpectedCall("ISourceMod::BuildPath with a path type other than Path_SM");
    }

    va_list ap;
    va_start(ap, fmt);
    std::string strText = FormatV(fmt, ap);
    va_end(ap);
    if (strText.size() > kHostMaxPath - 1) {
        strText.resize(kHostMaxPath - 1);
    }
    std::string strPath;
    if (strText.compare(0, sizeof(FILE_URL) - 1, FILE_URL) == 0) {
        strPath = strText.substr(sizeof(FILE_URL) - 1);
    } else {
        strPath = m_sourcemodDir + "/" + strText;
    }
    UsePlatformSeparators(strPath);

    if (buffer == nullptr || maxlength == 0) {
        return 0;
    }
    size_t nLen = strPath.size() < maxlength ? strPath.size() : maxlength - 1;
    memcpy(buffer, strPath.data(), nLen);
    buffer[nLen] = '\0';
    m_lastPath.assign(buffer, nLen);
    return nLen;
}

void Core::Log(const char *method, std::vector<std::string> *lines, SourceMod::IExtension *pExt,
               const char *format, va_list ap)
{
    // The server names the extension by the tag its object gives.
    SourceMod::IExtensionInterface *api = pExt != nullptr ? pExt->GetAPI() : nullptr;
    const char *pszTag = api != nullptr ? api->GetExtensionTag() : nullptr;
    std::string strLine = FormatV(format, ap);
    if (pszTag != nullptr) {
        strLine = "[" + std::string(pszTag) + "] " + strLine;
    }
    Record(std::string("ISourceMod::") + method + "(" + strLine + ")", pExt);
    lines->push_back(strLine);
    if (m_echo) {
        fprintf(stderr, "%s\n", strLine.c_str());
    }
}

void Core::LogMessage(SourceMod::IExtension *pExt, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    Log("LogMessage", &m_messageLog, pExt, format, ap);
    va_end(ap);
}

void Core::LogError(SourceMod::IExtension *pExt, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    Log("LogError", &m_errorLog, pExt, format, ap);
    va_end(ap);
}

}  // namespace exthost
