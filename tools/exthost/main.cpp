// exthost, the stand-in host: loads an extension library the way the
// server's host does and calls its lookup native, or shows what the
// extension answers the host. Freestanding, so that one source serves every
// build: the Linux program over the C library alone, and the Windows one
// under Microsoft's C++ ABI, as SourceMod's Windows server is built.

#include "host.h"
#include "kvo_version.h"
#include "output.h"
#include "platform.h"
#include "text.h"

namespace {

using exthost::Err;
using exthost::kProgramName;
using exthost::Out;

const char *const NATIVE_NAME = "dozorir_kvo";
const int DEFAULT_BUFFER_SIZE = 256;
const long MAX_BUFFER_SIZE = 1 << 20;
const size_t INPUT_CHUNK = 64 * 1024;

const char USAGE[] =
    "usage: exthost [--sourcemod LINE] [--utf8] [--country-size N] [--location-size N] LIBRARY SOURCEMOD_DIR\n"
    "               [ADDRESS...]\n"
    "       exthost [--sourcemod LINE] --info LIBRARY SOURCEMOD_DIR\n"
    "       exthost [--sourcemod LINE] --console [--no-root-console] LIBRARY SOURCEMOD_DIR [LINE...]\n"
    "\n"
    "Loads the extension LIBRARY as the SourceMod host does, with SOURCEMOD_DIR as\n"
    "the SourceMod directory (the database is SOURCEMOD_DIR/configs/kvo_ipdata/qqwry.dat),\n"
    "and calls dozorir_kvo for each ADDRESS, or for each line of standard input when\n"
    "none is given. Prints one line per address: the country buffer, a TAB, the\n"
    "location buffer.\n"
    "\n"
    "  --sourcemod LINE    play a server of that SourceMod line: 1.12 (the default;\n"
    "                      1.10 and 1.11 are the same), which loads extension\n"
    "                      interfaces up to 8, or 1.13, which loads interface 9\n"
    "                      only and hands natives its new script context\n"
    "  --utf8              ask the extension for UTF-8 text (default: database bytes)\n"
    "  --country-size N    size in bytes of the country buffer (default 256)\n"
    "  --location-size N   size in bytes of the location buffer (default 256)\n"
    "                      N may be 0 or negative, as a script may pass it\n"
    "  --info              print the extension's answers and registrations\n"
    "  --console           run each LINE, or each line of standard input when none\n"
    "                      is given, as a line typed at the server's console, such\n"
    "                      as 'sm' or 'sm kvo 8.8.8.8'; what the root console prints\n"
    "                      goes to standard output, a line per ConsolePrint\n"
    "  --no-root-console   offer no root console (IRootConsole), as an older host\n"
    "  -h, --help          print this text\n"
    "  --version           print the version\n"
    "\n"
    "A LIBRARY given without a directory is taken from the current directory.\n"
    "What the extension logs to the server's logs is shown on standard error.\n"
    "\n"
    "Exit status: 0 on success, 1 when the library cannot be loaded, the\n"
    "extension refuses to load (its error text is printed), its native writes\n"
    "outside the script's buffers, a console line is not an sm command this\n"
    "host runs, or a standard stream fails, 2 on bad arguments, 3 when the\n"
    "extension calls a host method that an extension of its kind never should\n"
    "(the method is named), or leaves its console command in place at unload.\n";

struct Options {
    exthost::SourceModLine line = exthost::SourceModLine::k1_12;
    bool info = false;
    bool console = false;
    bool rootConsole = true;
    bool utf8 = false;
    int countrySize = DEFAULT_BUFFER_SIZE;
    int locationSize = DEFAULT_BUFFER_SIZE;
    const char *library = nullptr;
    const char *sourcemodDir = nullptr;
    // The addresses given on the command line, in order.
    char **argv = nullptr;
    int argc = 0;
};

// Starts a message of this program on standard error.
void PutErrorPrefix()
{
    Err().Put(kProgramName);
    Err().Put(": ");
}

// The help and the version go to standard output; an output that takes
// nothing (a full disk, a closed pipe) fails the program, as it would fail
// a lookup.
int PrintAndEnd(const char *text)
{
    Out().Put(text);
    if (Out().Flush()) {
        return 0;
    }
    PutErrorPrefix();
    Err().Put("cannot write standard output\n");
    Err().Flush();
    return 1;
}

int UsageError(const char *message, const char *detail = nullptr)
{
    PutErrorPrefix();
    Err().Put(message);
    if (detail != nullptr) {
        Err().Put(detail);
    }
    Err().Put('\n');
    Err().Put(USAGE);
    Err().Flush();
    return 2;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A whole decimal number within the buffer sizes a script may pass; the
// same texts as strtol takes (leading blanks, a sign), nothing after it.
bool ParseSize(const char *psz, int *out)
{
    const char *p = psz;
    while (IsSpace(*p)) {
        ++p;
    }
    bool bNegative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    if (*p < '0' || *p > '9') {
        return false;
    }
    long nValue = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (nValue <= MAX_BUFFER_SIZE) {
            nValue = nValue * 10 + (*p - '0');
        }
    }
    if (*p != '\0' || nValue > MAX_BUFFER_SIZE) {
        return false;
    }
    *out = static_cast<int>(bNegative ? -nValue : nValue);
    return true;
}

bool IsOption(const char *arg)
{
    return arg[0] == '-' && arg[1] == '-';
}

// Returns -1 when the arguments are good, otherwise the exit status. The
// positional arguments are gathered at the front of argv, in order.
int ParseArgs(int argc, char **argv, Options *opts)
{
    int nPositional = 0;
    bool bOptionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (!bOptionsEnd && exthost::Equal(arg, "-h")) {
            return PrintAndEnd(USAGE);
        }
        if (bOptionsEnd || !IsOption(arg)) {
            argv[nPositional++] = argv[i];
        } else if (exthost::Equal(arg, "--")) {
            bOptionsEnd = true;
        } else if (exthost::Equal(arg, "--help")) {
            return PrintAndEnd(USAGE);
        } else if (exthost::Equal(arg, "--version")) {
            Out().Put(kProgramName);
            return PrintAndEnd(" " KVO_VERSION "\n");
        } else if (exthost::Equal(arg, "--info")) {
            opts->info = true;
        } else if (exthost::Equal(arg, "--console")) {
            opts->console = true;
        } else if (exthost::Equal(arg, "--no-root-console")) {
            opts->rootConsole = false;
        } else if (exthost::Equal(arg, "--sourcemod")) {
            if (i + 1 >= argc || !exthost::ParseLine(argv[i + 1], &opts->line)) {
                return UsageError(arg, " needs a SourceMod line: 1.12 (or 1.10, 1.11) or 1.13");
            }
            ++i;
        } else if (exthost::Equal(arg, "--utf8")) {
            opts->utf8 = true;
        } else if (exthost::Equal(arg, "--country-size") || exthost::Equal(arg, "--location-size")) {
            int *pSize = exthost::Equal(arg, "--country-size") ? &opts->countrySize : &opts->locationSize;
            if (i + 1 >= argc || !ParseSize(argv[i + 1], pSize)) {
                return UsageError(arg, " needs a whole number from -1048576 to 1048576");
            }
            ++i;
        } else {
            return UsageError("unknown option ", arg);
        }
    }
    if (nPositional < 2) {
        return UsageError("LIBRARY and SOURCEMOD_DIR are required");
    }
    if (opts->info && (nPositional > 2 || opts->utf8 || opts->console)) {
        return UsageError("--info takes only LIBRARY and SOURCEMOD_DIR");
    }
    if (opts->console && opts->utf8) {
        return UsageError("--console takes no --utf8: the console shows UTF-8");
    }
    opts->library = argv[0];
    opts->sourcemodDir = argv[1];
    opts->argv = argv + 2;
    opts->argc = nPositional - 2;
    return -1;
}

