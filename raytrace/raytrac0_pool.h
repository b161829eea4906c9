// Helper threads for the hall's fast engine, kept from frame to frame so that a frame does
// not pay for starting them. They sleep between frames (no spinning once a frame is done).
//
// A start wakes them as a tree: the caller wakes helper 0, and helper i wakes helpers
// 2i + 1 and 2i + 2 before it runs the job. Waking a sleeping thread costs the waker
// microseconds, so one thread waking all of them in turn would hold back the last one by
// the sum; in the tree no thread pays more than two wake-ups and the caller only one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace raytrac0 {

class HelperPool {
  public:
    HelperPool() = default;
    HelperPool(const HelperPool&) = delete;
    HelperPool& operator=(const HelperPool&) = delete;
    ~HelperPool();

    // Runs *job on `count` helpers and returns at once; *job must outlive the wait().
    // One caller at a time, and every start followed by one wait.
    void start(int count, const std::function<void()>* job);

    // Until every helper of the last start has returned from the job; what they wrote is
    // then visible to the caller.
    void wait();

  private:
    // A helper's wake-up count, on a cache line of its own: its only writers are its waker
    // (once a frame) and the destructor.
    struct alignas(64) Helper {
        std::atomic<uint32_t> wakes{0};
        std::thread thread;
    };

    void serve(Helper* self, int index);
    void wake(int index);  // helper `index` if the current start wants it

    std::vector<std::unique_ptr<Helper>> helpers_;
    // Written by start() before the first wake-up, read by the helpers after theirs.
    const std::function<void()>* job_ = nullptr;
    int count_ = 0;
    std::atomic<bool> stop_{false};
    alignas(64) std::atomic<int> running_{0};  // helpers of the current start still in the job
};

}  // namespace raytrac0
