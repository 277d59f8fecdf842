#ifndef KVO_EXTHOST_MSVC_PROGRAM_H
#define KVO_EXTHOST_MSVC_PROGRAM_H

// The two programs this source builds, told apart at compile time.
//
// exthost (EXTHOST_AS_EXTHOST): the stand-in host shipped for Linux. A
// game server's machine may lack the C++ runtime, so this build links the
// C library alone; it answers exactly as the C++-library exthost always
// has, down to what that program passes over in silence.
//
// exthost_msvc: the host under Microsoft's C++ ABI, held to exthost.exe by
// the Windows tests. It reports what exthost passes over: a native that
// wrote outside the script's buffers, and standard streams that could not
// be read or written.

namespace exthost_msvc {

#if defined(EXTHOST_AS_EXTHOST)
constexpr char kProgramName[] = "exthost";
constexpr bool kReportsFaults = false;
#else
constexpr char kProgramName[] = "exthost_msvc";
constexpr bool kReportsFaults = true;
#endif

}  // namespace exthost_msvc

#endif
