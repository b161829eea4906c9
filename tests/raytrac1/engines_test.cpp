// The fast engine against the faithful one: the same bytes and the same ray count.
#include <climits>

#include "fixture.h"
#include "gfx/mathutil.h"
#include "raytrace/pool/helper_pool.h"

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
    // With the AVX2 kernels where the processor has them, and with the portable ones only.
    for (bool wide : {true, false}) {
        forcePortableKernels1(!wide);
        for (int32_t time : times) {
            for (int32_t level : {1, 2, 4}) {
                const Frame faithful = render(time, level, Engine::faithful);
                const Frame fast = render(time, level, Engine::fast);
                ASSERT_EQ(fast.pixels(), faithful.pixels())
                    << time << " level " << level << " wide " << wide;
                ASSERT_EQ(fast.rays, faithful.rays) << time << " level " << level;
                for (int i = framePixels; i < framePixels + guardSize; ++i)
                    ASSERT_EQ(fast.bytes[i], guardByte);
            }
        }
    }
    forcePortableKernels1(false);
}

TEST(Engines, FastEqualsFaithfulOnSeveralThreads) {
    // The picture is split into bands of block rows, one a thread; each band count, and a
    // change of it from one frame to the next, gives the same bytes and ray count.
    const int32_t times[] = {0, 1000, 1624, -1624, 987654, INT32_MIN, 0x3FFFFFFF};
    for (bool wide : {true, false}) {
        forcePortableKernels1(!wide);
        for (int threads : {1, 2, 7, 16, 3}) {
            setFastThreads1(threads);
            for (int32_t time : times) {
                for (int32_t level : {4, 2, 1}) {
                    const Frame faithful = render(time, level, Engine::faithful);
                    const Frame fast = render(time, level, Engine::fast);
                    ASSERT_EQ(fast.pixels(), faithful.pixels())
                        << time << " level " << level << " threads " << threads << " wide " << wide;
                    ASSERT_EQ(fast.rays, faithful.rays)
                        << time << " level " << level << " threads " << threads;
                }
            }
        }
    }
    forcePortableKernels1(false);
    setFastThreads1(1);
}

// Helper threads that cannot be started leave the bands to the threads there are, down to
// the calling thread alone. (Each test runs in a process of its own, so the engine's pool
// starts empty here.)
void expectSamePicturesWithThreadsFailingFrom(int n) {
    pool::HelperPool::forceThreadFailuresFrom(n);
    setFastThreads1(7);
    for (int32_t time : {0, 1624, -987654}) {
        for (int32_t level : {4, 2, 1}) {
            const Frame faithful = render(time, level, Engine::faithful);
            const Frame fast = render(time, level, Engine::fast);
            ASSERT_EQ(fast.pixels(), faithful.pixels()) << time << " level " << level;
            ASSERT_EQ(fast.rays, faithful.rays) << time << " level " << level;
        }
    }
    setFastThreads1(1);
    pool::HelperPool::forceThreadFailuresFrom(-1);
}
TEST(Engines, FastOnTheThreadsThatCouldBeStarted) {
    expectSamePicturesWithThreadsFailingFrom(2);
}
TEST(Engines, FastOnTheCallingThreadWhenNoHelperCanStart) {
    expectSamePicturesWithThreadsFailingFrom(0);
}

TEST(Engines, FastFramesInARowAtOneLevel) {
    // Each fast frame starts from what the one before left at the same level: with the AVX2
    // kernels the samples whose points changed are put back, with the portable ones all
    // traced samples, and a change of kernels between two frames takes the other's list.
    for (bool wide : {true, false, true}) {
        forcePortableKernels1(!wide);
        for (int32_t level : {4, 2}) {
            for (int32_t time = 1500; time < 1800; time += 31) {
                const Frame fast = render(time, level, Engine::fast);
                const Frame faithful = render(time, level, Engine::faithful);
                ASSERT_EQ(fast.pixels(), faithful.pixels())
                    << time << " level " << level << " wide " << wide;
                ASSERT_EQ(fast.rays, faithful.rays) << time << " level " << level;
            }
        }
    }
    forcePortableKernels1(false);
}

