#ifndef KVO_EXTHOST_SOURCEMOD_LINE_H
#define KVO_EXTHOST_SOURCEMOD_LINE_H

// The SourceMod line the host plays. The two differ for an extension in the
// interface versions they load and in the script context their natives
// receive; everything else an extension meets is the same, slot for slot.

namespace exthost {

enum class SourceModLine {
    // SourceMod 1.10 to 1.12: extension interfaces 1 to 8.
    k1_12,
    // SourceMod 1.13's development line: extension interface 9 only.
    k1_13,
};

// "1.12" or "1.13", as the option that picks the line takes it.
const char *LineName(SourceModLine line);
// The releases the line covers, as an admin reads them: "1.10-1.12" or
// "1.13".
const char *LineReleases(SourceModLine line);
// The line for a name the option takes ("1.10", "1.11" and "1.12" are one
// line); false for any other text.
bool ParseLine(const char *name, SourceModLine *line);
// The interface versions the line loads; a host refuses a version outside
// them, naming the maximum.
unsigned int MinExtensionVersion(SourceModLine line);
unsigned int MaxExtensionVersion(SourceModLine line);
// The line whose host loads an extension of that version, for telling an
// admin which host a refused library needs; false for a version neither
// line loads.
bool LineForVersion(unsigned int version, SourceModLine *line);

}  // namespace exthost

#endif
