// Runs the built raytool as a person would; a test target that includes this defines
// RAYTOOL_EXE, the executable's path.
#pragma once

#include <iterator>
#include <string>
#include <vector>

#include "tests/support/process.h"

#ifndef RAYTOOL_EXE
#error "RAYTOOL_EXE must name the raytool executable"
#endif

namespace support {

inline ProcessResult raytool(std::vector<std::string> args, const ProcessOptions& options = {}) {
    // A new list rather than an insertion at the front: GCC 12 warns (-Warray-bounds) on
    // the inlined move of a string into a vector's first place, where nothing is wrong.
    std::vector<std::string> command{RAYTOOL_EXE};
    command.insert(command.end(), std::make_move_iterator(args.begin()),
                   std::make_move_iterator(args.end()));
    return runProcess(command, options);
}

}  // namespace support
