// raytool's commands register themselves: each command's source file holds one
// CommandRegistration at file scope, and main() adds them to the command line in order.
#pragma once

#include <CLI/CLI.hpp>

#include "tools/raytool/output.h"  // UsageError, CommandError

namespace raytool {

using AddCommand = void (*)(CLI::App& app);

struct CommandRegistration {
    CommandRegistration(int order, AddCommand add);
};

}  // namespace raytool
