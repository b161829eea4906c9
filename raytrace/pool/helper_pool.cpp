#include "raytrace/pool/helper_pool.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sched.h>
#endif

namespace pool {
namespace {

// How long an idle helper of the spinning kind, or a caller waiting for its helpers, spins
// before it sleeps: longer than the gaps between the steps of a frame and between the frames
// of a benchmark or of the demo's main loop.
constexpr auto spinTime = std::chrono::milliseconds(2);

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// The helper from which starting a pool's threads fails (tests; negative: none).
std::atomic<int> failThreadsFrom{-1};

// Spins until ready() holds or spinTime has passed; whether it holds.
template <class Ready>
bool spinUntil(const Ready& ready) {
    const auto until = std::chrono::steady_clock::now() + spinTime;
    for (;;) {
        for (int i = 0; i < 256; ++i) {
            if (ready()) return true;
            relax();
        }
        if (std::chrono::steady_clock::now() >= until) return ready();
    }
}

}  // namespace

int usableCores() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return CPU_COUNT(&allowed);
    }
#endif
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

void HelperPool::forceThreadFailuresFrom(int n) {
    failThreadsFrom.store(n);
}

HelperPool::~HelperPool() {
    stop_.store(true, std::memory_order_relaxed);
    for (auto& h : helpers_) wake(h.get());
    for (auto& h : helpers_) h->thread.join();
}

bool HelperPool::addHelper() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // A WebAssembly build without threads, where starting one would abort the program.
    return false;
#endif
    try {
        // Everything the helper needs is allocated before its thread starts: a running thread
        // must not be dropped (std::thread's destructor would end the process).
        helpers_.reserve(helpers_.size() + 1);
        auto h = std::make_unique<Helper>();
        h->index = int(helpers_.size());
        const int failFrom = failThreadsFrom.load();
        if (failFrom >= 0 && h->index >= failFrom) {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        Helper* self = h.get();
        h->thread = std::thread([this, self] { serve(self); });
        helpers_.push_back(std::move(h));  // cannot throw: the room is reserved
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int HelperPool::begin(int count, const std::function<void()>* job,
                      const std::function<void(int)>* indexed) {
    while (int(helpers_.size()) < count && !cannotGrow_) cannotGrow_ = !addHelper();
    count = std::max(0, std::min(count, int(helpers_.size())));
    job_ = job;
    indexedJob_ = indexed;
    count_ = count;
    running_.store(count, std::memory_order_relaxed);
    // No one to wake while the invitations go out: a helper with a wake-up left from a start
    // it was released from may join as soon as it sees its own, and must not wake a helper
    // that cannot see its invitation yet (that helper would go back to idling for good).
    nextToWake_.store(count, std::memory_order_relaxed);
    ++starts_;
    for (int i = 0; i < count; ++i) {
        helpers_[size_t(i)]->invited.store(starts_, std::memory_order_release);
    }
    nextToWake_.store(0, std::memory_order_release);
    wakeTheRest();
    return count;
}

int HelperPool::start(int count, const std::function<void()>* job) {
    return begin(count, job, nullptr);
}

int HelperPool::start(int count, const std::function<void(int)>* job) {
    return begin(count, nullptr, job);
}

bool HelperPool::claim(Helper* h, uint64_t s) {
    uint64_t last = h->claimed.load(std::memory_order_acquire);
    return last < s && h->claimed.compare_exchange_strong(last, s, std::memory_order_acq_rel);
}

void HelperPool::finish() {
    for (int i = 0; i < count_; ++i) {
        if (claim(helpers_[size_t(i)].get(), starts_))
            running_.fetch_sub(1, std::memory_order_relaxed);
    }
    wait();
}

void HelperPool::waitForHelpers() noexcept {
    if (idle_ == Idle::spinThenSleep) {
        spinUntil([this] { return running_.load(std::memory_order_acquire) == 0; });
    }
    for (int n; (n = running_.load(std::memory_order_acquire)) != 0;) {
        running_.wait(n, std::memory_order_acquire);
    }
    job_ = nullptr;
    indexedJob_ = nullptr;
}

void HelperPool::wait() {
    waitForHelpers();
    if (!failed_.load(std::memory_order_relaxed)) return;
    std::exception_ptr error = std::move(error_);
    error_ = nullptr;
    failed_.store(false, std::memory_order_relaxed);
    std::rethrow_exception(error);
}

void HelperPool::waitQuietly() noexcept {
    waitForHelpers();
    error_ = nullptr;
    failed_.store(false, std::memory_order_relaxed);
}

void HelperPool::wakeTheRest() {
    for (int i; (i = nextToWake_.fetch_add(1, std::memory_order_acq_rel)) < count_;) {
        wake(helpers_[size_t(i)].get());
    }
}

void HelperPool::wake(Helper* h) {
    h->wakes.fetch_add(1, std::memory_order_release);
    h->wakes.notify_one();
}

void HelperPool::idle(Helper* self, uint32_t seen) const {
    if (idle_ == Idle::spinThenSleep) {
        spinUntil([self, seen] { return self->wakes.load(std::memory_order_acquire) != seen; });
    }
    self->wakes.wait(seen, std::memory_order_acquire);
}

void HelperPool::runJob(Helper* self) noexcept {
    try {
        if (job_ != nullptr) {
            (*job_)();
        } else {
            (*indexedJob_)(self->index);
        }
    } catch (...) {
        // Taking the in-flight exception allocates nothing; the caller sees error_ once this
        // helper has left the job (running_ is released after it).
        if (!failed_.exchange(true, std::memory_order_relaxed)) error_ = std::current_exception();
    }
}

void HelperPool::serve(Helper* self) {
    uint32_t seen = 0;
    for (;;) {
        idle(self, seen);
        seen = self->wakes.load(std::memory_order_acquire);
        if (stop_.load(std::memory_order_relaxed)) return;
        // A wake-up of a start it was released from, or an extra one: back to idling.
        if (!claim(self, self->invited.load(std::memory_order_acquire))) continue;
        wakeTheRest();
        runJob(self);
        if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) running_.notify_one();
    }
}

}  // namespace pool
