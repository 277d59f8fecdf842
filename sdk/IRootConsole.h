#ifndef KVO_SDK_IROOTCONSOLE_H
#define KVO_SDK_IROOTCONSOLE_H

// The host's root console menu, the server command `sm`: an extension adds
// an entry to it (`sm kvo`) and prints its answer on the server's console.
// None of these three classes has a virtual destructor, so their slots are
// the same under both C++ ABIs. See IShareSys.h for why methods an
// extension neither calls nor serves carry no parameters.

#include "IShareSys.h"

#define SMINTERFACE_ROOTCONSOLE_NAME "IRootConsole"
#define SMINTERFACE_ROOTCONSOLE_VERSION 3

namespace SourceMod {

// The whole console line as the engine split it: Arg(0) is "sm", Arg(1)
// the entry's name, and the words after it follow. 3 slots, all const.
class ICommandArgs {
public:
    // The word at n, or "" past the last.
    virtual const char *Arg(int n) const = 0;                      // 0
    virtual int ArgC() const = 0;                                  // 1
    // The raw text from where Arg(1) starts.
    virtual const char *ArgS() const = 0;                          // 2
};

// What an extension implements for its entry: 2 slots.
class IRootConsoleCommand {
public:
    // The version of this interface the handler was built for; the host
    // does not ask it today.
    virtual unsigned int GetApiVersion() const { return SMINTERFACE_ROOTCONSOLE_VERSION; }  // 0
    // Runs on the game thread, like a native: it stalls the server for as
    // long as it takes.
    virtual void OnRootConsoleCommand(const char *cmdname, const ICommandArgs *args) = 0;  // 1
};

// The menu itself: 9 slots, the first three SMInterface's.
class IRootConsole : public SMInterface {
public:
    // Kept by the host for old extensions; it always refuses.
    virtual void AddRootConsoleCommand() = 0;                      // 3
    // Removes the entry of that name. The host keeps the handler's address
    // until then, so an extension removes its entry before its library is
    // unloaded.
    virtual bool RemoveRootConsoleCommand(const char *cmd, IRootConsoleCommand *handler) = 0;  // 4
    // One line on the server's console: the host adds the line feed and
    // cuts the text at 510 bytes. Variadic, so a cdecl call on every
    // platform, with this first on the stack on 32-bit Windows.
    virtual void ConsolePrint(const char *fmt, ...) = 0;           // 5
    // One line in the menu's own form: the name padded, then the text.
    virtual void DrawGenericOption(const char *cmd, const char *text) = 0;  // 6
    // Kept by the host for old extensions; it always refuses.
    virtual void AddRootConsoleCommand2() = 0;                     // 7
    // Adds the entry, sorted into the menu by name; false when the name is
    // taken.
    virtual bool AddRootConsoleCommand3(const char *cmd, const char *text, IRootConsoleCommand *handler) = 0;  // 8
};

}  // namespace SourceMod

#endif
