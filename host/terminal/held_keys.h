// A terminal sends a key's press (and its autorepeat), never its release: each key is held
// down at the keyboard controller for a short time after its last press, so that a key kept
// down, whose autorepeat refreshes the hold, stays down, and a tap goes up soon after.
#pragma once

#include <chrono>
#include <vector>

#include "host/keys.h"

namespace host {

class HeldKeys {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds hold{150};

    // The key goes down (again, when held: a repeated make) until `now` + hold.
    void press(PcKey key, Clock::time_point now);
    // Releases the keys whose hold has run out by `now`.
    void releaseDue(Clock::time_point now);
    // Releases every key still held.
    void releaseAll();
    // Milliseconds until the next release is due (at least 0), or -1 when nothing is held.
    int millisecondsLeft(Clock::time_point now) const;

  private:
    struct Held {
        PcKey key;
        Clock::time_point until;
    };
    std::vector<Held> held_;
};

}  // namespace host
