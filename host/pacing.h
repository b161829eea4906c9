// The host's frame clock: a back end takes the scan-out once per period and waits for
// input in between. A frame that comes late moves the schedule on instead of catching up,
// so a stall never turns into a burst of frames.
#pragma once

#include <chrono>

namespace host {

// Whole milliseconds until `deadline`, rounded up so that a wait never ends just before
// it and then spins; 0 once it has passed.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline);

class FramePacer {
  public:
    explicit FramePacer(std::chrono::microseconds period);

    // How long a wait for input may last before the next frame is due.
    int millisecondsLeft() const { return millisecondsUntil(next_); }
    // Whether the next frame is due now; if so, it is taken and the one after scheduled.
    bool take();

  private:
    std::chrono::microseconds period_;
    std::chrono::steady_clock::time_point next_;
};

// A period of `rate` frames per second.
std::chrono::microseconds periodOf(int rate);

}  // namespace host
