// The headless back end: no screen at all. It waits for the program to end and then
// writes the last graphics frame as a PNG. SIGINT and SIGTERM type Esc, so the program
// shuts down in its own order and the capture is still written; a second signal ends the
// process at once.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host/capture.h"
#include "host/host.h"

namespace host {
namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);  // set from a signal handler

void onStopSignal(int) {
    stopRequested.store(true);
}

struct sigaction previousInt, previousTerm;

void catchStopSignals() {
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESETHAND;  // a second signal takes the default way out
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
}

void releaseStopSignals() {
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
}

}  // namespace

int runHeadless(const Session& session) {
    catchStopSignals();
    while (!session.programEnded.load()) {
        if (stopRequested.exchange(false)) machine::typeKey(27);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    releaseStopSignals();

    return captureLastFrame(session.options.capture.empty() ? std::string("raydemo.png")
                                                            : session.options.capture);
}

}  // namespace host
