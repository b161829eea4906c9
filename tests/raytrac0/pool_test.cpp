// The helper pool: every start runs the job on exactly the helpers it asks for, and wait()
// returns only once they all have, as the pool grows and as fewer helpers are wanted.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include "raytrace/pool/helper_pool.h"

TEST(HelperPool, EachStartRunsTheJobOnceOnEveryWantedHelper) {
    raytrac0::HelperPool pool;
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
        pool.start(count, &job);
        pool.wait();
        EXPECT_EQ(runs.load(), count);
        for (int k = 0; k < count; ++k) EXPECT_EQ(written[size_t(k)], k + 1);
    }
}
