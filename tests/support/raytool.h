// Runs the built raytool as a person would; a test target that includes this defines
// RAYTOOL_EXE, the executable's path.
#pragma once

#include <string>
#include <vector>

#include "tests/support/process.h"

#ifndef RAYTOOL_EXE
#error "RAYTOOL_EXE must name the raytool executable"
#endif

namespace support {

inline ProcessResult raytool(std::vector<std::string> args, const ProcessOptions& options = {}) {
    args.insert(args.begin(), RAYTOOL_EXE);
    return runProcess(args, options);
}

}  // namespace support
