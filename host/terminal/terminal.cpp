// Terminal back end: the screen as coloured character cells (frame.h), keys read
// raw, and the terminal given back as it was found however the process ends.
//
// The terminal is taken over with: termios non-canonical, no echo, no CR translation
// (signals kept: Ctrl+C is SIGINT, Ctrl+Z SIGTSTP); the alternate screen; the cursor
// hidden; line wrap off (so the last cell of the last row cannot scroll). Giving it back
// reverses each of these. The way back is built before anything changes and written with
// write(2), so that signal handlers can use it too:
//   SIGINT, SIGTERM, SIGHUP  the first types Esc (stop_signals.h), so the demo ends in its
//                            own order; a second gives the terminal back and ends the process;
//   SIGTSTP (Ctrl+Z)         gives the terminal back, then stops; continued in the
//                            foreground, the terminal is taken again and drawn anew;
//   SIGQUIT and the others   give the terminal back, remove the temporaries and end the
//   that end a process       process at once (stop_signals.h).

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host.h"
#include "host/pacing.h"
#include "host/present.h"
#include "host/stop_signals.h"
#include "host/terminal/frame.h"
#include "host/terminal/held_keys.h"
#include "host/terminal/input.h"

namespace host {

namespace {

// Host frames per second: enough to see the picture grow, little enough for a slow link.
constexpr int framesPerSecond = 30;
// Input quiet for this long after an Esc means the Esc was a key, not a sequence's start.
constexpr auto escapeTimeout = std::chrono::milliseconds(40);

const char enterSequence[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
// CAN first: ends an escape sequence a signal may have cut in half.
const char leaveSequence[] = "\x18\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

termios savedTermios;
volatile sig_atomic_t terminalTaken = 0;
volatile sig_atomic_t sizeChanged = 0;
volatile sig_atomic_t resumed = 0;      // continued after a stop: take the terminal again
volatile sig_atomic_t writeFailed = 0;  // the errno of a write to the terminal that failed

// The handlers the back end installs while it runs, put back as found when it ends.
struct Handler {
    int signal;
    void (*handler)(int);
    unsigned flags;
    struct sigaction previous;
};

void writeAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{STDOUT_FILENO, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            writeFailed = errno;  // EIO: the terminal is gone
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Async-signal-safe: write(2), tcsetattr(3) and a flag.
void giveTerminalBack() {
    if (!terminalTaken) return;
    terminalTaken = 0;
    writeAll(leaveSequence, sizeof leaveSequence - 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
}

void onWindowChange(int) {
    sizeChanged = 1;
}

// Stops as the default action would, with the terminal given back first. The process
// continues inside raise(); the main loop then takes the terminal again.
void onSuspend(int) {
    const int savedErrno = errno;
    giveTerminalBack();
    struct sigaction stop {
    }, ours;
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);  // blocked while this handler runs
    raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);  // ours again; returning restores the signal mask
    resumed = 1;
    errno = savedErrno;
}

void onContinue(int) {
    resumed = 1;
}

Handler handlers[] = {
    {SIGTSTP, onSuspend, SA_RESTART, {}},
    {SIGCONT, onContinue, SA_RESTART, {}},
    {SIGWINCH, onWindowChange, SA_RESTART, {}},
};

void giveBackAtExit() {
    giveTerminalBack();
}

// Raw mode and the alternate screen. The settings found are kept for the way back; after
// a stop they are read again, since the shell may have changed them meanwhile.
bool enterRawMode() {
    const MainThreadSignals notMeanwhile;  // a handler's way back would race with this
    if (tcgetattr(STDIN_FILENO, &savedTermios) != 0) return false;
    termios raw = savedTermios;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Mark first: a signal from here on finds the way back.
    terminalTaken = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    writeAll(enterSequence, sizeof enterSequence - 1);
    return true;
}

bool takeTerminal() {
    termios probe;
    if (tcgetattr(STDIN_FILENO, &probe) != 0) return false;
    for (Handler& h : handlers) {
        struct sigaction action {};
        action.sa_handler = h.handler;
        action.sa_flags = static_cast<int>(h.flags);
        sigemptyset(&action.sa_mask);
        sigaction(h.signal, nullptr, &h.previous);
        // A signal the process was started ignoring (nohup, a background job) stays so.
        if (h.previous.sa_handler != SIG_IGN) sigaction(h.signal, &action, nullptr);
    }
    setLastWords(giveTerminalBack);
    static const bool registered = std::atexit(giveBackAtExit) == 0;
    (void)registered;
    return enterRawMode();
}

void releaseTerminal() {
    const MainThreadSignals notMeanwhile;
    giveTerminalBack();
    setLastWords(nullptr);
    for (Handler& h : handlers) sigaction(h.signal, &h.previous, nullptr);
}

// Whether this process's group owns the terminal: only then may it change the settings
// (a background group that tries is stopped by SIGTTOU).
bool inForeground() {
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

// A frame in pieces, none once the terminal has been given back (a stop in the middle of
// a frame must not leave the rest of it on the shell's screen).
void writeFrame(const std::string& frame) {
    constexpr std::size_t piece = 4096;
    for (std::size_t at = 0; at < frame.size() && terminalTaken; at += piece)
        writeAll(frame.data() + at, std::min(piece, frame.size() - at));
}

void terminalSize(int* columns, int* rows) {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        *columns = ws.ws_col;
        *rows = ws.ws_row;
    } else {
        *columns = 80;
        *rows = 24;
    }
}

// Keyboard: bytes from standard input into PC keys, each held down for a while.
struct KeyReader {
    bool open = true;
    // A terminal in raw mode never ends its input: an end, a hang-up or EIO says it is gone.
    bool gone = false;
    HeldKeys held;
    std::string pending;
    std::chrono::steady_clock::time_point pendingSince;

    void readAvailable() {
        char buf[256];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            open = false;  // nothing more to read, and no reason to poll it
            gone = n == 0 || errno == EIO;
            return;
        }
        if (n < 0) return;
        pending.append(buf, static_cast<std::size_t>(n));
        pendingSince = std::chrono::steady_clock::now();
        deliver(false);
    }

    void deliver(bool flush) {
        const auto now = std::chrono::steady_clock::now();
        for (const PcKey key : decodeTerminalKeys(pending, flush)) held.press(key, now);
    }

    // An unfinished Esc that has waited long enough is a key.
    void flushIfQuiet() {
        if (!pending.empty() && std::chrono::steady_clock::now() - pendingSince >= escapeTimeout)
            deliver(true);
    }
};

}  // namespace

bool terminalAvailable() {
    return notATerminal().empty();
}

std::string notATerminal() {
    const bool in = isatty(STDIN_FILENO), out = isatty(STDOUT_FILENO);
    if (!in && !out) return "standard input and standard output are not terminals";
    if (!in) return "standard input is not a terminal";
    if (!out) return "standard output is not a terminal";
    return {};
}

int runTerminal(const Session& session) {
    if (!takeTerminal()) {
        machine::typeKey(escCode);
        while (!session.programEnded.load()) poll(nullptr, 0, 10);
        return 2;
    }
    const bool truecolor = terminalTruecolor(std::getenv("COLORTERM"));
    const Aspect aspect = session.options.aspect;
    FramePacer pacer(periodOf(framesPerSecond));

    KeyReader keys;
    TerminalScreen shown;
    bool haveShown = false;
    machine::ScanOut last;
    bool haveLast = false;
    int columns = 0, rows = 0;
    terminalSize(&columns, &rows);
    int lost = 0;  // the errno that said the terminal is gone

    while (!session.programEnded.load()) {
        int timeout = pacer.millisecondsLeft();
        if (!keys.pending.empty())
            timeout = std::min(timeout, static_cast<int>(escapeTimeout.count()));
        if (const int release = keys.held.millisecondsLeft(std::chrono::steady_clock::now());
            release >= 0)
            timeout = std::min(timeout, release);
        pollfd input{keys.open ? STDIN_FILENO : -1, POLLIN, 0};
        if (poll(&input, 1, timeout) > 0) {
            if (input.revents & POLLIN) {
                keys.readAvailable();
            } else if (input.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                keys.open = false;
                keys.gone = (input.revents & POLLHUP) != 0;
            }
        }
        keys.flushIfQuiet();
        keys.held.releaseDue(std::chrono::steady_clock::now());
        // Gone (a hang-up while SIGHUP is ignored): the demo ends in its own order, as by
        // Esc, and nothing more is drawn.
        if (!lost && (keys.gone || writeFailed != 0)) {
            lost = keys.gone ? EIO : writeFailed;
            machine::typeKey(escCode);
        }
        if (takeStopRequest()) machine::typeKey(escCode);  // Ctrl+C, SIGTERM, SIGHUP
        if (resumed) {
            resumed = 0;
            if (!terminalTaken && inForeground() && enterRawMode()) sizeChanged = 1;
        }
        if (!pacer.take() || !terminalTaken || lost) continue;

        bool resized = false;
        if (sizeChanged) {
            sizeChanged = 0;
            terminalSize(&columns, &rows);
            resized = true;
        }
        // Display memory changes without telling anyone (the program writes it as it
        // would a PC's), so the scan-out itself is what is compared.
        machine::ScanOut scan = machine::scanOut();
        if (!resized && haveLast && sameScanOut(scan, last)) continue;
        last = std::move(scan);
        haveLast = true;

        const TerminalScreen next = layoutTerminal(last, columns, rows, aspect, truecolor);
        std::string out = drawTerminal(next, haveShown && !resized ? &shown : nullptr, truecolor);
        if (resized) out.insert(0, "\x1b[0m\x1b[2J");
        writeFrame(out);
        shown = next;
        haveShown = true;
    }
    releaseTerminal();
    if (!lost) return 0;
    std::fprintf(stderr, "%s: the terminal is gone (%s): the demo was ended\n",
                 programName().c_str(), std::strerror(lost));
    return 1;
}

}  // namespace host
