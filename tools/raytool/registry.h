// raytool's commands register themselves: each command's source file holds one
// CommandRegistration at file scope, and main() adds them to the command line in order.
#pragma once

#include <CLI/CLI.hpp>

namespace raytool {

using AddCommand = void (*)(CLI::App& app);

struct CommandRegistration {
    CommandRegistration(int order, AddCommand add);
};

// Raised by a command for a bad argument found after parsing; main() prints the one-line
// message and exits with code 2.
struct UsageError {
    std::string message;
};

}  // namespace raytool
