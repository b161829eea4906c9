// Linked into a test build of the demo: RAYDEMO_PAUSE_AT stops the whole process (SIGSTOP)
// once, at a stage a test wants to signal it in, until the test sends SIGCONT:
//   render   the demo's first keyboard poll: mode 13h set, nothing drawn yet;
//   present  its second poll: the picture drawn and shown, the demo in its main loop;
//   write    the capture's commit: the temporary open and holding the picture.
// RAYDEMO_OUT_OF_MEMORY_AT=present makes that poll fail as an allocation does, and
// RAYDEMO_NAMED_TEMPORARIES=1 writes outputs through named temporaries, as on a file system
// without unnamed files.
#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "image/output_file_internal.h"
#include "platform/machine.h"

namespace {

uint64_t pausePoll = 0;  // the poll to stop at; 0: none
uint64_t failingPoll = 0;

void onKeyPoll(uint64_t poll) {
    if (poll == pausePoll) raise(SIGSTOP);
    if (poll == failingPoll) throw std::bad_alloc();
}

void onCommit() {
    raise(SIGSTOP);
}

[[maybe_unused]] const bool installed = [] {
    const char* stage = std::getenv("RAYDEMO_PAUSE_AT");
    const std::string at = stage ? stage : "";
    if (at == "render") pausePoll = 1;
    if (at == "present") pausePoll = 2;
    const char* failAt = std::getenv("RAYDEMO_OUT_OF_MEMORY_AT");
    if (failAt && std::string(failAt) == "present") failingPoll = 2;
    if (pausePoll != 0 || failingPoll != 0) machine::setKeyPollHook(onKeyPoll);
    if (at == "write") image::setCommitHook(onCommit);
    const char* named = std::getenv("RAYDEMO_NAMED_TEMPORARIES");
    if (named && std::string(named) == "1") image::forceNamedTemporaries(true);
    return true;
}();

}  // namespace
