// The root console command `sm kvo`: what the running extension answers
// from, and the answer for one address, for an admin at the server's
// console. It runs on the game thread like the native, so it reads no more
// than a lookup does: the header's bounds and the last record, never the
// whole file (that is `ipdb verify`'s work, outside the server).

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "IRootConsole.h"
#include "extension.h"
#include "kvo_version.h"
#include "sm_line.h"
#include "utf8_cut.h"

namespace {

#define COMMAND_NAME "kvo"
#define COMMAND_DESCRIPTION "IP location database: its state, or the answer for an address"
#define COMMAND_TAKEN_FORMAT                                                                            \
    "the root console command \"sm " COMMAND_NAME "\" is taken by another extension; the database's " \
    "state cannot be shown there. Lookups are unaffected."

#if defined(_WIN32)
#if defined(_WIN64)
#define BUILD_TEXT "64-bit Windows"
#else
#define BUILD_TEXT "32-bit Windows"
#endif
#else
#if defined(__x86_64__)
#define BUILD_TEXT "64-bit Linux"
#else
#define BUILD_TEXT "32-bit Linux"
#endif
#endif

// One console line holds 510 bytes; a text shown in one is cut below that,
// at a whole character, so that the label before it still fits.
const size_t LINE_BUFFER = 512;
const size_t TEXT_ROOM = 400;

IRootConsole *s_pRootConsole = NULL;
bool s_bAdded = false;

// Every line goes through "%s": the texts come from the database and from
// the admin's typing, and must not be taken for a format.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void PrintLine(const char *pszFormat, ...)
{
    char szLine[LINE_BUFFER];
    va_list ap;
    va_start(ap, pszFormat);
    vsnprintf(szLine, sizeof(szLine), pszFormat, ap);
    va_end(ap);
    s_pRootConsole->ConsolePrint("%s", szLine);
}

// A UTF-8 text cut to TEXT_ROOM bytes at a character boundary.
void CutText(const char *pszText, char (&szOut)[TEXT_ROOM + 1])
{
    const size_t nLen = pszText == NULL ? 0 : strnlen(pszText, TEXT_ROOM + 1);
    const size_t nKeep = kvo::Utf8WholePrefix(pszText, nLen, TEXT_ROOM);
    if (nKeep > 0) {
        memcpy(szOut, pszText, nKeep);
    }
    szOut[nKeep] = '\0';
}

// Decimal digits of a 64-bit count: the C libraries disagree on %llu.
void FormatCount(uint64_t ullCount, char (&szOut)[24])
{
    char szReversed[24];
    size_t nDigits = 0;
    do {
        szReversed[nDigits++] = static_cast<char>('0' + ullCount % 10u);
        ullCount /= 10u;
    } while (ullCount != 0);
    for (size_t i = 0; i < nDigits; ++i) {
        szOut[i] = szReversed[nDigits - 1 - i];
    }
    szOut[nDigits] = '\0';
}

// "2026-12-18 09:30:12 (5 min 3 s ago)": the server's local time, which its
// logs use, and the age, which needs no time zone.
void FormatWhen(time_t tWhen, uint64_t ullMillisecondsAgo, char *pszOut, size_t nOut)
{
    char szTime[32] = "";
#if defined(_WIN32)
    const struct tm *pLocal = localtime(&tWhen);
#else
    struct tm local;
    const struct tm *pLocal = localtime_r(&tWhen, &local);
#endif
    if (pLocal == NULL || strftime(szTime, sizeof(szTime), "%Y-%m-%d %H:%M:%S", pLocal) == 0) {
        snprintf(szTime, sizeof(szTime), "at an unknown time");
    }
    const uint64_t ullSeconds = ullMillisecondsAgo / 1000u;
    const unsigned int nSeconds = static_cast<unsigned int>(ullSeconds % 60u);
    const unsigned int nMinutes = static_cast<unsigned int>(ullSeconds / 60u % 60u);
    const unsigned int nHours = static_cast<unsigned int>(ullSeconds / 3600u % 24u);
    const unsigned int nDays = static_cast<unsigned int>(ullSeconds / 86400u);
    if (nDays > 0) {
        snprintf(pszOut, nOut, "%s (%u d %u h ago)", szTime, nDays, nHours);
    } else if (nHours > 0) {
        snprintf(pszOut, nOut, "%s (%u h %u min ago)", szTime, nHours, nMinutes);
    } else if (nMinutes > 0) {
        snprintf(pszOut, nOut, "%s (%u min %u s ago)", szTime, nMinutes, nSeconds);
    } else {
        snprintf(pszOut, nOut, "%s (%u s ago)", szTime, nSeconds);
    }
}

const char *OpenedByText(DatabaseStatus::OpenedBy eBy)
{
    switch (eBy) {
    case DatabaseStatus::OPENED_BY_RENAME:
        return "by a rename";
    case DatabaseStatus::OPENED_BY_COPY_IN_PLACE:
        return "by a copy in place";
    case DatabaseStatus::OPENED_AT_LOAD:
        break;
    }
    return "at load";
}

// Why no file is open, in words that end a sentence.
void ClosedText(const DatabaseStatus &status, char *pszOut, size_t nOut)
{
    switch (status.eClosedBy) {
    case DatabaseStatus::CLOSED_CHANGED_ON_DISK:
        snprintf(pszOut, nOut,
                 "the file was changed on disk; it is taken back once it has stood unchanged for 2 seconds "
                 "and passes the load check");
        break;
    case DatabaseStatus::CLOSED_REFUSED:
        snprintf(pszOut, nOut, "the file at the path was refused: %s", status.pszRefusal);
        break;
    case DatabaseStatus::CLOSED_DAMAGED_AT_LOAD:
        snprintf(pszOut, nOut, "the file was damaged at load: %s", status.pszRefusal);
        break;
    }
}

void PrintStatus()
{
    // What lookups answer now: the same look at the file as the next lookup
    // would take.
    g_IPFinder.ReadyForLookup();
    DatabaseStatus status;
    g_IPFinder.GetStatus(status);
    char szText[LINE_BUFFER];

    // The line too: a server picks the library by file name alone, which
    // both lines share, and `sm version` shows the line the server runs.
    PrintLine("dozorir_kvo %s, %s build for SourceMod %s", KVO_VERSION, BUILD_TEXT, KVO_SOURCEMOD_LINE_TEXT);
    PrintLine("  database:  %s", status.pszPath);
    if (!status.bOpen) {
        ClosedText(status, szText, sizeof(szText));
        PrintLine("  answers:   empty texts: %s%s", szText, status.bPathRemoved ? "; nothing is at the path" : "");
    } else if (status.bReadsFailing) {
        PrintLine("  answers:   empty texts from lookups whose reads fail: %s", status.pszReadFailure);
    } else if (status.bPathRemoved) {
        PrintLine("  answers:   from the file opened before: the file at the path was removed");
    } else {
        PrintLine("  answers:   from the file");
    }

    if (status.bOpen) {
        CByteString country;
        CByteString location;
        g_IPFinder.GetLastRecord(country, location);
        if (g_IPFinder.ReadFailed()) {
            g_IPFinder.DescribeReadFailure(szText, sizeof(szText));
            PrintLine("  records:   %u, edition unknown: %s", static_cast<unsigned int>(g_IPFinder.RecordCount()),
                      szText);
        } else {
            char szEdition[TEXT_ROOM + 1];
            CutText(g_IPFinder.ANSIToUTF8(location.data(), location.size()), szEdition);
            PrintLine("  records:   %u, edition \"%s\"", static_cast<unsigned int>(g_IPFinder.RecordCount()),
                      szEdition);
        }
        FormatWhen(status.tOpened, status.ullOpenedMillisecondsAgo, szText, sizeof(szText));
        PrintLine("  opened:    %s, %s", szText, OpenedByText(status.eOpenedBy));
    } else {
        PrintLine("  records:   none: no file is open");
    }

    if (status.bRefused) {
        FormatWhen(status.tRefused, status.ullRefusedMillisecondsAgo, szText, sizeof(szText));
        PrintLine("  refused:   %s: %s", szText, status.pszRefusal);
    } else {
        PrintLine("  refused:   none since load");
    }
    if (CIpReader::CanConvertToUtf8()) {
        PrintLine("  utf-8:     available");
    } else {
        PrintLine("  utf-8:     not available: lookups with utf8 true return empty texts (see the error log)");
    }
    char szLookups[24];
    char szFailed[24];
    FormatCount(status.ullLookups, szLookups);
    FormatCount(status.ullFailedLookups, szFailed);
    PrintLine("  lookups:   %s since load, %s with failed reads", szLookups, szFailed);
    PrintLine("  For a check of every record, run outside the server: ipdb verify \"%s\"", status.pszPath);
}

void PrintAnswer(const char *pszAddress)
{
    char szShown[TEXT_ROOM + 1];
    CutText(pszAddress, szShown);
    // The native's own steps: the look at the file, then a lookup only of
    // a text the reader takes for an address.
    g_IPFinder.CountLookup();
    const bool bReady = g_IPFinder.ReadyForLookup();
    if (const char *pszWhy = CIpReader::IpTextRefusal(pszAddress, strlen(pszAddress))) {
        PrintLine("%s: no answer: not an address: %s", szShown, pszWhy);
        return;
    }
    char szText[LINE_BUFFER];
    if (!bReady) {
        DatabaseStatus status;
        g_IPFinder.GetStatus(status);
        ClosedText(status, szText, sizeof(szText));
        PrintLine("%s: no answer: no database is open: %s", szShown, szText);
        return;
    }
    CByteString country;
    CByteString location;
    uint32_t ulIndexOffset = 0;
    IndexRecord record;
    const uint32_t ipValue = g_IPFinder.IpString2IpValue(pszAddress);
    g_IPFinder.GetAddressByIp(ipValue, country, location, &ulIndexOffset, &record);
    g_IPFinder.NoteLookupReads();
    if (g_IPFinder.ReadFailed()) {
        g_IPFinder.DescribeReadFailure(szText, sizeof(szText));
        PrintLine("%s: no answer: the reads failed: %s", szShown, szText);
        return;
    }
    if (!g_IPFinder.AnswerStands()) {
        PrintLine("%s: no answer: the file was changed on disk while it was read", szShown);
        return;
    }
    char szRead[16];
    char szStart[16];
    char szEnd[16];
    g_IPFinder.IpValue2IpString(ipValue, szRead, sizeof(szRead));
    g_IPFinder.IpValue2IpString(record.ipValueStart, szStart, sizeof(szStart));
    g_IPFinder.IpValue2IpString(record.ipValueEnd, szEnd, sizeof(szEnd));
    // The reader takes some texts that are not plain addresses (256.0.0.1,
    // 10.20.30.40.50) and reads them as another address; the admin must
    // see which.
    if (strcmp(szRead, szShown) != 0) {
        PrintLine("%s (read as %s): in %s - %s", szShown, szRead, szStart, szEnd);
    } else {
        PrintLine("%s: in %s - %s", szShown, szStart, szEnd);
    }
    // The conversion returns one static buffer: each text is cut out of it
    // before the next is converted.
    CutText(g_IPFinder.ANSIToUTF8(country.data(), country.size()), szShown);
    PrintLine("  country:   %s", szShown);
    CutText(g_IPFinder.ANSIToUTF8(location.data(), location.size()), szShown);
    PrintLine("  location:  %s", szShown);
}

void PrintUsage()
{
    PrintLine("Usage: sm " COMMAND_NAME "              what the database answers from, and its state");
    PrintLine("       sm " COMMAND_NAME " <address>    the answer for a dotted address, as 8.8.8.8 or 8.8.8.8:27015");
}

// A text of digits and dots alone: what an admin meant as an address,
// whether or not it is one.
bool LooksLikeAddress(const char *psz)
{
    if (*psz == '\0') {
        return false;
    }
    for (; *psz != '\0'; ++psz) {
        if ((*psz < '0' || *psz > '9') && *psz != '.') {
            return false;
        }
    }
    return true;
}

bool IsPort(const char *psz)
{
    size_t nDigits = 0;
    for (; *psz >= '0' && *psz <= '9'; ++psz) {
        ++nDigits;
    }
    return *psz == '\0' && nDigits >= 1 && nDigits <= 5;
}

class CKvoCommand : public IRootConsoleCommand {
public:
    void OnRootConsoleCommand(const char *cmdname, const ICommandArgs *args) override
    {
        (void)cmdname;
        // Arg(0) is "sm" and Arg(1) our name. The engine hands an address
        // as `status` shows it, 1.2.3.4:27015, over as three words.
        const int nArgs = args->ArgC();
        if (nArgs <= 2) {
            PrintStatus();
        } else if (nArgs == 3 && LooksLikeAddress(args->Arg(2))) {
            PrintAnswer(args->Arg(2));
        } else if (nArgs == 5 && LooksLikeAddress(args->Arg(2)) && strcmp(args->Arg(3), ":") == 0 &&
                   IsPort(args->Arg(4))) {
            PrintAnswer(args->Arg(2));
        } else {
            PrintUsage();
        }
    }
};

CKvoCommand s_command;

}  // namespace

namespace kvo {

void AddConsoleCommand()
{
    SMInterface *pInterface = NULL;
    // A host without a root console loads the extension as before.
    if (!g_pShareSys->RequestInterface(SMINTERFACE_ROOTCONSOLE_NAME, SMINTERFACE_ROOTCONSOLE_VERSION, myself,
                                       &pInterface) ||
        pInterface == NULL) {
        return;
    }
    s_pRootConsole = static_cast<IRootConsole *>(pInterface);
    s_bAdded = s_pRootConsole->AddRootConsoleCommand3(COMMAND_NAME, COMMAND_DESCRIPTION, &s_command);
    if (!s_bAdded) {
        g_pSM->LogError(myself, COMMAND_TAKEN_FORMAT);
    }
}

void RemoveConsoleCommand()
{
    if (s_bAdded) {
        s_pRootConsole->RemoveRootConsoleCommand(COMMAND_NAME, &s_command);
        s_bAdded = false;
    }
}

}  // namespace kvo
