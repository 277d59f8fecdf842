/*
 * Keeps the list of `sm` console commands and runs console lines against it. The list starts with
 * SourceMod's own names, which have no handler, and an extension adds its entries beside them,
 * kept in byte order so that the menu prints them sorted. RunLine cuts a line into commands,
 * RunCommand splits each into words through CommandArgs, and the second word picks the entry whose
 * handler is called. Everything printed leaves through Print to the observer, so without an
 * observer nothing is shown.
 */
#include "root_console.h"

#include <stdarg.h>

#include "platform.h"

namespace exthost {

namespace {

// The engine's own word breaks: each is a word by itself.
bool IsBreak(char c)
{
    return c == '{' || c == '}' || c == '(' || c == ')' || c == '\'' || c == ':';
}

bool IsBlank(char c)
{
    // The cast keeps bytes from 0x80 up, as in UTF-8 text, from counting as blanks where char is
    // signed.
    return static_cast<unsigned char>(c) <= ' ';
}

// What ConsolePrint formats into: the host's buffer.
const size_t PRINT_BUFFER = 512;
// The menu's columns: the name padded to this width, a description cut here.
const size_t MENU_NAME_WIDTH = 16;
const size_t MENU_TEXT_MAX = 254;

// SourceMod's own entries, which take their names before any extension.
// The descriptions are this stand-in's; only the names are the server's.
struct OwnEntry {
    const char *name;
    const char *text;
};
// Must stay in byte order: the constructor pushes these as they stand, and AddRootConsoleCommand3
// stops at the first larger name.
const OwnEntry OWN_ENTRIES[] = {
    {"cmds", "List console commands"},
    {"config", "Set core configuration options"},
    {"credits", "Display credits listing"},
    {"cvars", "View convars created by a plugin"},
    {"exts", "Manage extensions"},
    {"plugins", "Manage plugins"},
    {"prof", "Profiling"},
    {"version", "Display version information"},
};

// The caller owns the copy and gives it back with Release, as the destructors and
// RemoveRootConsoleCommand do.
char *Copy(const char *psz)
{
    const size_t nSize = Length(psz) + 1;
    char *pszCopy = static_cast<char *>(Allocate(nSize));
    if (pszCopy == nullptr) {
        // Must not return, since the copy below writes through the pointer with no further test.
        OutOfMemory();
    }
    __builtin_memcpy(pszCopy, psz, nSize);
    return pszCopy;
}

// Byte order, as the menu sorts its names.
int Compare(const char *a, const char *b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<int>(static_cast<unsigned char>(*a)) - static_cast<int>(static_cast<unsigned char>(*b));
}

}  // namespace

CommandArgs::CommandArgs(const char *text, size_t nLength)
{
    m_raw.Append(text, nLength);
    const char *p = m_raw.Data();
    const char *pEnd = p + m_raw.Size();
    // With fewer than two words ArgS is the empty text at the end of the line.
    m_argsStart = m_raw.Size();
    while (m_words.Size() < static_cast<size_t>(kMaxWords)) {
        while (p < pEnd && IsBlank(*p)) {
            ++p;
        }
        if (p == pEnd) {
            break;
        }
        // Taken before an opening quote is skipped, so ArgS keeps the quotes that Arg drops.
        if (m_words.Size() == 1) {
            m_argsStart = static_cast<size_t>(p - m_raw.Data());
        }
        Text word;
        if (*p == '"') {
            // Blanks and breaks lose their meaning up to the closing quote; an unclosed quote runs
            // to the end of the text, and `""` still makes an empty word.
            const char *pClose = ++p;
            while (pClose < pEnd && *pClose != '"') {
                ++pClose;
            }
            word.Append(p, static_cast<size_t>(pClose - p));
            p = pClose < pEnd ? pClose + 1 : pEnd;
        } else if (IsBreak(*p)) {
            word.Append(*p++);
        } else {
            const char *pStart = p;
            while (p < pEnd && !IsBlank(*p) && !IsBreak(*p)) {
                ++p;
            }
            word.Append(pStart, static_cast<size_t>(p - pStart));
        }
        m_words.Push(Copy(word.Data()));
    }
}

CommandArgs::~CommandArgs()
{
    for (size_t i = 0; i < m_words.Size(); ++i) {
        Release(m_words[i]);
    }
}

const char *CommandArgs::Arg(int n) const
{
    // An index out of range gives the empty text, never null, so callers can compare the result
    // without a test.
    return n >= 0 && static_cast<size_t>(n) < m_words.Size() ? m_words[static_cast<size_t>(n)] : "";
}

const char *CommandArgs::ArgS() const
{
    return m_raw.Data() + m_argsStart;
}

RootConsole::RootConsole(IHostObserver *observer) : m_observer(observer)
{
    for (const OwnEntry &own : OWN_ENTRIES) {
        m_entries.Push(Entry{Copy(own.name), Copy(own.text), nullptr});
    }
}

RootConsole::~RootConsole()
{
    for (size_t i = 0; i < m_entries.Size(); ++i) {
        Release(m_entries[i].name);
        Release(m_entries[i].text);
    }
}

void RootConsole::Record(const Text &call)
{
    if (m_observer != nullptr) {
        m_observer->OnCall(call.Data(), nullptr);
    }
}

void RootConsole::Print(const char *line)
{
    if (m_observer != nullptr) {
        m_observer->OnConsoleLine(line);
    }
}

bool RootConsole::AddRootConsoleCommand3(const char *cmd, const char *text, SourceMod::IRootConsoleCommand *handler)
{
    Text call;
    call.Append("IRootConsole::AddRootConsoleCommand3(");
    call.Append(cmd != nullptr ? cmd : "(null)");
    call.Append(", ");
    call.Append(text != nullptr ? text : "(null)");
    call.Append(')');
    // Recorded before any check, so the observer also sees a call that is refused.
    Record(call);
    if (cmd == nullptr || text == nullptr || handler == nullptr) {
        UnexpectedCall("IRootConsole::AddRootConsoleCommand3 with a null name, text or handler");
    }
    // Finds the first entry that sorts after cmd: "kvo" passes "exts" and stops at "plugins", so
    // it goes in at index 5 of the initial list. A name already taken, by SourceMod or an
    // extension, changes nothing and returns false.
    size_t at = 0;
    for (; at < m_entries.Size(); ++at) {
        const int nOrder = Compare(cmd, m_entries[at].name);
        if (nOrder == 0) {
            return false;
        }
        if (nOrder < 0) {
            break;
        }
    }
    m_entries.Insert(at, Entry{Copy(cmd), Copy(text), handler});
    return true;
}

bool RootConsole::RemoveRootConsoleCommand(const char *cmd, SourceMod::IRootConsoleCommand *handler)
{
    (void)handler;  // the server goes by the name alone
    Text call;
    call.Append("IRootConsole::RemoveRootConsoleCommand(");
    call.Append(cmd != nullptr ? cmd : "(null)");
    call.Append(')');
    Record(call);
    for (size_t i = 0; cmd != nullptr && i < m_entries.Size(); ++i) {
        // Own entries have a null handler, so an extension cannot remove them; an unknown name is
        // ignored and the result is still true.
        if (m_entries[i].handler != nullptr && Equal(m_entries[i].name, cmd)) {
            Release(m_entries[i].name);
            Release(m_entries[i].text);
            m_entries.Erase(i);
            break;
        }
    }
    return true;
}

void RootConsole::ConsolePrint(const char *fmt, ...)
{
    char szLine[PRINT_BUFFER] = "";
    if (fmt != nullptr) {
        va_list ap;
        va_start(ap, fmt);
        size_t nWritten = 0;
        // The result is ignored on purpose of printing: text too long for the buffer is shown cut.
        FormatV(szLine, sizeof(szLine), fmt, ap, &nWritten);
        va_end(ap);
    }
    // A second, shorter cut; kMaxLine must stay below PRINT_BUFFER for this write to fall inside
    // the array.
    szLine[kMaxLine] = '\0';
    Print(szLine);
}

void RootConsole::DrawGenericOption(const char *cmd, const char *text)
{
    if (cmd == nullptr || text == nullptr) {
        UnexpectedCall("IRootConsole::DrawGenericOption with a null name or text");
    }
    const size_t nName = Length(cmd);
    // A name of 16 bytes or more gets no menu line at all, though RunCommand still finds it.
    if (nName >= MENU_NAME_WIDTH) {
        return;
    }
    Text line;
    line.Append("    ");
    line.Append(cmd);
    // "kvo" gets 13 spaces, so each description starts after 23 bytes.
    for (size_t i = nName; i < MENU_NAME_WIDTH; ++i) {
        line.Append(' ');
    }
    line.Append(" - ");
    const size_t nText = Length(text);
    line.Append(text, nText < MENU_TEXT_MAX ? nText : MENU_TEXT_MAX);
    Print(line.Data());
}

void RootConsole::PrintMenu()
{
    Print("SourceMod Menu:");
    Print("Usage: sm <command> [arguments]");
    for (size_t i = 0; i < m_entries.Size(); ++i) {
        DrawGenericOption(m_entries[i].name, m_entries[i].text);
    }
}

bool RootConsole::RunLine(const char *line, size_t nLength)
{
    bool bGood = true;
    bool bQuoted = false;
    size_t nStart = 0;
    // Runs one step past the last byte so that the final command, which has no semicolon, is run
    // too. `sm kvo 1;sm` gives commands of 8 and 2 bytes, and a semicolon inside quotes does not
    // split.
    for (size_t i = 0; i <= nLength; ++i) {
        if (i < nLength && line[i] == '"') {
            bQuoted = !bQuoted;
        }
        if (i == nLength || (line[i] == ';' && !bQuoted)) {
            // The call stands before bGood so that later commands still run after one has failed.
            bGood = RunCommand(line + nStart, i - nStart) && bGood;
            nStart = i + 1;
        }
    }
    return bGood;
}

bool RootConsole::RunCommand(const char *text, size_t nLength)
{
    CommandArgs args(text, nLength);
    // A blank line, or nothing between two semicolons, counts as success.
    if (args.ArgC() == 0) {
        return true;
    }
    if (!Equal(args.Arg(0), "sm")) {
        Text message;
        message.Append("exthost: \"");
        message.Append(args.Arg(0));
        message.Append("\" is not a root console command: this host runs only sm commands");
        Print(message.Data());
        return false;
    }
    for (size_t i = 0; args.ArgC() >= 2 && i < m_entries.Size(); ++i) {
        if (!Equal(m_entries[i].name, args.Arg(1))) {
            continue;
        }
        if (m_entries[i].handler == nullptr) {
            Text message;
            message.Append("exthost: sm ");
            message.Append(args.Arg(1));
            message.Append(" is SourceMod's own command, which this host does not run");
            Print(message.Data());
            return false;
        }
        // args lives only until this function returns, so a handler must not keep the pointer. The
        // list is not read again after the call, as the handler may have changed it.
        m_entries[i].handler->OnRootConsoleCommand(args.Arg(1), &args);
        return true;
    }
    // As the server: `sm` alone, or with a name no entry has, shows the menu.
    PrintMenu();
    return true;
}

// The first entry with a handler, or null when no extension command is left. The name belongs to
// the entry and is released with it.
const char *RootConsole::ExtensionEntry() const
{
    for (size_t i = 0; i < m_entries.Size(); ++i) {
        if (m_entries[i].handler != nullptr) {
            return m_entries[i].name;
        }
    }
    return nullptr;
}

}  // namespace exthost
