/*
 * Draws, refreshes and clears a progress line on standard error. The constructor notes whether
 * that is a terminal and when the line may first appear; update draws once that time has come, and
 * end wipes it. The destructor calls end, so an exception leaving the work clears the line before
 * main prints its message.
 */
#include "tools/raytool/progress.h"

#include <unistd.h>

#include <cstdio>

namespace raytool {
namespace {

// Counts the objects alive, not the lines on screen: end() leaves it alone and only the destructor
// lowers it.
int inUse = 0;
constexpr auto refresh = std::chrono::milliseconds(100);

}  // namespace

Progress::Progress(std::string what, uint64_t total, std::chrono::milliseconds after)
    : what_(std::move(what)), total_(total), terminal_(isatty(STDERR_FILENO) == 1) {
    ++inUse;
    start_ = Clock::now();
    after_ = start_ + after;
    next_ = after_;
}

Progress::~Progress() {
    end();
    --inUse;
}

void Progress::end() {
    // Back to the first column, then erase to the end of the line.
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
    ended_ = true;
}

bool Progress::active() {
    return inUse > 0;
}

void Progress::update(uint64_t done) {
    if (!terminal_ || ended_) return;
    const Clock::time_point now = Clock::now();
    if (now < next_) return;
    // Counted from now, so a late update is not followed by a burst of catching up.
    next_ = now + refresh;
    shown_ = true;
    // A total of 0 shows 100 % instead of dividing by zero.
    const unsigned percent = total_ > 0 ? static_cast<unsigned>(done * 100 / total_) : 100;
    std::fprintf(stderr, "\rraytool: %s %llu of %llu (%u %%)\033[K", what_.c_str(),
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_),
                 percent);
}

}  // namespace raytool
