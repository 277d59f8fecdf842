#ifndef KVO_TOOLS_IPDB_OPTIONS_H
#define KVO_TOOLS_IPDB_OPTIONS_H

#include <string>
#include <vector>

#include "commands.h"

namespace ipdb {

struct Options {
    bool help = false;                    // --help or -h
    std::vector<std::string> flags;       // the known options given
    std::vector<std::string> positional;  // everything else, in order

    bool Has(const std::string &flag) const;
};

// Splits a subcommand's arguments. Options start with "--" and may stand
// anywhere; "--" ends them, so a later argument is positional whatever it
// looks like. Returns false with *problem set on an unknown option.
bool ParseOptions(const Arguments &args, const std::vector<std::string> &known, Options *options,
                  std::string *problem);

}  // namespace ipdb

#endif
