#include "gfx/mathutil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(Isqrt, TableOfValues) {
    struct Case {
        int32_t x;
        int32_t root;
    };
    const Case cases[] = {
        {0, 0},
        {-5, 0},
        {INT32_MIN, 0},
        {1, 1},
        {3, 1},
        {4, 2},
        {15, 3},
        {16, 4},
        {1073741823, 32767},
        {1073741824, 32768},
        {2147395599, 46339},
        {2147395600, 46340},
        {2147483647, 46340},
    };
    for (const Case& c : cases) EXPECT_EQ(isqrt(c.x), c.root) << "x = " << c.x;
}

TEST(Isqrt, IsFloorOfSquareRootAroundEverySquare) {
    // r*r - 1, r*r and r*r + 1 for every root that keeps r*r within 32 bits.
    for (int64_t r = 1; r <= 46340; ++r) {
        const int64_t sq = r * r;
        ASSERT_EQ(isqrt(static_cast<int32_t>(sq)), r);
        ASSERT_EQ(isqrt(static_cast<int32_t>(sq - 1)), r - 1);
        if (sq + 1 <= INT32_MAX) {
            ASSERT_EQ(isqrt(static_cast<int32_t>(sq + 1)), r);
        }
    }
}

TEST(RuntimeRand, FollowsTheRuntimeGenerator) {
    // Independent model: state' = state * 6364136223846793005 + 1, bits 32..62 out.
    resetRuntimeRand();
    uint64_t state = 1;
    for (int i = 0; i < 1000; ++i) {
        state = state * 6364136223846793005u + 1u;
        ASSERT_EQ(runtimeRand(), static_cast<int32_t>((state >> 32) & 0x7FFFFFFF)) << i;
    }
}

TEST(RuntimeRand, FirstDrawsAndReset) {
    resetRuntimeRand();
    // State after one step is 6364136223846793006: bits 32..62 are 1481765933.
    EXPECT_EQ(runtimeRand(), 1481765933);
    const int32_t second = runtimeRand();
    resetRuntimeRand();
    EXPECT_EQ(runtimeRand(), 1481765933);
    EXPECT_EQ(runtimeRand(), second);
}

TEST(GetRand, EqualOrReversedBoundsDrawNothing) {
    resetRuntimeRand();
    EXPECT_EQ(getRand(5, 5), 5);
    EXPECT_EQ(getRand(6, 5), 0);
    EXPECT_EQ(getRand(INT32_MAX, INT32_MIN), 0);
    // The generator has not moved: the next draw is the very first one.
    EXPECT_EQ(runtimeRand(), 1481765933);
}

TEST(GetRand, OneDrawPerCallAsLowPlusRemainder) {
    // The last three ranges are wider than 2^31 - 1 values (high - low overflows 32 bits):
    // the range is taken at 64 bits, so the value still lies in low .. high - 1.
    struct Case {
        int32_t low;
        int32_t high;
    };
    const Case cases[] = {{0, 32767},      {-10, 10},      {100, 101},
                          {-5, 0},         {0, INT32_MAX}, {INT32_MIN, INT32_MAX},
                          {-2, INT32_MAX}, {INT32_MIN, 1}};
    for (const Case& c : cases) {
        resetRuntimeRand();
        std::vector<int32_t> draws;
        for (int i = 0; i < 200; ++i) draws.push_back(getRand(c.low, c.high));
        resetRuntimeRand();
        for (int32_t d : draws) {
            const int64_t r = runtimeRand();
            EXPECT_EQ(d, c.low + r % (int64_t{c.high} - c.low)) << c.low << ".." << c.high;
            EXPECT_GE(d, c.low);
            EXPECT_LT(d, c.high);
        }
    }
}

TEST(GetRand, ZeroTo32767NeverGives32767) {
    for (int i = 0; i < 100000; ++i) {
        const int32_t v = getRand(0, 32767);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32766);
    }
}
