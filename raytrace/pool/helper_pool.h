// Helper threads for the hall's fast engine, kept from frame to frame so that a frame does
// not pay for starting them. They sleep between frames (no spinning once a frame is done).
//
// A start wakes the helpers it wants without a lock, each exactly once: the caller claims
// them one after the other from a shared count, and so does every helper as soon as it is
// awake, before it starts on the job. A wake-up costs the waker a few microseconds, so
// the wakers multiply and the last helper starts sooner; one that is late holds back no
// other. (Under a mutex the helpers would queue for it after the wake-up; woken as a
// fixed tree, every level adds a full wake-up latency, and a late helper holds back its
// subtree.)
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
    // A helper's wake-up count, on a cache line of its own. Only a helper that is wanted
    // is woken, so every helper awake is counted in running_ and reads job_, count_ and
    // stop_ while start() cannot write them.
    struct alignas(64) Helper {
        std::atomic<uint32_t> wakes{0};
        std::thread thread;
    };

    void serve(Helper* self);
    void wakeTheRest();  // claims and wakes helpers of the current start until none is left
    static void wake(Helper* h);

    std::vector<std::unique_ptr<Helper>> helpers_;
    const std::function<void()>* job_ = nullptr;
    int count_ = 0;
    bool stop_ = false;
    alignas(64) std::atomic<int> nextToWake_{0};
    alignas(64) std::atomic<int> running_{0};  // helpers of the current start still in the job
};

}  // namespace raytrac0
