/*
 * Sorts a subcommand's arguments into flags, valued options, positional arguments and a help mark,
 * in one pass from left to right. ParseOptions adds to the Options it is given without clearing
 * it, and stops at the first argument it cannot place, keeping what it had gathered. Has and Value
 * then answer from that result.
 */
#include "options.h"

#include <algorithm>

namespace ipdb {

bool Options::Has(const std::string &flag) const
{
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

std::string Options::Value(const std::string &option, const std::string &fallback) const
{
    auto it = values.find(option);
    return it == values.end() ? fallback : it->second;
}

bool ParseOptions(const Arguments &args, const std::vector<std::string> &known, Options *options,
                  std::string *problem, const std::vector<std::string> &valued)
{
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // "--format=json" gives "--format"; without a '=' the whole argument is the name.
        const std::string name = arg.substr(0, arg.find('='));
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' || (arg[1] != '-' && arg != "-h")) {
            // A single dash and "-1.2.3.4" are arguments, not options.
            options->positional.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else if (std::find(known.begin(), known.end(), arg) != known.end()) {
            options->flags.push_back(arg);
        } else if (std::find(valued.begin(), valued.end(), name) != valued.end()) {
            if (name.size() < arg.size()) {
                options->values[name] = arg.substr(name.size() + 1);
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like: "--format --raw" makes
                // "--raw" the value. A repeated option keeps its last value.
                options->values[name] = args[++i];
            } else {
                *problem = "option " + name + " needs a value";
                return false;
            }
        } else {
            *problem = "unknown option " + arg;
            return false;
        }
    }
    return true;
}

}  // namespace ipdb
