#ifndef KVO_SDK_SM_LINE_H
#define KVO_SDK_SM_LINE_H

// The SourceMod line an extension library is built for: the one place where
// that choice becomes the interface version the library reports and the
// script-context table its natives call.
//
//   KVO_SOURCEMOD_LINE 112: SourceMod 1.10 to 1.12, extension interface 8
//                           (7 in the Windows build), the old script context;
//   KVO_SOURCEMOD_LINE 113: SourceMod 1.13's development line, interface 9
//                           only, and its new script-context table.
//
// The build names the line (cmake/sourcemod_lines.cmake). Code built for no
// particular line, such as the stand-in host that plays either, gets 1.12's
// and names each line's table by its own namespace.

// How each line is named to an admin, who compares it with `sm version`.
#define KVO_SOURCEMOD_1_12_TEXT "1.10-1.12"
#define KVO_SOURCEMOD_1_13_TEXT "1.13"

#if !defined(KVO_SOURCEMOD_LINE)
#define KVO_SOURCEMOD_LINE 112
#endif

#if KVO_SOURCEMOD_LINE == 113
#define SMINTERFACE_EXTENSIONAPI_VERSION 9
#define KVO_SOURCEMOD_LINE_TEXT KVO_SOURCEMOD_1_13_TEXT
#elif KVO_SOURCEMOD_LINE == 112
// The Windows deliverable has always been built against the earlier
// interface, which ends before OnCoreMapEnd.
#if defined(_WIN32)
#define SMINTERFACE_EXTENSIONAPI_VERSION 7
#else
#define SMINTERFACE_EXTENSIONAPI_VERSION 8
#endif
#define KVO_SOURCEMOD_LINE_TEXT KVO_SOURCEMOD_1_12_TEXT
#else
#error "KVO_SOURCEMOD_LINE must be 112 (SourceMod 1.10 to 1.12) or 113 (SourceMod 1.13)"
#endif

namespace SourcePawn {

// Each line's script context under a name of its own, so that one program
// can hold both; SourcePawn::IPluginContext is the built line's.
namespace line1_12 {
class IPluginContext;
}
namespace line1_13 {
class IPluginContext;
}

#if KVO_SOURCEMOD_LINE == 113
namespace built_line = line1_13;
#else
namespace built_line = line1_12;
#endif
using built_line::IPluginContext;

}  // namespace SourcePawn

#endif
