// What a program that writes outputs (output_file.h) sets up as it starts, so that nothing
// around it can corrupt them or leave their temporaries behind:
// - descriptors 0 to 2 are never free for a file to take: on one that is closed, a later
//   message or standard output would go into that file;
// - a closed pipe or a file-size limit fails the write (EPIPE, EFBIG), which is reported,
//   instead of ending the process by SIGPIPE or SIGXFSZ;
// - every other signal whose default action ends the process, the faults' aside (SIGSEGV,
//   SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS), still ends it by that signal, but
//   first removes the temporaries of outputs not yet in place.
#pragma once

namespace image {

// Opens /dev/null on each of descriptors 0 to 2 that is closed, the wrong way round
// (standard input for writing, the others for reading) so that using one still fails,
// as it would have closed. False with errno when one cannot be opened.
bool reserveStandardStreams();

// Ignores SIGPIPE and SIGXFSZ and installs the handler on the others, each that the process
// was not started ignoring (nohup's SIGHUP stays ignored). A program may put its own
// handler on some of them afterwards (a first SIGINT asking to stop) and end by
// endBySignal() from it.
void catchEndingSignals();

// Said just before the process ends by a signal (a terminal given back): async-signal-safe,
// any thread; nullptr for none.
using LastWords = void (*)();
void setLastWords(LastWords lastWords);

// From a signal handler: the last words, the temporaries removed, and the process ended by
// `sig` with its default action once the handler returns (the signal is blocked while a
// handler for it runs). Async-signal-safe.
void endBySignal(int sig);

}  // namespace image
