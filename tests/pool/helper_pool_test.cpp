// The helper pool, with either way of idling: every start runs the job once on each helper
// it reports, with the helper's number where the job takes one; what the helpers wrote is
// visible after wait(); helpers that cannot be started leave the pool working with fewer; and
// an exception of a helper's job comes out of the caller's wait.
// And the count of processors the process may use.
#include "raytrace/pool/helper_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <functional>
#include <new>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#endif

namespace {

using pool::HelperPool;

struct Tally {
    std::atomic<int> runs[16] = {};
    int written[16] = {};  // plain writes, read after wait()
};

// Each count in turn on one pool, with the numbered job: returns the counts started.
std::vector<int> runNumbered(HelperPool* pool, const std::vector<int>& counts) {
    std::vector<int> started;
    for (int count : counts) {
        Tally t;
        const std::function<void(int)> job = [&t](int h) {
            t.runs[h].fetch_add(1, std::memory_order_relaxed);
            t.written[h] = h + 1;
        };
        const int n = pool->start(count, &job);
        pool->wait();
        started.push_back(n);
        for (int h = 0; h < 16; ++h) {
            EXPECT_EQ(t.runs[h].load(), h < n ? 1 : 0) << "count " << count << " helper " << h;
            EXPECT_EQ(t.written[h], h < n ? h + 1 : 0);
        }
    }
    return started;
}

TEST(HelperPool, EachStartRunsTheJobOnceOnEveryWantedHelper) {
    // As the pool grows and as fewer helpers are wanted, with either way of idling.
    for (HelperPool::Idle idle : {HelperPool::Idle::sleep, HelperPool::Idle::spinThenSleep}) {
        HelperPool pool(idle);
        std::atomic<int> runs{0};
        std::vector<int> written(16, 0);  // plain writes, read after wait()
        const std::function<void()> job = [&] {
            const int k = runs.fetch_add(1);
            written[size_t(k)] = k + 1;
        };
        for (int count : {3, 1, 0, 7, 2, 16, 16, 5}) {
            SCOPED_TRACE(count);
            runs = 0;
            written.assign(written.size(), 0);
            EXPECT_EQ(pool.start(count, &job), count);
            pool.wait();
            EXPECT_EQ(runs.load(), count);
            for (int k = 0; k < count; ++k) EXPECT_EQ(written[size_t(k)], k + 1);
        }
    }
}

TEST(HelperPool, NumberedJobOnceOnEveryHelperWithEitherIdling) {
    const std::vector<int> counts = {3, 1, 0, 7, 2, 16, 16, 5, -1};
    for (HelperPool::Idle idle : {HelperPool::Idle::sleep, HelperPool::Idle::spinThenSleep}) {
        HelperPool pool(idle);
        for (int repeat = 0; repeat < 5; ++repeat) {
            EXPECT_EQ(runNumbered(&pool, counts), (std::vector<int>{3, 1, 0, 7, 2, 16, 16, 5, 0}));
        }
    }
}

TEST(HelperPool, FinishReleasesTheHelpersThatHaveNotBegun) {
    // Each start's job tallies its own runs: a helper released by finish() that wakes late
    // must run neither that job nor, uninvited, the next one.
    for (HelperPool::Idle idle : {HelperPool::Idle::sleep, HelperPool::Idle::spinThenSleep}) {
        HelperPool pool(idle);
        for (int repeat = 0; repeat < 200; ++repeat) {
            Tally first, second;
            const std::function<void(int)> one = [&first](int h) { first.runs[h].fetch_add(1); };
            const std::function<void(int)> two = [&second](int h) { second.runs[h].fetch_add(1); };
            const int n = pool.start(8, &one);
            pool.finish();
            int before[16];
            for (int h = 0; h < 16; ++h) {
                before[h] = first.runs[h].load();
                ASSERT_LE(before[h], h < n ? 1 : 0) << h;
            }
            const int m = pool.start(3, &two);
            pool.wait();
            for (int h = 0; h < 16; ++h) {
                ASSERT_EQ(first.runs[h].load(), before[h]) << h;
                ASSERT_EQ(second.runs[h].load(), h < m ? 1 : 0) << h;
            }
        }
    }
}

TEST(HelperPool, GoesOnWithTheHelpersItCouldStart) {
    struct Case {
        int failFrom;
        std::vector<int> counts, started;
    };
    const Case cases[] = {
        {0, {4, 1}, {0, 0}},              // the caller alone
        {2, {1, 5, 3, 2}, {1, 2, 2, 2}},  // two helpers, then no more tries
        {-1, {6}, {6}},
    };
    for (const Case& c : cases) {
        HelperPool::forceThreadFailuresFrom(c.failFrom);
        {
            HelperPool pool(HelperPool::Idle::spinThenSleep);
            EXPECT_EQ(runNumbered(&pool, c.counts), c.started) << "failing from " << c.failFrom;
            // The plain job too.
            std::atomic<int> runs{0};
            const std::function<void()> job = [&runs] { runs.fetch_add(1); };
            const int n = pool.start(16, &job);
            pool.wait();
            EXPECT_EQ(runs.load(), n);
        }  // and the pool ends cleanly
    }
    HelperPool::forceThreadFailuresFrom(-1);
}

TEST(HelperPool, CarriesAJobsExceptionToTheCaller) {
    // Helpers whose part throws (out of memory, as on a helper that cannot allocate): the
    // others still run theirs, the exception comes out of wait() or finish(), and the next
    // start runs clean.
    struct Case {
        uint32_t throwing;  // bit h: helper h throws
        bool byFinish;
    };
    const Case cases[] = {{0b0001, false}, {0b1010, true}, {0b1111, false}, {0b1111, true}};
    for (HelperPool::Idle idle : {HelperPool::Idle::sleep, HelperPool::Idle::spinThenSleep}) {
        HelperPool pool(idle);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "throwing " << c.throwing << " finish " << c.byFinish);
            Tally t;
            std::atomic<int> thrown{0};
            const std::function<void(int)> job = [&](int h) {
                t.runs[h].fetch_add(1);
                if (c.throwing >> h & 1) {
                    thrown.fetch_add(1);
                    throw std::bad_alloc();
                }
            };
            ASSERT_EQ(pool.start(4, &job), 4);
            // The throwing helpers have begun, so that finish() waits for them too.
            while (thrown.load() != std::popcount(c.throwing)) std::this_thread::yield();
            EXPECT_THROW(c.byFinish ? pool.finish() : pool.wait(), std::bad_alloc);
            if (!c.byFinish) {
                for (int h = 0; h < 4; ++h) EXPECT_EQ(t.runs[h].load(), 1) << h;
            }
            EXPECT_EQ(runNumbered(&pool, {4}), std::vector<int>{4});
        }
        // An exception left by a caller that leaves with its own is dropped.
        const std::function<void()> throws = [] { throw std::bad_alloc(); };
        pool.start(2, &throws);
        pool.waitQuietly();
        EXPECT_EQ(runNumbered(&pool, {3}), std::vector<int>{3});
    }
}

#if defined(__linux__)
// The scheduler's state letter of a thread of this process ('S': asleep), or 0 if it is gone.
char threadState(long tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');  // the state follows the command's name
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

TEST(HelperPool, SpinningHelpersFallAsleepOnceTheJobsStop) {
    // What keeps a pool at rest from costing processor time: its spin is bounded.
    HelperPool pool(HelperPool::Idle::spinThenSleep);
    std::vector<long> tids(4, 0);
    const std::function<void(int)> job = [&tids](int h) { tids[size_t(h)] = syscall(SYS_gettid); };
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(pool.start(4, &job), 4);
        pool.wait();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string states;
    for (;;) {
        states.clear();
        for (long tid : tids) states += threadState(tid);
        if (states == "SSSS" || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(states, "SSSS");
}

TEST(UsableCores, CountsTheProcessorsTheAffinityMaskAllows) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(pool::usableCores(), CPU_COUNT(&before));
    int first = 0;
    while (!CPU_ISSET(first, &before)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(pool::usableCores(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}
#endif

}  // namespace
