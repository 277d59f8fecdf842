// exthost: loads an extension library the way the server's host does and
// calls its lookup native, or shows what the extension answers the host.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iostream>
#include <string>
#include <vector>

#include "binary_mode.h"
#include "host.h"
#include "kvo_version.h"

namespace {

const char *const NATIVE_NAME = "dozorir_kvo";
const int DEFAULT_BUFFER_SIZE = 256;
const long MAX_BUFFER_SIZE = 1 << 20;

const char USAGE[] =
    "usage: exthost [--utf8] [--country-size N] [--location-size N] LIBRARY SOURCEMOD_DIR [ADDRESS...]\n"
    "       exthost --info LIBRARY SOURCEMOD_DIR\n"
    "\n"
    "Loads the extension LIBRARY as the SourceMod host does, with SOURCEMOD_DIR as\n"
    "the SourceMod directory (the database is SOURCEMOD_DIR/configs/kvo_ipdata/qqwry.dat),\n"
    "and calls dozorir_kvo for each ADDRESS, or for each line of standard input when\n"
    "none is given. Prints one line per address: the country buffer, a TAB, the\n"
    "location buffer.\n"
    "\n"
    "  --utf8              ask the extension for UTF-8 text (default: database bytes)\n"
    "  --country-size N    size in bytes of the country buffer (default 256)\n"
    "  --location-size N   size in bytes of the location buffer (default 256)\n"
    "                      N may be 0 or negative, as a script may pass it\n"
    "  --info              print the extension's answers and registrations\n"
    "  -h, --help          print this text\n"
    "  --version           print the version\n"
    "\n"
    "A LIBRARY given without a directory is taken from the current directory.\n"
    "What the extension logs to the server's logs is shown on standard error.\n"
    "\n"
    "Exit status: 0 on success, 1 when the library cannot be loaded or the\n"
    "extension refuses to load (its error text is printed), 2 on bad arguments,\n"
    "3 when the extension calls a host method that an extension of its kind\n"
    "never should (the method is named).\n";

struct Options {
    bool info = false;
    bool utf8 = false;
    int countrySize = DEFAULT_BUFFER_SIZE;
    int locationSize = DEFAULT_BUFFER_SIZE;
    std::string library;
    std::string sourcemodDir;
    std::vector<std::string> addresses;
};

int UsageError(const std::string &message)
{
    std::cerr << "exthost: " << message << "\n" << USAGE;
    return 2;
}

bool ParseSize(const char *psz, int *out)
{
    char *pEnd = nullptr;
    long nValue = strtol(psz, &pEnd, 10);
    if (*psz == '\0' || *pEnd != '\0' || nValue < -MAX_BUFFER_SIZE || nValue > MAX_BUFFER_SIZE) {
        return false;
    }
    *out = static_cast<int>(nValue);
    return true;
}

// Returns -1 when the arguments are good, otherwise the exit status.
int ParseArgs(int argc, char **argv, Options *opts)
{
    std::vector<std::string> positional;
    bool bOptionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (!bOptionsEnd && arg == "-h") {
            std::cout << USAGE;
            return 0;
        }
        if (bOptionsEnd || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            positional.push_back(arg);
        } else if (arg == "--") {
            bOptionsEnd = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << USAGE;
            return 0;
        } else if (arg == "--version") {
            std::cout << "exthost " << KVO_VERSION << "\n";
            return 0;
        } else if (arg == "--info") {
            opts->info = true;
        } else if (arg == "--utf8") {
            opts->utf8 = true;
        } else if (arg == "--country-size" || arg == "--location-size") {
            int *pSize = arg == "--country-size" ? &opts->countrySize : &opts->locationSize;
            if (i + 1 >= argc || !ParseSize(argv[i + 1], pSize)) {
                return UsageError(arg + " needs a whole number from -1048576 to 1048576");
            }
            ++i;
        } else {
            return UsageError("unknown option " + arg);
        }
    }
    if (positional.size() < 2) {
        return UsageError("LIBRARY and SOURCEMOD_DIR are required");
    }
    if (opts->info && (positional.size() > 2 || opts->utf8)) {
        return UsageError("--info takes only LIBRARY and SOURCEMOD_DIR");
    }
    opts->library = positional[0];
    opts->sourcemodDir = positional[1];
    opts->addresses.assign(positional.begin() + 2, positional.end());
    return -1;
}

