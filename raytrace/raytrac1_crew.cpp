#include "raytrace/raytrac1_crew.h"

#include <algorithm>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace raytrac1 {
namespace {

// How long an idle helper spins before it sleeps: longer than the gaps between the steps of
// a frame and between the frames of a benchmark or of the demo's main loop.
constexpr auto SPIN_TIME = std::chrono::milliseconds(2);

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

constexpr uint64_t stepOf(uint64_t ticket) {
    return ticket >> 32;
}
constexpr bool pinnedOf(uint64_t ticket) {
    return (ticket >> 31 & 1) != 0;
}
constexpr int partsOf(uint64_t ticket) {
    return static_cast<int>(ticket >> 16 & 0x7FFF);
}
constexpr int nextOf(uint64_t ticket) {
    return static_cast<int>(ticket & 0xFFFF);
}

}  // namespace

Crew::~Crew() {
    stop_.store(true);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wake_.notify_all();
    }
    for (std::thread& t : threads_) t.join();
}

bool Crew::work(uint32_t step) {
    bool any = false;
    uint64_t ticket = ticket_.load(std::memory_order_acquire);
    while (stepOf(ticket) == step && !pinnedOf(ticket) && nextOf(ticket) < partsOf(ticket)) {
        if (!ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel)) {
            continue;  // another thread took that part; `ticket` now holds the new value
        }
        // The step cannot end before this part is done, so job_ and context_ are its own.
        job_.load(std::memory_order_acquire)(context_.load(std::memory_order_acquire),
                                             nextOf(ticket));
        done_.fetch_add(1, std::memory_order_release);
        any = true;
        ticket = ticket_.load(std::memory_order_acquire);
    }
    return any;
}

void Crew::runPinned(uint64_t step, int part) {
    uint64_t last = claimed_[part].load(std::memory_order_acquire);
    // Steps only grow, so a part claimed for this step (or, for a late helper, a later one)
    // is not run again.
    while (last < step) {
        if (claimed_[part].compare_exchange_weak(last, step, std::memory_order_acq_rel)) {
            job_.load(std::memory_order_acquire)(context_.load(std::memory_order_acquire), part);
            done_.fetch_add(1, std::memory_order_release);
            return;
        }
    }
}

void Crew::serve(int index) {
    uint64_t seen = 0;
    auto idleSince = std::chrono::steady_clock::now();
    for (int spins = 0; !stop_.load(std::memory_order_relaxed);) {
        const uint64_t ticket = ticket_.load(std::memory_order_acquire);
        const uint64_t step = stepOf(ticket);
        if (step != seen) {
            seen = step;
            if (pinnedOf(ticket)) {
                if (index + 1 < partsOf(ticket)) runPinned(step, index + 1);
            } else if (index < wanted_.load(std::memory_order_relaxed)) {
                work(static_cast<uint32_t>(step));
            }
            idleSince = std::chrono::steady_clock::now();
            continue;
        }
        relax();
        if (++spins % 256 != 0 || std::chrono::steady_clock::now() - idleSince < SPIN_TIME) {
            continue;
        }
        // A quiet spell: sleep until the next step. The count of sleepers goes up before
        // the step is looked at again, and run() publishes a step before it reads the count,
        // so one of the two sees the other.
        std::unique_lock<std::mutex> lock(mutex_);
        sleepers_.fetch_add(1);
        wake_.wait(lock, [&] { return stop_.load() || stepOf(ticket_.load()) != seen; });
        sleepers_.fetch_sub(1);
        idleSince = std::chrono::steady_clock::now();
    }
}

void Crew::run(int threads, int parts, Job job, void* context, bool pinned) {
    if (threads <= 1 || parts <= 1) {
        for (int p = 0; p < parts; ++p) job(context, p);
        return;
    }
    const int helpers = threads - 1;
    while (static_cast<int>(threads_.size()) < helpers) {
        const int index = static_cast<int>(threads_.size());
        threads_.emplace_back([this, index] { serve(index); });
    }
    // A step's part count lives in 15 bits; a pinned step has a helper for every part.
    parts = std::min(parts, pinned ? std::min(threads, MAX_PINNED) : 0x7FFF);
    job_.store(job, std::memory_order_relaxed);
    context_.store(context, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    wanted_.store(helpers, std::memory_order_relaxed);
    const uint64_t step = stepOf(ticket_.load(std::memory_order_relaxed)) + 1;
    ticket_.store(step << 32 | static_cast<uint64_t>(pinned) << 31 |
                  static_cast<uint64_t>(parts) << 16);
    if (sleepers_.load() > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        wake_.notify_all();
    }
    if (pinned) {
        // Its own part, then any a helper has not started yet.
        for (int p = 0; p < parts; ++p) runPinned(step, p);
    } else {
        work(static_cast<uint32_t>(step));
    }
    for (int spins = 0; done_.load(std::memory_order_acquire) < parts; ++spins) {
        if (spins < 4096) {
            relax();
        } else {
            std::this_thread::yield();  // a helper holding a part was put off the core
        }
    }
}

}  // namespace raytrac1
