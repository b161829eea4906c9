/*
 * Turns the first stop signal into a flag that the program polls, and a second one into an
 * immediate end. The handler shares two atomics with normal code: a flag, cleared when the request
 * is taken, and a count that is never reset, so a second signal ends the process even after the
 * first was taken.
 */
#include "host/stop_signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <initializer_list>

#include "image/process_outputs.h"

namespace host {
namespace {

constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> stopRequested{false};
std::atomic<int> signalsSeen{0};
// A handler may interrupt any code on its thread, so an atomic built on a lock could deadlock
// there.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void onStopSignal(int sig) {
    if (signalsSeen.fetch_add(1) == 0) {
        stopRequested.store(true);
        return;
    }
    image::endBySignal(sig);
}

}  // namespace

void catchStopSignals() {
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    // Restarted, so a write in progress carries on rather than failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // Blocks the other stop signals while the handler runs, so that handlers don't nest.
    for (int sig : stopSignals) sigaddset(&action.sa_mask, sig);
    for (int sig : stopSignals) {
        struct sigaction previous;
        sigaction(sig, nullptr, &previous);
        if (previous.sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
    }
}

bool takeStopRequest() {
    // Reading and clearing in one step keeps a signal that arrives between the two from being
    // lost.
    return stopRequested.exchange(false);
}

MainThreadSignals::MainThreadSignals() {
    sigset_t handled;
    sigemptyset(&handled);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH})
        sigaddset(&handled, sig);
    pthread_sigmask(SIG_BLOCK, &handled, &previous_);
}

MainThreadSignals::~MainThreadSignals() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void setLastWords(LastWords lastWords) {
    image::setLastWords(lastWords);
}

}  // namespace host
