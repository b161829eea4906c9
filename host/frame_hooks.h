// What the host does at each frame the program presents, on the CPU thread, through
// machine::Config::onPresent:
// - --pace: holds back the first presents in graphics mode, one for each of the mode's
//   rows (the hall presents once per finished row), so that row n shows n / rows of the
//   way through the pace; a key typed meanwhile ends the wait, so Esc is never held up.
// - --duration: types Esc once the virtual clock reaches it.
// - --keys: presses and releases the keys held in turn as the virtual clock reaches them
//   (key_script.h); the keys due at 0 at power-on (startKeys).
// - --record: samples the screen, at most once per 20 ms of virtual clock, into an
//   animated GIF written when the program has ended; the window's record key likewise,
//   between two presses of the key.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "host/host.h"
#include "host/key_script.h"

namespace host {

// --record samples at most once per this many ms of virtual clock: GIF viewers slow delays
// under 2 hundredths.
inline constexpr uint64_t recordEveryMs = 20;
// The virtual clock in milliseconds: the timer chip's input clocks, rounded to nearest.
uint64_t virtualMs(uint64_t timerClocks);
// When row n (from 0) of `rows` is due, from the first row, for a pace of `seconds`.
std::chrono::nanoseconds paceOffset(int n, int rows, double seconds);

class FrameHooks {
  public:
    explicit FrameHooks(const Options& options);
    ~FrameHooks();
    FrameHooks(const FrameHooks&) = delete;
    FrameHooks& operator=(const FrameHooks&) = delete;

    // After power-on, before the program starts: the keys due at 0.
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
