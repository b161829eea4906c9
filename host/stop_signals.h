// SIGINT, SIGTERM and SIGHUP while the program runs. The first asks it to end in its own
// order: a back end takes the request and types Esc, so the demo shuts down as designed and
// the capture is still written. A second one ends the process at once by that signal,
// after removing the temporaries of outputs not yet in place. The handlers stay until the
// process exits, so a signal while the capture is written only hurries the end.
#pragma once

namespace host {

// Installed before the CPU thread starts. A signal the process was started ignoring
// (nohup, a background job) stays ignored.
void catchStopSignals();

// True once for each stop request since the last call.
bool takeStopRequest();

}  // namespace host
