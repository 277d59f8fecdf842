// ipdb: looks up, exports, checks, builds and imports qqwry.dat databases with the
// extension's own reader, so that what an admin sees is what a server sees.

#include <cstdio>
#include <string>

#include "binary_mode.h"
#include "commands.h"
#include "kvo_version.h"
#include "usage.h"

int main(int argc, char **argv)
{
    // The answers are database bytes, and input lines keep their CR for the
    // commands to drop: both go through unchanged.
    kvo::UseBinaryMode(stdin);
    kvo::UseBinaryMode(stdout);
    if (argc < 2) {
        return ipdb::UsageError("", "no command given");
    }
    const std::string command = argv[1];
    const ipdb::Arguments args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h") {
        return ipdb::ShowHelp("");
    }
    if (command == "help") {
        return ipdb::RunHelp(args);
    }
    if (command == "--version") {
        std::printf("ipdb %s\n", KVO_VERSION);
        return ipdb::EXIT_OK;
    }
    if (command == "lookup") {
        return ipdb::RunLookup(args);
    }
    if (command == "export") {
        return ipdb::RunExport(args);
    }
    if (command == "info") {
        return ipdb::RunInfo(args);
    }
    if (command == "verify") {
        return ipdb::RunVerify(args);
    }
    if (command == "build") {
        return ipdb::RunBuild(args);
    }
    if (command == "import") {
        return ipdb::RunImport(args);
    }
    return ipdb::UsageError("", ipdb::UnknownCommand(command));
}
