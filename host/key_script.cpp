/*
 * Flattens the key list into events stamped with milliseconds, then plays them in order. powerOn
 * and presented advance the same cursor, next_, so an event played at power-on is not played again
 * at a frame.
 */
#include "host/key_script.h"

namespace host {

KeyScript::KeyScript(const std::vector<ScriptedKey>& keys) {
    uint64_t at = 0;
    for (const ScriptedKey& entry : keys) {
        // Typed keys leave the running time alone and holds add to it: v,a:100,b:50 types v at 0,
        // holds a from 0 to 100 and b from 100 to 150, with leading_ 1.
        if (entry.holdMs == 0) {
            events_.push_back({at, Action::type, entry.key});
            continue;
        }
        events_.push_back({at, Action::press, entry.key});
        at += entry.holdMs;
        events_.push_back({at, Action::release, entry.key});
    }
    timed_ = at > 0;
    while (leading_ < events_.size() && events_[leading_].action == Action::type) ++leading_;
    if (!timed_) leading_ = events_.size();
}

void KeyScript::powerOn() {
    for (; next_ < leading_; ++next_) typePcKey(events_[next_].key);
}

void KeyScript::presented(uint64_t ms) {
    if (!started_) {
        started_ = true;
        origin_ = ms;
    }
    playUntil(ms - origin_);
}

void KeyScript::playUntil(uint64_t ms) {
    for (; next_ < events_.size() && events_[next_].ms <= ms; ++next_) {
        const Event& e = events_[next_];
        switch (e.action) {
            case Action::type:
                typePcKey(e.key);
                break;
            case Action::press:
                pressPcKey(e.key);
                break;
            case Action::release:
                releasePcKey(e.key);
                break;
        }
    }
}

}  // namespace host
