// The host's frame clock: a back end takes the scan-out once per period and waits for
// input in between. A frame that comes late moves the schedule on instead of catching up,
// so a stall never turns into a burst of frames.
#pragma once

#include <chrono>

namespace host {

// Whole milliseconds from `now` until `deadline`, rounded up so that a wait never ends
// just before it and then spins; 0 once it has passed.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline,
                      std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

class FramePacer {
  public:
    // The clock the pacer reads: the steady clock, or one a test moves.
    using Now = std::chrono::steady_clock::time_point (*)();

    explicit FramePacer(std::chrono::microseconds period,
                        Now now = &std::chrono::steady_clock::now);

    // How long a wait for input may last before the next frame is due.
    int millisecondsLeft() const { return millisecondsUntil(next_, now_()); }
    // Whether the next frame is due now; if so, it is taken and the one after scheduled.
    bool take();

  private:
    std::chrono::microseconds period_;
    Now now_;
    std::chrono::steady_clock::time_point next_;
};

// A period of `rate` frames per second.
std::chrono::microseconds periodOf(int rate);

}  // namespace host
