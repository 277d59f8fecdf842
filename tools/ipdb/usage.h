#ifndef KVO_TOOLS_IPDB_USAGE_H
#define KVO_TOOLS_IPDB_USAGE_H

#include <string>

#include "commands.h"

namespace ipdb {

// Usage of the whole tool (command empty) or of one subcommand.
const char *UsageText(const std::string &command);

// "unknown command 'X': the commands are lookup, ...", for a usage error.
std::string UnknownCommand(const std::string &command);

// ipdb help [COMMAND]: the usage of the whole tool or of one command, as
// --help prints it; an unknown command is a usage error.
int RunHelp(const Arguments &args);

// Prints the usage to standard output for --help; returns 0.
int ShowHelp(const std::string &command);

// Prints "ipdb: <problem>" and the usage to standard error; returns 2.
int UsageError(const std::string &command, const std::string &problem);

}  // namespace ipdb

#endif
