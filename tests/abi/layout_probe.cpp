// Compiled only to have the compiler print the table layout of every host
// interface, both lines' script contexts among them, as the target's C++
// ABI lays it out. One virtual call through
// each interface makes the compiler lay its table out.

#include "IExtensionSys.h"
#include "IRootConsole.h"
#include "IShareSys.h"
#include "ISourceMod.h"
#include "sp_vm_api.h"

void ProbeLayouts(SourceMod::SMInterface *iface, SourceMod::ISourceMod *core, SourceMod::IShareSys *share,
                  SourceMod::IExtension *ext, SourceMod::IExtensionInterface *api,
                  SourcePawn::line1_12::IPluginContext *ctx1_12,
                  SourcePawn::line1_13::IPluginContext *ctx1_13, SourceMod::IRootConsole *console,
                  SourceMod::IRootConsoleCommand *command, const SourceMod::ICommandArgs *args)
{
    iface->GetInterfaceVersion();
    core->GetGamePath();
    share->AddInterface(ext, iface);
    ext->IsLoaded();
    api->GetExtensionVersion();
    ctx1_12->LocalToString(0, 0);
    ctx1_13->LocalToString(0, 0);
    console->ConsolePrint("");
    command->OnRootConsoleCommand("", args);
    args->ArgC();
}
