// The hall's fast engine when helper threads cannot be started: the rows go to the threads
// there are, down to the calling thread alone, with the same picture. (Each test runs in a
// process of its own, so the engine's pool starts empty here.) And rows that run out of
// memory on the way.
#include <gtest/gtest.h>

#include <new>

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

// A row that runs out of memory on a helper is rendered again by the calling thread, or
// the frame throws bad_alloc; on the calling thread the frame throws once the helpers are
// done. Either way the next frame is whole.
TEST(FastEngineThreads, ARowOutOfMemoryFailsTheFrameCleanly) {
    const hall::Picture faithful = hall::render(320, 200);
    for (auto threads :
         {raytrac0::RowsOutOfMemory::onHelpers, raytrac0::RowsOutOfMemory::onEither}) {
        SCOPED_TRACE(int(threads));
        raytrac0::forceRowsOutOfMemory(threads);
        bool threw = false;
        try {
            const hall::Picture fast = hall::render(320, 200, 7);
            EXPECT_EQ(fast.pixels, faithful.pixels);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        raytrac0::forceRowsOutOfMemory(raytrac0::RowsOutOfMemory::none);
        if (threads == raytrac0::RowsOutOfMemory::onEither) {
            EXPECT_TRUE(threw);
        }
        EXPECT_EQ(hall::render(320, 200, 7).pixels, faithful.pixels);
    }
}

}  // namespace
