/*
 * Simulates key releases with deadlines. A press sends the make and sets or extends the key's
 * deadline, millisecondsLeft gives the time to wait, and releaseDue then sends the releases that
 * have come due.
 */
#include "host/terminal/held_keys.h"

#include <algorithm>

namespace host {

void HeldKeys::press(PcKey key, Clock::time_point now) {
    const uint8_t make = makeCodeOf(key);
    pressPcKey(key);
    for (Held& h : held_) {
        // Compared by make code, so two keys sharing one code share one hold and get a single
        // release.
        if (makeCodeOf(h.key) == make) {
            h.until = now + hold;
            return;
        }
    }
    held_.push_back({key, now + hold});
}

void HeldKeys::releaseDue(Clock::time_point now) {
    // The predicate also sends the release; it runs once per entry, so a key is released exactly
    // when it is dropped.
    std::erase_if(held_, [&](const Held& h) {
        if (h.until > now) return false;
        releasePcKey(h.key);
        return true;
    });
}

void HeldKeys::releaseAll() {
    for (const Held& h : held_) releasePcKey(h.key);
    held_.clear();
}

int HeldKeys::millisecondsLeft(Clock::time_point now) const {
    if (held_.empty()) return -1;
    Clock::time_point next = held_.front().until;
    for (const Held& h : held_) next = std::min(next, h.until);
    if (next <= now) return 0;
    // Rounded up: 0.4 ms cut to 0 would wake the caller before the key is due.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
}

}  // namespace host
