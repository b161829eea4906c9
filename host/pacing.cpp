/*
 * Schedules frames on a steady clock: FramePacer stores when the next is due, take moves that time
 * on, and millisecondsUntil turns it into a wait.
 */
#include "host/pacing.h"

namespace host {

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point deadline, Clock::time_point now) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
    // With 1 us left, (1 + 999) / 1000 gives 1 ms rather than 0.
    return us > 0 ? static_cast<int>((us + 999) / 1000) : 0;
}

FramePacer::FramePacer(std::chrono::microseconds period, Now now)
    : period_(period), now_(now), next_(now()) {}

bool FramePacer::take() {
    const auto now = now_();
    if (now < next_) return false;
    next_ += period_;
    if (next_ < now) next_ = now + period_;  // fell behind: no catching up
    return true;
}

std::chrono::microseconds periodOf(int rate) {
    return std::chrono::microseconds(1000000 / (rate > 0 ? rate : 1));
}

}  // namespace host
