// Helper threads for the fast engines, kept from frame to frame so that a frame does not pay
// for starting them.
//
// A start wakes the helpers it wants without a lock, each exactly once: the caller claims
// them one after the other from a shared count, and so does every helper as soon as it is
// awake, before it starts on the job. A wake-up costs the waker a few microseconds, so
// the wakers multiply and the last helper starts sooner; one that is late holds back no
// other. (Under a mutex the helpers would queue for it after the wake-up; woken as a
// fixed tree, every level adds a full wake-up latency, and a late helper holds back its
// subtree.)
//
// Between jobs a helper either sleeps at once (Idle::sleep, for jobs of milliseconds: the
// hall's frames) or first spins for a short while (Idle::spinThenSleep, for jobs of tens of
// microseconds that come in quick succession, where a wake-up from sleep would cost more
// than the job: the spheres' steps). Either way a pool costs no processor time a couple of
// milliseconds after its last job.
//
// A helper thread that cannot be started (the system refuses another thread, or the memory
// for it runs out) is not an error: the pool goes on with the helpers it has, down to none,
// and tries no more. A job must therefore not depend on how many helpers run it; start()
// says how many do. An exception thrown by a job on a helper (std::bad_alloc above all)
// ends that helper's part of the job and is rethrown to the caller by wait() or finish().
// A helper thread allocates nothing of its own, so a job that allocates nothing cannot
// fail on it for want of memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace pool {

// The processors this process may run on: its affinity mask's (taskset, a cpuset) where the
// system has one, else all the machine's; at least 1. More threads than that only take
// turns on them.
int usableCores();

class HelperPool {
  public:
    enum class Idle { sleep, spinThenSleep };

    explicit HelperPool(Idle idle = Idle::sleep) : idle_(idle) {}
    HelperPool(const HelperPool&) = delete;
    HelperPool& operator=(const HelperPool&) = delete;
    ~HelperPool();

    // Runs *job on up to `count` helpers and returns at once the number that run it (fewer
    // only when helper threads could not be started); *job must outlive the wait(). One
    // caller at a time, and every start followed by one wait.
    int start(int count, const std::function<void()>* job);
    // The same with each helper's number, 0 to the returned count - 1, passed to the job.
    int start(int count, const std::function<void(int helper)>* job);

    // Until every helper of the last start has returned from the job; what they wrote is
    // then visible to the caller. Then the first exception a helper's job threw, if any, is
    // rethrown here (the pool is ready for the next start all the same).
    void wait();
    // For a caller that has seen the job's work done: the helpers of the last start that
    // have not begun the job yet are released from it (a helper late to wake then runs no
    // part of it), and those that have are waited for, as by wait().
    void finish();
    // As wait(), but a helper's exception is dropped: for a caller leaving with one of its own.
    void waitQuietly() noexcept;

    // For tests: from now on, every pool's helper threads from its n-th on (counting from 0)
    // fail to start, as when the system refuses another thread; a negative n: none do (the
    // default).
    static void forceThreadFailuresFrom(int n);

  private:
    // A helper's wake-up count, on a cache line of its own, and the starts it was last
    // invited to and last took part in or was released from. A helper takes part in a start
    // only by moving `claimed` up to `invited`, and finish() releases it by doing so first;
    // so a helper awake in the job is counted in running_ and reads the job, count_ and
    // stop_ while start() cannot write them. Between starts claimed equals invited.
    struct alignas(64) Helper {
        std::atomic<uint32_t> wakes{0};
        std::atomic<uint64_t> invited{0};
        std::atomic<uint64_t> claimed{0};
        int index = 0;
        std::thread thread;
    };

    // Helpers started as needed, then `count` of them invited to the job: the count.
    int begin(int count, const std::function<void()>* job, const std::function<void(int)>* indexed);
    bool addHelper();  // false when the thread could not be started
    void waitForHelpers() noexcept;
    void runJob(Helper* self) noexcept;  // keeps the first exception of the start in error_
    void serve(Helper* self);
    void idle(Helper* self, uint32_t seen) const;  // until the helper is woken again
    void wakeTheRest();  // claims and wakes helpers of the current start until none is left
    static void wake(Helper* h);
    // Whether h takes part in start s; false when it was released from it or took part.
    static bool claim(Helper* h, uint64_t s);

    const Idle idle_;
    std::vector<std::unique_ptr<Helper>> helpers_;
    bool cannotGrow_ = false;  // a helper thread could not be started
    uint64_t starts_ = 0;
    const std::function<void()>* job_ = nullptr;
    const std::function<void(int)>* indexedJob_ = nullptr;
    int count_ = 0;
    std::atomic<bool> stop_{false};
    // The first exception of the current start's jobs; failed_ says it is set. Written by the
    // helper that sets failed_, before it leaves the job; read by the caller after wait.
    std::atomic<bool> failed_{false};
    std::exception_ptr error_;
    alignas(64) std::atomic<int> nextToWake_{0};
    alignas(64) std::atomic<int> running_{0};  // helpers of the current start still in the job
};

}  // namespace pool

namespace raytrac0 {
using pool::HelperPool;
}
