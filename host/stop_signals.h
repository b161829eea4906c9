// SIGINT, SIGTERM and SIGHUP while the program runs. The first asks it to end in its own
// order: a back end takes the request and types Esc, so the demo shuts down as designed and
// the capture is still written. A second one ends the process at once by that signal,
// after the back end's last words (the terminal given back) and removing the temporaries
// of outputs not yet in place; so does any other signal whose default action ends the
// process (SIGQUIT, SIGUSR1, SIGALRM..., image/process_outputs.h). The handlers stay until
// the process exits, so a signal while the capture is written only hurries the end.
#pragma once

#include <signal.h>

#include "image/process_outputs.h"

namespace host {

// Installed right after image::catchEndingSignals(), before the options are read. A signal the
// process was started ignoring (nohup, a background job) stays ignored.
void catchStopSignals();

// The signals the back ends handle: the stop signals, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH.
// They are taken on the main thread only (the back end's): threads are started inside a
// MainThreadSignals scope and inherit a mask that blocks them.
class MainThreadSignals {
  public:
    MainThreadSignals();   // blocks them on this thread
    ~MainThreadSignals();  // the mask as it was
    MainThreadSignals(const MainThreadSignals&) = delete;
    MainThreadSignals& operator=(const MainThreadSignals&) = delete;

  private:
    sigset_t previous_;
};

// True once for each stop request since the last call.
bool takeStopRequest();

// A back end's last words before a second signal ends the process: async-signal-safe, as
// the terminal's way back is. nullptr for none.
using LastWords = image::LastWords;
void setLastWords(LastWords lastWords);

}  // namespace host
