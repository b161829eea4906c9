// What the host does at each frame the program presents, on the CPU thread, through
// machine::Config::onPresent:
// - --pace: holds back the first presents in graphics mode, one for each of the mode's
//   rows (the hall presents once per finished row), so that row n shows n / rows of the
//   way through the pace; a key typed meanwhile ends the wait, so Esc is never held up.
//   An animation (-a) presents whole frames, none of them a row: it is never held back.
// - --duration: types Esc once the virtual clock reaches it.
// - --keys: presses and releases the keys held in turn as the virtual clock reaches them,
//   from the first frame on (key_script.h); the keys typed before them at power-on
//   (startKeys).
// - --record: samples the screen into an animated GIF written when the program has ended,
//   by the recordings' one rule (image/frame_sequence.h: at most once per 20 ms of virtual
//   clock, identical frames merged); the window's record key likewise, between two presses
//   of the key.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/key_script.h"

namespace host {

// The virtual clock in milliseconds: the timer chip's input clocks, rounded to nearest.
uint64_t virtualMs(uint64_t timerClocks);
// When row n (from 0) of `rows` is due, from the first row, for a pace of `seconds`.
std::chrono::nanoseconds paceOffset(int n, int rows, double seconds);

class FrameHooks {
  public:
    // programArgs: the demo's own arguments (-a animates).
    FrameHooks(const Options& options, const std::vector<std::string>& programArgs);
    ~FrameHooks();
    FrameHooks(const FrameHooks&) = delete;
    FrameHooks& operator=(const FrameHooks&) = delete;

    // After power-on, before the program starts: the keys typed before the first hold.
    void startKeys();
    // For machine::Config::onPresent; empty when no option asks for one. Valid while this
    // object lives.
    std::function<void(uint64_t)> callback();
    // The window's record key, on the main thread: starts a recording under the first free
    // NAME0000.gif .. in --capture-dir, or ends the one running and puts it in place, with
    // one line on standard error either way. Returns whether one is running now.
    bool toggleRecording();
    // On the main thread once the program has ended: ends a record key's recording and
    // writes --record's. Returns 0, or 1 (--record not written) with a one-line reason on
    // standard error.
    int finish();

  private:
    void presented(uint64_t presentedAt);
    void pace();

    struct Recording;
    const Options& options_;
    double pace_ = 0;                       // seconds; 0 for none
    std::unique_ptr<Recording> recording_;  // --record's, on the CPU thread
    std::mutex keyRecordingMutex_;
    std::unique_ptr<Recording> keyRecording_;  // the record key's, started by the main thread
    KeyScript keys_;
    int paced_ = 0;
    int rows_ = 0;
    std::chrono::steady_clock::time_point paceStart_;
    bool escTyped_ = false;
};

}  // namespace host