void PrintInfo(exthost::Host &host)
{
    SourceMod::IExtensionInterface *api = host.Object();
    char szRunning[256] = "";
    bool bRunning = api->QueryRunning(szRunning, sizeof(szRunning));
    std::cout << "interface_version: " << api->GetExtensionVersion() << "\n"
              << "name: " << api->GetExtensionName() << "\n"
              << "url: " << api->GetExtensionURL() << "\n"
              << "tag: " << api->GetExtensionTag() << "\n"
              << "author: " << api->GetExtensionAuthor() << "\n"
              << "version: " << api->GetExtensionVerString() << "\n"
              << "description: " << api->GetExtensionDescription() << "\n"
              << "date: " << api->GetExtensionDateString() << "\n"
              << "is_metamod_extension: " << (api->IsMetamodExtension() ? "true" : "false") << "\n"
              << "query_running: " << (bRunning ? "true" : "false") << "\n";
    if (!bRunning) {
        std::cout << "query_running_error: " << szRunning << "\n";
    }
    for (const exthost::ShareSys::Native &native : host.shareSys().Natives()) {
        std::cout << "native: " << native.name << "\n";
    }
    for (const std::string &library : host.shareSys().Libraries()) {
        std::cout << "library: " << library << "\n";
    }
}

void PrintLookup(SPVM_NATIVE_FUNC native, const Options &opts, const std::string &address)
{
    exthost::LookupResult lookup =
        exthost::Lookup(native, address, opts.countrySize, opts.locationSize, opts.utf8);
    if (lookup.errorThrown) {
        std::cerr << "exthost: dozorir_kvo raised a script error: " << lookup.nativeError << "\n";
    }
    std::cout << lookup.country << '\t' << lookup.location << '\n';
}

int Run(const Options &opts)
{
    exthost::Host host(opts.sourcemodDir);
    // What the extension writes to the server's logs shows here.
    host.core().SetEcho(true);
    std::string strError;
    if (!host.Open(opts.library, &strError)) {
        std::cerr << "exthost: " << strError << "\n";
        return 1;
    }
    if (!host.Load(&strError, false)) {
        // The extension's own text, as a server shows it; it may lack the
        // line feed that ends a line of output.
        std::cerr << strError;
        if (strError.empty() || strError.back() != '\n') {
            std::cerr << "\n";
        }
        return 1;
    }

    if (opts.info) {
        PrintInfo(host);
    } else {
        SPVM_NATIVE_FUNC native = host.shareSys().FindNative(NATIVE_NAME);
        if (native == nullptr) {
            std::cerr << "exthost: " << opts.library << " loaded but registered no native " << NATIVE_NAME << "\n";
            return 1;
        }
        if (!opts.addresses.empty()) {
            for (const std::string &address : opts.addresses) {
                PrintLookup(native, opts, address);
            }
        } else {
            std::string line;
            while (std::getline(std::cin, line)) {
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                PrintLookup(native, opts, line);
            }
        }
    }
    std::cout.flush();
    host.Close();
    return std::cout ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    // Database bytes and line ends go out as they are, also in the
    // extension's refusal text on standard error.
    kvo::UseBinaryMode(stdout);
    kvo::UseBinaryMode(stderr);
    kvo::UseBinaryMode(stdin);
    Options opts;
    int nStatus = ParseArgs(argc, argv, &opts);
    if (nStatus >= 0) {
        return nStatus;
    }
    return Run(opts);
}
