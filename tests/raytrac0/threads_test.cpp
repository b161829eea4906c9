// The hall's fast engine when helper threads cannot be started: the rows go to the threads
// there are, down to the calling thread alone, with the same picture. (Each test runs in a
// process of its own, so the engine's pool starts empty here.)
#include <gtest/gtest.h>

#include "raytrace/pool/helper_pool.h"
#include "tests/raytrac0/hall_fixture.h"

namespace {

void expectSamePicturesWithThreadsFailingFrom(int n) {
    pool::HelperPool::forceThreadFailuresFrom(n);
    for (auto [width, height] : {std::pair{320, 200}, std::pair{97, 89}}) {
        const hall::Picture faithful = hall::render(width, height);
        const hall::Picture fast = hall::render(width, height, 7);
        EXPECT_EQ(fast.pixels, faithful.pixels) << width << "x" << height;
    }
    pool::HelperPool::forceThreadFailuresFrom(-1);
}

TEST(FastEngineThreads, RowsOnTheThreadsThatCouldBeStarted) {
    expectSamePicturesWithThreadsFailingFrom(2);
}
TEST(FastEngineThreads, RowsOnTheCallingThreadWhenNoHelperCanStart) {
    expectSamePicturesWithThreadsFailingFrom(0);
}

}  // namespace