void PutLine(const char *key, const char *value)
{
    Out().Put(key);
    Out().Put(": ");
    Out().Put(value);
    Out().Put('\n');
}

void PrintInfo(exthost::Host &host)
{
    SourceMod::IExtensionInterface *api = host.Object();
    char szRunning[256] = "";
    bool bRunning = api->QueryRunning(szRunning, sizeof(szRunning));
    // The same calls in the same order as exthost's.
    Out().Put("interface_version: ");
    Out().PutUnsigned(api->GetExtensionVersion());
    Out().Put('\n');
    // The host loaded it, so it is of the line the host plays.
    PutLine("sourcemod", exthost::LineReleases(host.Line()));
    PutLine("name", api->GetExtensionName());
    PutLine("url", api->GetExtensionURL());
    PutLine("tag", api->GetExtensionTag());
    PutLine("author", api->GetExtensionAuthor());
    PutLine("version", api->GetExtensionVerString());
    PutLine("description", api->GetExtensionDescription());
    PutLine("date", api->GetExtensionDateString());
    PutLine("is_metamod_extension", api->IsMetamodExtension() ? "true" : "false");
    PutLine("query_running", bRunning ? "true" : "false");
    if (!bRunning) {
        szRunning[sizeof(szRunning) - 1] = '\0';
        PutLine("query_running_error", szRunning);
    }
    const exthost::Array<exthost::ShareSys::Native> &natives = host.shareSys().Natives();
    for (size_t i = 0; i < natives.Size(); ++i) {
        PutLine("native", natives[i].name);
    }
    const exthost::Array<char *> &libraries = host.shareSys().Libraries();
    for (size_t i = 0; i < libraries.Size(); ++i) {
        PutLine("library", libraries[i]);
    }
}

