// What a run will write, checked before anything runs, so that a typo or a folder that
// cannot be written is one line at once rather than a failure after the whole run. The
// files themselves are still written whole or not at all at the end (image/output_file.h).
#pragma once

#include <string>

#include "host/host.h"

namespace host {

// False with a one-line reason when:
// - --capture=- or --record=- would write into a terminal, or both ask for standard output;
// - --capture or --record names a folder, a file that may not be written, or a file in a
//   folder that is missing or may not be written;
// - --capture and --record name the same file (however spelled: links and standard output
//   are followed to what they name; a device such as /dev/null may take both);
// - --capture-dir is not a folder that may be written;
// - headless without --capture, the default capture could not be written there.
bool checkOutputs(const Options& options, std::string* error);

}  // namespace host
