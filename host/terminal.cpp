// Terminal back end. Minimal first version: no drawing yet.
#include <unistd.h>

#include "host/host.h"

namespace host {

bool terminalAvailable() {
    return isatty(STDOUT_FILENO) && isatty(STDIN_FILENO);
}

int runTerminal(const Session& session) {
    (void)session;
    return 2;
}

}  // namespace host
