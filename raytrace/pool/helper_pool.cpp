#include "raytrace/pool/helper_pool.h"

namespace raytrac0 {

HelperPool::~HelperPool() {
    stop_ = true;
    for (auto& h : helpers_) wake(h.get());
    for (auto& h : helpers_) h->thread.join();
}

void HelperPool::start(int count, const std::function<void()>* job) {
    while (int(helpers_.size()) < count) {
        helpers_.push_back(std::make_unique<Helper>());
        Helper* h = helpers_.back().get();
        h->thread = std::thread([this, h] { serve(h); });
    }
    job_ = job;
    count_ = count;
    running_.store(count, std::memory_order_relaxed);
    nextToWake_.store(0, std::memory_order_relaxed);
    wakeTheRest();
}

void HelperPool::wait() {
    for (int n; (n = running_.load(std::memory_order_acquire)) != 0;) {
        running_.wait(n, std::memory_order_acquire);
    }
    job_ = nullptr;
}

void HelperPool::wakeTheRest() {
    for (int i; (i = nextToWake_.fetch_add(1, std::memory_order_relaxed)) < count_;) {
        wake(helpers_[size_t(i)].get());
    }
}

void HelperPool::wake(Helper* h) {
    h->wakes.fetch_add(1, std::memory_order_release);
    h->wakes.notify_one();
}

void HelperPool::serve(Helper* self) {
    uint32_t seen = 0;
    for (;;) {
        self->wakes.wait(seen, std::memory_order_acquire);
        seen = self->wakes.load(std::memory_order_acquire);
        if (stop_) return;
        wakeTheRest();
        (*job_)();
        if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) running_.notify_one();
    }
}

}  // namespace raytrac0