// False when the native wrote outside the script's buffers: a native that
// miscounts a buffer corrupts a server's script memory, so it is reported
// even when the answer looks right.
bool PrintLookup(SPVM_NATIVE_FUNC native, const Options &opts, const char *address, size_t nLength)
{
    exthost::LookupResult lookup;
    exthost::Lookup(opts.line, native, address, nLength, opts.countrySize, opts.locationSize, opts.utf8, '\0', &lookup);
    if (lookup.errorThrown) {
        PutErrorPrefix();
        Err().Put("dozorir_kvo raised a script error: ");
        Err().Put(lookup.nativeError.Data(), lookup.nativeError.Size());
        Err().Put('\n');
        Err().Flush();
    }
    if (!lookup.guardsIntact) {
        PutErrorPrefix();
        Err().Put("dozorir_kvo wrote outside the script's buffers for the address '");
        Err().Put(address, nLength);
        Err().Put("'\n");
        Err().Flush();
    }
    Out().Put(lookup.country.Data(), lookup.country.Size());
    Out().Put('\t');
    Out().Put(lookup.location.Data(), lookup.location.Size());
    Out().Put('\n');
    return lookup.guardsIntact;
}

// Hands each line of standard input, without its line end (LF or CRLF), to
// handle(context, line, length); a last line without a line end counts when
// it is not empty. False when a line's handling failed or the input could
// not be read.
typedef bool (*LineHandler)(void *context, const char *line, size_t nLength);
bool ForEachInputLine(LineHandler handle, void *context)
{
    char *chunk = static_cast<char *>(exthost::Allocate(INPUT_CHUNK));
    if (chunk == nullptr) {
        exthost::OutOfMemory();
    }
    bool bGood = true;
    exthost::Text line;
    for (;;) {
        long nRead = exthost::ReadInput(chunk, INPUT_CHUNK);
        if (nRead < 0) {
            // Not an end of input: answering nothing with success would
            // hide it.
            PutErrorPrefix();
            Err().Put("cannot read standard input\n");
            Err().Flush();
            bGood = false;
            break;
        }
        if (nRead == 0) {
            break;
        }
        const char *p = chunk;
        const char *pEnd = chunk + nRead;
        while (p < pEnd) {
            const char *pLineEnd = p;
            while (pLineEnd < pEnd && *pLineEnd != '\n') {
                ++pLineEnd;
            }
            line.Append(p, static_cast<size_t>(pLineEnd - p));
            if (pLineEnd == pEnd) {
                break;
            }
            if (line.Back() == '\r') {
                line.Resize(line.Size() - 1);
            }
            bGood = handle(context, line.Data(), line.Size()) && bGood;
            line.Clear();
            p = pLineEnd + 1;
        }
    }
    if (!line.Empty()) {
        if (line.Back() == '\r') {
            line.Resize(line.Size() - 1);
        }
        bGood = handle(context, line.Data(), line.Size()) && bGood;
    }
    exthost::Release(chunk);
    return bGood;
}

