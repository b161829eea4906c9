// --keys played on the virtual clock: the entries follow one another, each pressed when
// the one before it has been released (a typed key takes no time), each held down for its
// hold. Keys due at 0 are played at power-on, before the program starts, so a list without
// holds is typed then, as a whole.
#pragma once

#include <cstdint>
#include <vector>

#include "host/keys.h"

namespace host {

class KeyScript {
  public:
    explicit KeyScript(const std::vector<ScriptedKey>& keys);
    // Presses and releases every key due at or before `ms`, in order.
    void playUntil(uint64_t ms);
    // Whether anything is due after the keys typed at 0.
    bool timed() const { return timed_; }

  private:
    enum class Action { type, press, release };
    struct Event {
        uint64_t ms;
        Action action;
        PcKey key;
    };
    std::vector<Event> events_;
    std::size_t next_ = 0;
    bool timed_ = false;
};

}  // namespace host
