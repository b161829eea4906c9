// A small crew of helper threads for the fixed-point renderer's fast engine. A frame takes
// tens of microseconds, so waking a sleeping thread per step would cost more than it gains:
// helpers spin while work keeps coming and go to sleep only after a quiet spell.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace raytrac1 {

class Crew {
  public:
    // job(context, part) for one part of a step.
    using Job = void (*)(void* context, int part);
    static constexpr int MAX_PINNED = 16;

    Crew() = default;
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    ~Crew();

    // Runs job(context, p) for every p in 0..parts-1 on the calling thread and up to
    // threads - 1 helpers, each part once, and returns when all have finished; whatever a
    // part wrote is then visible to the caller. One caller at a time. `pinned`: part p
    // belongs to helper p - 1 (part 0 to the caller), so that a part's data stays on one
    // core from step to step; the caller takes over the parts of helpers that are late
    // (parts must not exceed threads, nor MAX_PINNED).
    void run(int threads, int parts, Job job, void* context, bool pinned = false);

  private:
    void serve(int index);  // helper `index` (from 0) of the crew
    // Claims and runs parts of the step numbered `step`; false when none was left.
    bool work(uint32_t step);
    // Runs pinned part p of step `step` unless another thread has claimed it.
    void runPinned(uint64_t step, int part);

    // The step number (high 32 bits), whether it is pinned (bit 31), its part count (bits
    // 16..30) and the next unclaimed part (low 16), claimed by compare-and-swap so that no
    // part of one step is claimed under another.
    std::atomic<uint64_t> ticket_{0};
    std::atomic<Job> job_{nullptr};
    std::atomic<void*> context_{nullptr};
    std::atomic<int> done_{0};
    std::atomic<uint64_t> claimed_[MAX_PINNED] = {};  // per pinned part: the last step that ran it
    std::atomic<int> wanted_{0};    // helpers that may take part in the current step
    std::atomic<int> sleepers_{0};  // helpers waiting on wake_
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::thread> threads_;
};

}  // namespace raytrac1
