#ifndef KVO_TOOLS_IPDB_COMMANDS_H
#define KVO_TOOLS_IPDB_COMMANDS_H

// The subcommands of ipdb. Each takes the arguments after its own name and
// returns the process's exit status: 0 done, 1 failed, 2 bad arguments.

#include <string>
#include <vector>

namespace ipdb {

const int EXIT_OK = 0;
const int EXIT_FAILED = 1;
const int EXIT_USAGE = 2;

using Arguments = std::vector<std::string>;

int RunLookup(const Arguments &args);
int RunExport(const Arguments &args);
int RunInfo(const Arguments &args);
int RunVerify(const Arguments &args);
int RunBuild(const Arguments &args);
int RunImport(const Arguments &args);

}  // namespace ipdb

#endif
