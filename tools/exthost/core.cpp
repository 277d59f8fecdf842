/*
 * Answers an extension's path and log requests and reports them to the observer, when there is
 * one. BuildPath reports the call with its raw format first, then formats, resolves and copies the
 * path, and finally reports what the caller received. LogMessage and LogError both pass their
 * arguments to Log, which builds one tagged line for the observer.
 */
#include "core.h"

#include <stdarg.h>

#include "IExtensionSys.h"
#include "platform.h"

namespace exthost {

namespace {

const char FILE_URL[] = "file://";

const char *PathTypeName(SourceMod::PathType type)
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
    return "an unknown PathType";
}

}  // namespace

// The ".." parts stay unresolved: "/g/addons/sourcemod" gives "/g/addons/sourcemod/../..". The
// text lives in m_gamePath, which each call rebuilds, so a caller that keeps the result should
// copy it.
const char *Core::GetGamePath() const
{
    m_gamePath.Clear();
    m_gamePath.Append(m_pszSourcemodDir);
    m_gamePath.Append("/../..");
    return m_gamePath.Data();
}

size_t Core::BuildPath(SourceMod::PathType type, char *buffer, size_t maxlength, const char *fmt, ...)
{
    if (m_observer != nullptr) {
        Text call;
        call.Append("ISourceMod::BuildPath(");
        call.Append(PathTypeName(type));
        call.Append(", ");
        call.Append(fmt != nullptr ? fmt : "(null)");
        call.Append(')');
        m_observer->OnCall(call.Data(), nullptr);
    }
    if (type != SourceMod::Path_SM) {
        UnexpectedCall("ISourceMod::BuildPath with a path type other than Path_SM");
    }

    char szText[kHostMaxPath] = "";
    if (fmt != nullptr) {
        va_list ap;
        va_start(ap, fmt);
        size_t nWritten = 0;
        FormatV(szText, sizeof(szText), fmt, ap, &nWritten);
        va_end(ap);
    }
    Text path;
    if (StartsWith(szText, FILE_URL)) {
        path.Append(szText + sizeof(FILE_URL) - 1);
    } else {
        path.Append(m_pszSourcemodDir);
        path.Append('/');
        path.Append(szText);
    }
    path.Replace(kForeignSeparator, kPathSeparator);

    // With no room even for a terminator nothing is written, yet the observer still gets its path
    // report, an empty one.
    if (buffer == nullptr || maxlength == 0) {
        if (m_observer != nullptr) {
            m_observer->OnPathBuilt("");
        }
        return 0;
    }
    // One byte is kept for the terminator: a 10-byte path with maxlength 8 is cut to 7 bytes, and
    // 7 is returned.
    size_t nLen = path.Size() < maxlength ? path.Size() : maxlength - 1;
    __builtin_memcpy(buffer, path.Data(), nLen);
    buffer[nLen] = '\0';
    if (m_observer != nullptr) {
        m_observer->OnPathBuilt(buffer);
    }
    return nLen;
}

void Core::Log(const char *method, bool error, SourceMod::IExtension *pExt, const char *format, va_list ap)
{
    // The server names the extension by the tag its object gives.
    // The text is formatted before the tag is asked for, as exthost does.
    Text message;
    message.AppendFormatV(format, ap);
    // A null handle, object or tag each leaves the line without its "[tag] " prefix.
    SourceMod::IExtensionInterface *api = pExt != nullptr ? pExt->GetAPI() : nullptr;
    const char *pszTag = api != nullptr ? api->GetExtensionTag() : nullptr;
    Text line;
    if (pszTag != nullptr) {
        line.Append('[');
        line.Append(pszTag);
        line.Append("] ");
    }
    // A line is a C text to the server: it ends at a zero byte.
    line.Append(message.Data());
    if (m_observer != nullptr) {
        Text call;
        call.Append("ISourceMod::");
        call.Append(method);
        call.Append('(');
        call.Append(line.Data(), line.Size());
        call.Append(')');
        m_observer->OnCall(call.Data(), pExt);
        m_observer->OnLog(error, line.Data());
    }
}

void Core::LogMessage(SourceMod::IExtension *pExt, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    Log("LogMessage", false, pExt, format, ap);
    va_end(ap);
}

void Core::LogError(SourceMod::IExtension *pExt, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    Log("LogError", true, pExt, format, ap);
    va_end(ap);
}

}  // namespace exthost
