#ifndef KVO_SDK_ISOURCEMOD_H
#define KVO_SDK_ISOURCEMOD_H

#include <stddef.h>

#include "IShareSys.h"

#define SMINTERFACE_SOURCEMOD_NAME "ISourceMod"
#define SMINTERFACE_SOURCEMOD_VERSION 13

namespace SourceMod {

// Which directory a built path is relative to.
enum PathType {
    Path_None = 0,
    Path_Game,
    Path_SM,
    Path_SM_Rel,
};

// The host's core interface, as far as an extension of this kind uses it.
class ISourceMod : public SMInterface {
public:
    // Formats fmt into buffer (at most maxlength bytes, always terminated),
    // prefixed with the directory that type names. Returns the length written.
    virtual size_t BuildPath(PathType type, char *buffer, size_t maxlength, const char *fmt, ...) = 0;
};

}  // namespace SourceMod

#endif
