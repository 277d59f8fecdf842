/*
 * Translates between a SourceMod line, its option name and the extension interface versions it
 * loads, keeping no state; the reverse lookup by version reads the same minimum and maximum
 * functions, so the ranges are set in one place.
 */
#include "sourcemod_line.h"

#include "sm_line.h"
#include "text.h"

namespace exthost {

const char *LineName(SourceModLine line)
{
    return line == SourceModLine::k1_13 ? "1.13" : "1.12";
}

const char *LineReleases(SourceModLine line)
{
    return line == SourceModLine::k1_13 ? KVO_SOURCEMOD_1_13_TEXT : KVO_SOURCEMOD_1_12_TEXT;
}

bool ParseLine(const char *name, SourceModLine *line)
{
    if (Equal(name, "1.13")) {
        *line = SourceModLine::k1_13;
        return true;
    }
    // Three names share one line, so "1.10" parsed here comes back from LineName as "1.12".
    if (Equal(name, "1.12") || Equal(name, "1.11") || Equal(name, "1.10")) {
        *line = SourceModLine::k1_12;
        return true;
    }
    return false;
}

unsigned int MinExtensionVersion(SourceModLine line)
{
    // 1.13 raised its minimum to the version that brought its new script
    // context; 1.12 checks only the maximum.
    return line == SourceModLine::k1_13 ? 9 : 0;
}

unsigned int MaxExtensionVersion(SourceModLine line)
{
    return line == SourceModLine::k1_13 ? 9 : 8;
}

bool LineForVersion(unsigned int version, SourceModLine *line)
{
    const SourceModLine lines[] = {SourceModLine::k1_12, SourceModLine::k1_13};
    for (SourceModLine candidate : lines) {
        // The ranges don't overlap, so the order of candidates doesn't matter: 9 exceeds the first
        // maximum, 8, and matches k1_13; 10 matches neither and leaves *line unwritten.
        if (version >= MinExtensionVersion(candidate) && version <= MaxExtensionVersion(candidate)) {
            *line = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace exthost
