// --keys played on the virtual clock: the entries follow one another, each pressed when
// the one before it has been released (a typed key takes no time), each held down for its
// hold. The keys typed before the first hold are typed at power-on, before the program
// starts, so a list without holds is typed then, as a whole. The first held key goes down
// at the first frame the program presents, when a program that reads held keys has put its
// handler in place (a key made before that would pass it by); the rest follow from there.
#pragma once

#include <cstdint>
#include <vector>

#include "host/keys.h"

namespace host {

class KeyScript {
  public:
    explicit KeyScript(const std::vector<ScriptedKey>& keys);
    // The keys typed before the first hold.
    void powerOn();
    // At each frame presented, `ms` the virtual clock: presses and releases every key due
    // by then, in order, counting from the first frame.
    void presented(uint64_t ms);
    // Whether there is more than the keys typed at power-on.
    bool timed() const { return timed_; }

  private:
    enum class Action { type, press, release };
    struct Event {
        uint64_t ms;
        Action action;
        PcKey key;
    };
    std::vector<Event> events_;
    void playUntil(uint64_t ms);

    std::size_t next_ = 0;
    std::size_t leading_ = 0;  // events typed at power-on
    bool timed_ = false;
    bool started_ = false;
    uint64_t origin_ = 0;  // the virtual clock at the first frame
};

}  // namespace host
