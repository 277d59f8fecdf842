#ifndef KVO_SDK_ISOURCEMOD_H
#define KVO_SDK_ISOURCEMOD_H

#include <stddef.h>

#include "IShareSys.h"

#define SMINTERFACE_SOURCEMOD_NAME "ISourceMod"
#define SMINTERFACE_SOURCEMOD_VERSION 13

namespace SourceMod {

class IExtension;

// Which directory a built path is relative to.
enum PathType {
    Path_None = 0,
    Path_Game,
    Path_SM,
    Path_SM_Rel,
};

// The host's core interface: 30 slots, the first three SMInterface's. See
// IShareSys.h for why unused methods carry no parameters.
class ISourceMod : public SMInterface {
public:
    virtual const char *GetGamePath() const = 0;                   // 3
    virtual const char *GetSourceModPath() const = 0;              // 4
    // Formats fmt, prefixed with the directory that type names, into buffer:
    // at most maxlength - 1 bytes and a terminator. Returns the length
    // written. Variadic, so a cdecl call on every platform.
    virtual size_t BuildPath(PathType type, char *buffer, size_t maxlength, const char *fmt, ...) = 0;  // 5
    // A line in the server's log.
    virtual void LogMessage(IExtension *pExt, const char *format, ...) = 0;  // 6
    // A line in SourceMod's error log, prefixed with the extension's tag.
    virtual void LogError(IExtension *pExt, const char *format, ...) = 0;    // 7
    virtual void FormatString() = 0;                               // 8
    virtual void CreateDataPack() = 0;                             // 9
    virtual void FreeDataPack() = 0;                               // 10
    virtual void GetDataPackHandleType() = 0;                      // 11
    virtual void ReadKeyValuesHandle() = 0;                        // 12
    virtual void GetGameFolderName() = 0;                          // 13
    virtual void GetScriptingEngine() = 0;                         // 14
    virtual void GetScriptingVM() = 0;                             // 15
    virtual void GetAdjustedTime() = 0;                            // 16
    virtual void SetGlobalTarget() = 0;                            // 17
    virtual void GetGlobalTarget() = 0;                            // 18
    virtual void AddGameFrameHook() = 0;                           // 19
    virtual void RemoveGameFrameHook() = 0;                        // 20
    virtual void Format() = 0;                                     // 21
    virtual void FormatArgs() = 0;                                 // 22
    virtual void AddFrameAction() = 0;                             // 23
    virtual void GetCoreConfigValue() = 0;                         // 24
    virtual void GetPluginId() = 0;                                // 25
    virtual void GetShApiVersion() = 0;                            // 26
    virtual void IsMapRunning() = 0;                               // 27
    virtual void FromPseudoAddress() = 0;                          // 28
    virtual void ToPseudoAddress() = 0;                            // 29
};

}  // namespace SourceMod

#endif
