// The fast engine against the faithful one: the same bytes and the same ray count.
#include <climits>

#include "fixture.h"

namespace raytrac1_test {
namespace {

TEST(Engines, FastEqualsFaithful) {
    const int32_t times[] = {0,
                             1,
                             999,
                             1000,
                             1624,
                             12345,
                             65536,
                             987654,
                             -1,
                             -1000,
                             -1624,
                             -123456789,
                             INT32_MAX,
                             INT32_MIN,
                             INT32_MAX - 3071,
                             0x20000000,
                             0x3FFFFFFF,
                             1 << 30,
                             -(1 << 29) - 7};
    for (int32_t time : times) {
        for (int32_t level : {1, 2, 4}) {
            const Frame faithful = render(time, level, Engine::faithful);
            const Frame fast = render(time, level, Engine::fast);
            ASSERT_EQ(fast.pixels(), faithful.pixels()) << time << " level " << level;
            ASSERT_EQ(fast.rays, faithful.rays) << time << " level " << level;
            for (int i = PIXELS; i < PIXELS + GUARD; ++i) ASSERT_EQ(fast.bytes[i], GUARD_BYTE);
        }
    }
}

TEST(Engines, FastAfterFaithfulAndBackAgain) {
    // Each engine's frame is the same whatever the other one rendered before.
    const Frame faithful = render(1624, 4, Engine::faithful);
    render(0, 4, Engine::fast);
    EXPECT_EQ(render(1624, 4, Engine::faithful).pixels(), faithful.pixels());
    render(0, 4, Engine::faithful);
    EXPECT_EQ(render(1624, 4, Engine::fast).pixels(), faithful.pixels());
}

TEST(Engines, ProgramEntryUsesTheFastEngineWithTheSamePicture) {
    const Frame faithful = render(1000, 4, Engine::faithful);
    Frame frame;
    Screen screen{PIXEL_COLUMNS, PIXEL_ROWS, 8, frame.bytes.data()};
    const uint64_t before = tracedRays;
    raytraceRun1(&screen, 1000, 4);
    EXPECT_EQ(tracedRays - before, faithful.rays);
    EXPECT_EQ(frame.pixels(), faithful.pixels());
}

}  // namespace
}  // namespace raytrac1_test