struct LookupLines {
    SPVM_NATIVE_FUNC native;
    const Options *opts;
};

bool LookupLine(void *context, const char *line, size_t nLength)
{
    const LookupLines *lookup = static_cast<const LookupLines *>(context);
    return PrintLookup(lookup->native, *lookup->opts, line, nLength);
}

bool ConsoleLine(void *context, const char *line, size_t nLength)
{
    return static_cast<exthost::RootConsole *>(context)->RunLine(line, nLength);
}

// The lines given after SOURCEMOD_DIR, or else those of standard input.
bool ForEachLine(const Options &opts, LineHandler handle, void *context)
{
    if (opts.argc == 0) {
        return ForEachInputLine(handle, context);
    }
    bool bGood = true;
    for (int i = 0; i < opts.argc; ++i) {
        bGood = handle(context, opts.argv[i], exthost::Length(opts.argv[i])) && bGood;
    }
    return bGood;
}

// What the extension logs goes to standard error as the lines of a
// server's console; what the root console prints goes to standard output,
// where the answers of the other modes go.
class ShowLog : public exthost::IHostObserver {
public:
    void OnLog(bool error, const char *line) override
    {
        (void)error;
        Err().Put(line);
        Err().Put('\n');
        Err().Flush();
    }
    void OnConsoleLine(const char *line) override
    {
        Out().Put(line);
        Out().Put('\n');
    }
};

int Run(const Options &opts)
{
    ShowLog showLog;
    exthost::Host host(opts.sourcemodDir, &showLog);
    host.PlayLine(opts.line);
    if (!opts.rootConsole) {
        host.WithoutRootConsole();
    }
    exthost::Text error;
    if (!host.Open(opts.library, &error)) {
        PutErrorPrefix();
        Err().Put(error.Data(), error.Size());
        Err().Put('\n');
        Err().Flush();
        return 1;
    }
    char szError[256] = "";
    if (!host.Load(szError, sizeof(szError), false)) {
        // The extension's own text, as a server shows it; it may lack the
        // line feed that ends a line of output.
        size_t nLen = 0;
        while (nLen < sizeof(szError) && szError[nLen] != '\0') {
            ++nLen;
        }
        Err().Put(szError, nLen);
        if (nLen == 0 || szError[nLen - 1] != '\n') {
            Err().Put('\n');
        }
        // Both lines' libraries have one file name: say which host this one
        // needs.
        exthost::SourceModLine libraryLine;
        const unsigned int nVersion = host.Object()->GetExtensionVersion();
        if (!host.handle().IsLoaded() && exthost::LineForVersion(nVersion, &libraryLine) &&
            libraryLine != opts.line) {
            PutErrorPrefix();
            Err().Put(opts.library);
            Err().Put(" is built for SourceMod ");
            Err().Put(exthost::LineReleases(libraryLine));
            Err().Put(": play that line with --sourcemod ");
            Err().Put(exthost::LineName(libraryLine));
            Err().Put('\n');
        }
        Err().Flush();
        return 1;
    }

    bool bGood = true;
    if (opts.info) {
        PrintInfo(host);
    } else if (opts.console) {
        bGood = ForEachLine(opts, ConsoleLine, &host.rootConsole());
    } else {
        SPVM_NATIVE_FUNC native = host.shareSys().FindNative(NATIVE_NAME);
        if (native == nullptr) {
            PutErrorPrefix();
            Err().Put(opts.library);
            Err().Put(" loaded but registered no native ");
            Err().Put(NATIVE_NAME);
            Err().Put('\n');
            Err().Flush();
            return 1;
        }
        LookupLines lookup = {native, &opts};
        bGood = ForEachLine(opts, LookupLine, &lookup);
    }
    bool bWritten = Out().Flush();
    host.Close();
    if (!bWritten) {
        PutErrorPrefix();
        Err().Put("cannot write standard output\n");
        Err().Flush();
    }
    return bWritten && bGood ? 0 : 1;
}

}  // namespace

int HostMain(int argc, char **argv)
{
    Options opts;
    int nStatus = ParseArgs(argc, argv, &opts);
    if (nStatus >= 0) {
        return nStatus;
    }
    return Run(opts);
}
