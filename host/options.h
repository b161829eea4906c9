// The host's own command-line options, taken out of the command line before the program
// sees it. A host option is one of the names below, as --name=value or --name value
// (flags as --name); -h is --help. Any other word starting with -- is an error naming the
// nearest host option: the program takes none. Everything else, "-f", "1" and "2" among
// it, passes through to the program in order. "--" ends the host options: what follows
// passes through unexamined.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"

namespace host {

struct CommandLine {
    Options options;
    std::vector<std::string> programArgs;  // after the program name, host options removed
    bool help = false;
    bool version = false;
};

// False with a one-line reason for an unknown option or value, a missing value or a bad
// key list. Options start as `defaults` (the config file's); the command line wins.
bool parseCommandLine(int argc, const char* const* argv, CommandLine* out, std::string* error,
                      const Options& defaults = {});

// Sets the value option `name` (without the leading --) from its text, as --name=value
// would; false with a one-line reason.
bool applyHostValue(const std::string& name, const std::string& value, Options* options,
                    std::string* error);

// Of `names`, the one fewest edits away from `name` (the first of equals).
std::string nearestName(const std::string& name, const std::vector<std::string>& names);

// The --help text.
std::string usage(const std::string& programName);

}  // namespace host
