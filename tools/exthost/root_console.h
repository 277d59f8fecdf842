#ifndef KVO_EXTHOST_ROOT_CONSOLE_H
#define KVO_EXTHOST_ROOT_CONSOLE_H

// The server's `sm` menu as SourceMod 1.10 to 1.13 keep it: extensions add
// entries with AddRootConsoleCommand3 and print on the console; a console
// line typed at the server is split into words as the engine splits it and
// handed to the entry it names, or the menu is shown.

#include "IRootConsole.h"
#include "observer.h"
#include "text.h"
#include "unexpected.h"

namespace exthost {

// One console command as the engine splits a line: quoted words lose their
// quotes, each of { } ( ) ' : is a word of its own, at most 64 words.
class CommandArgs : public SourceMod::ICommandArgs {
public:
    static constexpr int kMaxWords = 64;

    // Splits the text of one command (no ';' outside quotes).
    CommandArgs(const char *text, size_t nLength);
    ~CommandArgs();
    CommandArgs(const CommandArgs &) = delete;
    CommandArgs &operator=(const CommandArgs &) = delete;

    const char *Arg(int n) const override;
    int ArgC() const override { return static_cast<int>(m_words.Size()); }
    const char *ArgS() const override;

private:
    Text m_raw;
    Array<char *> m_words;
    // Where the second word starts in m_raw; its end when there is none.
    size_t m_argsStart = 0;
};

class RootConsole : public SourceMod::IRootConsole {
public:
    // The version the server reports; it grants any request up to it.
    static constexpr unsigned int kVersion = 3;
    // What a ConsolePrint line holds at most: the host's 512-byte buffer
    // less the line feed it adds and the terminator.
    static constexpr size_t kMaxLine = 510;

    // The observer (if any) must outlive the object; it sees every call and
    // every line printed.
    explicit RootConsole(IHostObserver *observer = nullptr);
    ~RootConsole();
    RootConsole(const RootConsole &) = delete;
    RootConsole &operator=(const RootConsole &) = delete;

    unsigned int GetInterfaceVersion() override { return kVersion; }
    const char *GetInterfaceName() override { return SMINTERFACE_ROOTCONSOLE_NAME; }
    bool IsVersionCompatible(unsigned int version) override { return version <= kVersion; }
    // The first two add calls refuse every extension on a real server: one
    // that uses them has no command, which its author must hear of.
    EXTHOST_UNEXPECTED(IRootConsole, AddRootConsoleCommand)
    bool RemoveRootConsoleCommand(const char *cmd, SourceMod::IRootConsoleCommand *handler) override;
    void ConsolePrint(const char *fmt, ...) override;
    void DrawGenericOption(const char *cmd, const char *text) override;
    EXTHOST_UNEXPECTED(IRootConsole, AddRootConsoleCommand2)
    bool AddRootConsoleCommand3(const char *cmd, const char *text, SourceMod::IRootConsoleCommand *handler) override;

    // Runs one line typed at the server's console: its commands, split at
    // each ';' outside quotes. False when one of them is not an `sm`
    // command, or names one of SourceMod's own entries, which this host
    // does not run; the reason is printed on the console.
    bool RunLine(const char *line, size_t nLength);
    // The name of an entry an extension added and has not removed, or null.
    const char *ExtensionEntry() const;

private:
    struct Entry {
        char *name;
        char *text;
        // Null for SourceMod's own entries.
        SourceMod::IRootConsoleCommand *handler;
    };

    bool RunCommand(const char *text, size_t nLength);
    void PrintMenu();
    void Print(const char *line);
    void Record(const Text &call);

    IHostObserver *m_observer;
    // In name order, as the menu lists them.
    Array<Entry> m_entries;
};

}  // namespace exthost

#endif
