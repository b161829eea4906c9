/*
 * Each helper thread sleeps on its own wake counter, and start() publishes the job and count
 * before raising the first one, so the release increment and the helper's acquire load hand both
 * over. As helpers finish they count running_ down to zero, which is what wait() sleeps on.
 * Threads are created on demand and live until the destructor joins them.
 */
#include "raytrace/raytrac0_pool.h"

namespace raytrac0 {

HelperPool::~HelperPool() {
    stop_.store(true, std::memory_order_relaxed);
    // Raises every counter directly: wake() would skip helpers beyond the last start's count_ and
    // leave their joins hanging.
    for (auto& h : helpers_) {
        h->wakes.fetch_add(1, std::memory_order_release);
        h->wakes.notify_one();
    }
    for (auto& h : helpers_) h->thread.join();
}

void HelperPool::start(int count, const std::function<void()>* job) {
    while (int(helpers_.size()) < count) {
        helpers_.push_back(std::make_unique<Helper>());
        Helper* h = helpers_.back().get();
        const int index = int(helpers_.size()) - 1;
        h->thread = std::thread([this, h, index] { serve(h, index); });
    }
    job_ = job;
    count_ = count;
    running_.store(count, std::memory_order_relaxed);
    wake(0);
}

void HelperPool::wait() {
    for (int n; (n = running_.load(std::memory_order_acquire)) != 0;) {
        running_.wait(n, std::memory_order_acquire);
    }
    job_ = nullptr;
}

void HelperPool::wake(int index) {
    if (index >= count_) return;
    Helper& h = *helpers_[size_t(index)];
    h.wakes.fetch_add(1, std::memory_order_release);
    h.wakes.notify_one();
}

void HelperPool::serve(Helper* self, int index) {
    uint32_t seen = 0;
    for (;;) {
        self->wakes.wait(seen, std::memory_order_acquire);
        seen = self->wakes.load(std::memory_order_acquire);
        if (stop_.load(std::memory_order_relaxed)) return;
        wake(2 * index + 1);
        wake(2 * index + 2);
        (*job_)();
        if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) running_.notify_one();
    }
}

}  // namespace raytrac0
