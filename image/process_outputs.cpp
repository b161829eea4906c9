#include "image/process_outputs.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "image/output_file.h"

namespace image {
namespace {

std::atomic<LastWords> lastWordsOf{nullptr};
static_assert(std::atomic<LastWords>::is_always_lock_free);  // read from a signal handler

// Default action: end the process (with or without a core), and not a fault's report.
std::vector<int> endingSignals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGTERM, SIGQUIT, SIGUSR1,
                                SIGUSR2, SIGALRM, SIGXCPU, SIGPROF, SIGVTALRM};
#ifdef __linux__
    signals.insert(signals.end(), {SIGPOLL, SIGPWR, SIGSTKFLT});
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
#endif
    return signals;
}

void onEndingSignal(int sig) {
    endBySignal(sig);
}

}  // namespace

bool reserveStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened < 0) return false;
        if (opened != fd) {  // a lower one was free after all: none is now
            close(opened);
            errno = EBADF;
            return false;
        }
    }
    return true;
}

void catchEndingSignals() {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    const std::vector<int> signals = endingSignals();
    struct sigaction action = {};
    action.sa_handler = onEndingSignal;
    // Restarted, so that a write in progress on another thread carries on rather than
    // failing with EINTR; the others blocked, so that one handler runs at a time.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : signals) sigaddset(&action.sa_mask, sig);
    for (int sig : signals) {
        struct sigaction previous;
        if (sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            sigaction(sig, &action, nullptr);
    }
}

void setLastWords(LastWords lastWords) {
    lastWordsOf.store(lastWords);
}

void endBySignal(int sig) {
    // Async-signal-safe throughout: the last words' own write(2)s, unlink(2),
    // sigaction(2), raise(3).
    const int savedErrno = errno;
    if (const LastWords lastWords = lastWordsOf.load()) lastWords();
    removePendingTemporaries();
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    raise(sig);
    errno = savedErrno;
}

}  // namespace image
