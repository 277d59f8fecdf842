#ifndef KVO_TOOLS_IPDB_OPTIONS_H
#define KVO_TOOLS_IPDB_OPTIONS_H

#include <map>
#include <string>
#include <vector>

#include "commands.h"

namespace ipdb {

struct Options {
    bool help = false;                          // --help or -h
    std::vector<std::string> flags;             // the known options given
    std::map<std::string, std::string> values;  // options given with a value
    std::vector<std::string> positional;        // everything else, in order

    bool Has(const std::string &flag) const;
    // The value given to an option, or fallback when it was not given.
    std::string Value(const std::string &option, const std::string &fallback) const;
};

// Splits a subcommand's arguments. Options start with "--" and may stand
// anywhere; "--" ends them, so a later argument is positional whatever it
// looks like. The options in valued take a value, as "--opt VALUE" or
// "--opt=VALUE". Returns false with *problem set on an unknown option or a
// missing value.
bool ParseOptions(const Arguments &args, const std::vector<std::string> &known, Options *options,
                  std::string *problem, const std::vector<std::string> &valued = {});

}  // namespace ipdb

#endif
