// The host's own command-line options, taken out of the command line before the program
// sees it. A host option is one of the names below, as --name=value or --name value
// (flags as --name); everything else, "-f", "1" and "2" among it, passes through to the
// program in order. "--" ends the host options: what follows passes through unexamined.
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

// False with a one-line reason for an unknown value, a missing value or a bad key list.
bool parseCommandLine(int argc, const char* const* argv, CommandLine* out, std::string* error);

// The --help text.
std::string usage(const std::string& programName);

}  // namespace host