TEST(Engines, FastFramesAsTheSpheresCrossTheHorizon) {
    // Frame after frame over more than a whole swing of every sphere: the 4 x 4 pass draws
    // the blocks no sphere comes near without deciding them, the horizon's among them, and
    // puts back what the blocks it decided in the frame before left there.
    for (bool wide : {true, false}) {
        forcePortableKernels1(!wide);
        for (int32_t time = -2000; time < 4000; time += 73) {
            const Frame fast = render(time, 4, Engine::fast);
            const Frame faithful = render(time, 4, Engine::faithful);
            ASSERT_EQ(fast.pixels(), faithful.pixels()) << time << " wide " << wide;
            ASSERT_EQ(fast.rays, faithful.rays) << time << " wide " << wide;
        }
    }
    forcePortableKernels1(false);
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

namespace raytrac1_test {
namespace {

// The scalar root and the eight-lane one (single precision, corrected by one either way).
TEST(FastEngine, SquareRootEqualsIsqrt) {
    auto lanes = [](int32_t v) {
        // v in every lane but one, which keeps a different value beside it.
        const int32_t in[8] = {v, v, v, 7, v, v, v, v};
        int32_t out[8];
        fastIsqrt8(in, out);
        EXPECT_EQ(out[3], 2);
        return out[6];
    };
    for (int32_t v : {INT32_MIN, -5, -1, 0, 1, 2, 3, 4, 15, 16, 1073741823, 1073741824, 2147395599,
                      2147395600, 2147483646, INT32_MAX}) {
        EXPECT_EQ(fastIsqrt(v), isqrt(v)) << v;
        EXPECT_EQ(lanes(v), isqrt(v)) << v;
    }
    // Either side of every square a 32-bit value can hold, where rounding would show.
    for (int64_t n = 1; n <= 46340; ++n) {
        for (int64_t v : {n * n - 1, n * n, n * n + 1}) {
            if (v > INT32_MAX) continue;
            ASSERT_EQ(fastIsqrt(static_cast<int32_t>(v)), n - (v < n * n)) << v;
            ASSERT_EQ(lanes(static_cast<int32_t>(v)), n - (v < n * n)) << v;
        }
    }
}

// The eight-lane reciprocal (single precision, corrected by one) for every twoA up to 2^18, far
// above any direction's, and a few up to 2^24.
TEST(FastEngine, ReciprocalEqualsIntegerQuotient) {
    auto check = [](const int32_t* twoA) {
        int32_t out[8];
        fastInvTwoA8(twoA, out);
        for (int l = 0; l < 8; ++l) ASSERT_EQ(out[l], 16777216 / twoA[l]) << twoA[l];
    };
    for (int32_t base = 1; base <= (1 << 18); base += 8) {
        const int32_t twoA[8] = {base,     base + 1, base + 2, base + 3,
                                 base + 4, base + 5, base + 6, base + 7};
        check(twoA);
    }
    const int32_t large[8] = {1 << 19, 999999, 1 << 22, 4194305, 8388607, 8388609, 16777215, 3};
    check(large);
}

// Every grid point whose discriminant is not negative lies in the columns the fast engine
// tests that sphere on.
TEST(FastEngine, CandidateColumnsHoldEveryPossibleHit) {
    initOnce();
    std::vector<uint8_t> pixels(framePixels);
    Screen screen{PIXEL_COLUMNS, PIXEL_ROWS, 8, pixels.data()};
    int tested = 0;
    for (int32_t time = -40000; time < 40000; time += 1999) {
        raytraceRun1Fast(&screen, time, 4);
        for (int k = 0; k < 3; ++k) {
            const Vec3fp c = sphere[k].position;
            for (int r = 0; r < GRID_ROWS; ++r) {
                int first, last;
                fastCandidateColumns(k, r, &first, &last);
                for (int col = 0; col < GRID_COLUMNS; ++col) {
                    const Vec3fp& d = *dirAt(r, col);
                    const int32_t b = 2 * (fpMul(-c.x, d.x) + fpMul(-c.y, d.y) + fpMul(-c.z, d.z));
                    const int32_t disc = fpMul(b, b) - fpMul(varsAt(r, col)->twoA, sphere[k].d);
                    if (disc < 0) continue;
                    ++tested;
                    ASSERT_TRUE(col >= first && col <= last)
                        << "time " << time << " sphere " << k << " grid " << r << "," << col;
                }
            }
        }
    }
    EXPECT_GT(tested, 100000);
}

}  // namespace
}  // namespace raytrac1_test
