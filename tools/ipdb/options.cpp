#include "options.h"

#include <algorithm>

namespace ipdb {

bool Options::Has(const std::string &flag) const
{
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

bool ParseOptions(const Arguments &args, const std::vector<std::string> &known, Options *options,
                  std::string *problem)
{
    bool optionsEnded = false;
    for (const std::string &arg : args) {
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' || (arg[1] != '-' && arg != "-h")) {
            // A single dash and "-1.2.3.4" are arguments, not options.
            options->positional.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else if (std::find(known.begin(), known.end(), arg) != known.end()) {
            options->flags.push_back(arg);
        } else {
            *problem = "unknown option " + arg;
            return false;
        }
    }
    return true;
}

}  // namespace ipdb
