// Window back end (SDL2). Minimal first version: no window yet.
#include "host/host.h"

namespace host {

bool windowAvailable() {
    return false;
}

int runWindow(const Session& session) {
    (void)session;
    return 2;
}

}  // namespace host
