/*
 * Fills byte textures with the cloud and grid generators and compares them with pinned pixels,
 * totals and value ranges. The helpers start from buffers of 0xEE, a value outside the expected
 * output, so a skipped pixel shows up as a failure. The cloud tests share state across the
 * process: a gradient table made by the first generation call, and the position of the runtime
 * random generator that feeds it. Pinned cloud pixels therefore need that generator at its start
 * when the table is made.
 */
#include "gfx/gfxtools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "gfx/gfxtools_internal.h"
#include "gfx/mathutil.h"

namespace {

// The size and bounds given here decide the output, not the copies inside p, which several tests
// leave at zero. w and h must not be negative: converted to size_t they would ask for an enormous
// vector, so the tests of empty sizes bring their own buffer.
std::vector<uint8_t> cloud(int32_t w, int32_t h, int32_t minValue, int32_t maxValue,
                           const ImggenParams& p) {
    std::vector<uint8_t> out(static_cast<std::size_t>(w) * h, 0xEE);
    genCloudTexture(w, h, minValue, maxValue, &p, out.data());
    return out;
}

// Shift 7 puts lattice corners 2^(12 - 7) = 32 pixels apart, so this tile spans four cells each
// way.
std::vector<uint8_t> sceneCloud() {
    const ImggenParams p = generateImageParamsCloud(128, 128, 0, 63, 1, 255, 127, 7, 3);
    return cloud(128, 128, 0, 63, p);
}

std::vector<uint8_t> grid(int32_t w, int32_t h) {
    std::vector<uint8_t> out(static_cast<std::size_t>(w) * h, 0xEE);
    genGridTexture(w, h, out.data());
    return out;
}

}  // namespace

// ---- cloud ----

TEST(Cloud, ParamsRecordTheArgumentsInOrder) {
    // Nine different values make a swapped pair of fields visible.
    const ImggenParams p = generateImageParamsCloud(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const int32_t fields[] = {p.width, p.height, p.minValue, p.maxValue, p.hx,
                              p.hy,    p.hz,     p.shift,    p.iters};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(fields[i], i + 1);
}

TEST(Cloud, FadeValues) {
    // The values fit 6t^5 - 15t^4 + 10t^3 with t = f / 4096, scaled by 4096 and rounded down: f =
    // 512 gives 65.75, hence 65, and f = 1024 gives exactly 424.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0},       {512, 65},    {1024, 424},
                                                 {2048, 2048}, {3072, 3672}, {4095, 4095}};
    for (const auto& [f, v] : cases) EXPECT_EQ(cloudFade(f), v) << "F(" << f << ")";
}

TEST(Cloud, FirstCallBuildsTheTableEvenWhenEmpty) {
    if (cloudGradientsReady()) GTEST_SKIP() << "needs a fresh process (ctest runs one per test)";
    // The pinned entries below depend on the table's draws starting at the head of the sequence.
    resetRuntimeRand();
    // With no pixels and no octaves requested, the table cannot be a by-product of computing a
    // pixel.
    const ImggenParams p = generateImageParamsCloud(0, 0, 0, 63, 1, 255, 127, 7, 0);
    uint8_t sentinel = 0xEE;
    genCloudTexture(0, 0, 0, 63, &p, &sentinel);
    EXPECT_EQ(sentinel, 0xEE);
    ASSERT_TRUE(cloudGradientsReady());

    const int32_t* t = cloudGradientTable();
    const int32_t head[] = {-1392, 975, 725, 598, 2043, 1723, -990, -622};
    const int32_t tail[] = {955, -1169, 1786, 2033};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t[i], head[i]) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t[252 + i], tail[i]) << 252 + i;
    EXPECT_TRUE(std::all_of(t, t + 256, [](int32_t v) { return v >= -2048 && v <= 2047; }));

    // Exactly 256 draws were made: the next is the 257th of the sequence.
    resetRuntimeRand();
    for (int i = 0; i < 256; ++i) runtimeRand();
    const int32_t expected = runtimeRand();
    resetRuntimeRand();
    for (int i = 0; i < 256; ++i) runtimeRand();
    EXPECT_EQ(runtimeRand(), expected);
}

TEST(Cloud, SceneTexture) {
    const std::vector<uint8_t> tex = sceneCloud();
    // The int start value makes accumulate add in int, not in bytes; even 16,384 pixels of 255
    // would fit. The pinned total is an average of about 24.7.
    EXPECT_EQ(std::accumulate(tex.begin(), tex.end(), 0), 405212);
    EXPECT_EQ(*std::min_element(tex.begin(), tex.end()), 0);
    EXPECT_EQ(*std::max_element(tex.begin(), tex.end()), 47);
    const uint8_t firstRow[] = {24, 23, 23, 22, 22, 21, 21, 21};
    const uint8_t lastRowEnd[] = {30, 29, 29, 28, 27, 26, 24, 23};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(tex[i], firstRow[i]) << "row 0 column " << i;
        // Checking the far end of the last row as well catches a wrong row stride, which the start
        // of row 0 cannot show.
        EXPECT_EQ(tex[127 * 128 + 120 + i], lastRowEnd[i]) << "row 127 column " << 120 + i;
    }
}

TEST(Cloud, LatticeCornersAreTwentyFour) {
    // Every pixel whose coordinates are multiples of 2^(12 - shift) has the raw value 24,
    // for shift <= 12 and shift + iters <= 32.
    struct Case {
        // cell is 2^(12 - shift): shift 7 gives 32, since 32 * 128 = 4096 is a whole lattice step.
        // Keeping shift + iters within 32 holds the last octave's shift at 31 or less; one more
        // would wrap to 0 and miss the corners.
        int32_t shift, iters, cell;
    };
    for (const Case c : {Case{7, 3, 32}, Case{10, 5, 4}, Case{12, 20, 1}, Case{4, 28, 256}}) {
        // Hash parameters unlike the scene's show that the corner value does not depend on which
        // gradients are picked. The wide bounds below leave 24 unclipped.
        const ImggenParams p = generateImageParamsCloud(0, 0, 0, 63, 17, -3, 99, c.shift, c.iters);
        const std::vector<uint8_t> tex = cloud(256, 64, -100, 100, p);
        for (int y = 0; y < 64; y += c.cell) {
            for (int x = 0; x < 256; x += c.cell) {
                ASSERT_EQ(tex[y * 256 + x], 24) << "shift " << c.shift << " at " << x << "," << y;
            }
        }
    }
}

TEST(Cloud, NoOctavesGiveTwentyFourWithinBounds) {
    struct Case {
        int32_t iters, minValue, maxValue;
        uint8_t value;
    };
    // A negative octave count acts like zero. The other rows move 24 up to a lower bound of 30,
    // down to an upper bound of 10, and through crossed bounds 40 and 10, where 10 wins.
    const Case cases[] = {
        {0, 0, 63, 24}, {-5, 0, 63, 24}, {0, 30, 63, 30}, {0, 0, 10, 10}, {0, 40, 10, 10}};
    for (const Case& c : cases) {
        // The bounds stored in p are both 0 here; if they were used, the pixels would come out as
        // 0 rather than the expected values.
        const ImggenParams p = generateImageParamsCloud(0, 0, 0, 0, 1, 255, 127, 7, c.iters);
        const std::vector<uint8_t> tex = cloud(9, 5, c.minValue, c.maxValue, p);
        EXPECT_TRUE(std::all_of(tex.begin(), tex.end(), [&](uint8_t v) { return v == c.value; }))
            << "iters " << c.iters << " bounds " << c.minValue << ".." << c.maxValue;
    }
}

TEST(Cloud, BoundsClampAndTheUpperBoundWins) {
    const ImggenParams p = generateImageParamsCloud(128, 128, 0, 63, 1, 255, 127, 7, 3);
    const std::vector<uint8_t> full = sceneCloud();
    const std::vector<uint8_t> narrow = cloud(128, 128, 20, 30, p);
    // Crossed bounds reveal the order of clamping: raising to 50 first and then cutting to 12
    // gives 12 everywhere, while the reverse order would give 50.
    const std::vector<uint8_t> crossed = cloud(128, 128, 50, 12, p);
    for (std::size_t i = 0; i < full.size(); ++i) {
        // Clamping the scene texture again equals clamping the raw values, because its own bounds
        // 0..63 enclose 20..30: a raw -3 becomes 0, then 20.
        ASSERT_EQ(narrow[i], std::clamp<uint8_t>(full[i], 20, 30));
        ASSERT_EQ(crossed[i], 12);
    }
}

TEST(Cloud, NeverAbove55WithBounds0To63) {
    const ImggenParams cases[] = {
        generateImageParamsCloud(0, 0, 0, 0, 1, 255, 127, 7, 3),
        generateImageParamsCloud(0, 0, 0, 0, 0, 0, 0, 5, 8),
        generateImageParamsCloud(0, 0, 0, 0, -7, 31, 1000, 9, 1),
        generateImageParamsCloud(0, 0, 0, 0, 3, 3, 3, 11, 12),
    };
    // 55 is the top of the raw range, so an upper bound of 63 does not alter a pixel. The cases
    // vary hashes, shift and octave count to show that the limit is independent of them.
    for (const ImggenParams& p : cases) {
        const std::vector<uint8_t> tex = cloud(64, 64, 0, 63, p);
        EXPECT_LE(*std::max_element(tex.begin(), tex.end()), 55) << "shift " << p.shift;
    }
}

TEST(Cloud, EmptySizesWriteNothing) {
    const ImggenParams p = generateImageParamsCloud(0, 0, 0, 63, 1, 255, 127, 7, 3);
    // The pair -1, -1 has a positive product, so a check on w * h alone would let it through; both
    // dimensions have to be tested.
    const std::pair<int32_t, int32_t> sizes[] = {{0, 5}, {5, 0}, {-3, 4}, {4, -3}, {-1, -1}};
    for (const auto& [w, h] : sizes) {
        std::vector<uint8_t> buf(64, 0xEE);
        genCloudTexture(w, h, 0, 63, &p, buf.data());
        EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t v) { return v == 0xEE; }))
            << w << "x" << h;
    }
}

TEST(Cloud, LaterCallsDrawNoRandomNumbers) {
    // Makes sure the table exists before it is copied; otherwise the call under test could be the
    // one that builds it and draws numbers.
    sceneCloud();
    // A copy is needed because the pointer refers to the live table, which would compare equal to
    // itself even after a change.
    const std::vector<int32_t> table(cloudGradientTable(), cloudGradientTable() + 256);
    resetRuntimeRand();
    const ImggenParams p = generateImageParamsCloud(64, 64, 0, 63, 9, 8, 7, 6, 4);
    cloud(64, 64, 0, 63, p);
    EXPECT_EQ(runtimeRand(), 1481765933);  // still the sequence's first draw
    EXPECT_EQ(std::vector<int32_t>(cloudGradientTable(), cloudGradientTable() + 256), table);
}

TEST(Cloud, OctaveShiftIsTakenMod32) {
    // (shift + k) mod 32 is the non-negative remainder: 39 and -25 behave as 7.
    const ImggenParams base = generateImageParamsCloud(0, 0, 0, 0, 1, 255, 127, 7, 3);
    const std::vector<uint8_t> expected = cloud(128, 128, 0, 63, base);
    // With three octaves the shifts in use are 7, 8 and 9. Negative inputs matter because C++'s %
    // keeps the sign: -25 % 32 is -25, not 7.
    for (int32_t shift : {39, -25, 7 + 32 * 1000, 7 - 32 * 1000}) {
        ImggenParams p = base;
        p.shift = shift;
        EXPECT_EQ(cloud(128, 128, 0, 63, p), expected) << "shift " << shift;
    }
}

TEST(Cloud, ExtremeParametersStayDefined) {
    // Wrapping hashes and coordinates, shifts of 32 and more, octaves past 31: all through
    // defined arithmetic (the sanitizer builds check), every value still in -8 .. 55.
    const ImggenParams cases[] = {
        generateImageParamsCloud(0, 0, 0, 0, INT32_MAX, INT32_MIN, INT32_MAX, 31, 3),
        generateImageParamsCloud(0, 0, 0, 0, 1, 255, 127, INT32_MAX, 40),
        generateImageParamsCloud(0, 0, 0, 0, -1, -1, -1, INT32_MIN, 70),
        generateImageParamsCloud(0, 0, 0, 0, 12345, 678, 9, 20, 13),
    };
    for (const ImggenParams& p : cases) {
        const std::vector<uint8_t> tex = cloud(300, 4, -1000, 1000, p);
        for (uint8_t v : tex) {
            // A negative value is stored as its low byte, so -8 is 248 and has to be read back as
            // signed. The bounds of -1000..1000 clip nothing, and an unwritten 0xEE would read as
            // -18 and fail.
            const auto raw = static_cast<int8_t>(v);
            ASSERT_GE(raw, -8);
            ASSERT_LE(raw, 55);
        }
    }
}

// ---- grid ----

TEST(Grid, SceneTile) {
    const std::vector<uint8_t> t = grid(64, 64);
    auto at = [&](int row, int col) { return t[row * 64 + col]; };
    EXPECT_EQ(std::accumulate(t.begin(), t.end(), 0), 50627);
    EXPECT_EQ(*std::min_element(t.begin(), t.end()), 0);
    EXPECT_EQ(*std::max_element(t.begin(), t.end()), 63);
    EXPECT_EQ(std::count(t.begin(), t.end(), 0), 681);
    // Just the corner (0, 0) has both distances at 32, where 2 * 32^4 = 2,097,152 passes the limit
    // 0x1FFFFF. The next largest sum, 32^4 + 31^4, gives 60.
    EXPECT_EQ(std::count(t.begin(), t.end(), 63), 1);

    struct Pixel {
        int row, col;
        uint8_t value;
    };
    // A pixel is (dx^4 + dy^4) >> 15, with distances taken from (32, 32). Thus (32, 0) gives
    // 1,048,576 >> 15 = 32, and the first nonzero step lies between 13^4 = 28,561 and 14^4 =
    // 38,416, either side of 32,768.
    const Pixel pixels[] = {{32, 32, 0},  {0, 0, 63},  {63, 63, 56}, {0, 32, 32}, {32, 0, 32},
                            {32, 63, 28}, {32, 1, 28}, {32, 2, 24},  {32, 3, 21}, {32, 19, 0},
                            {32, 18, 1},  {32, 45, 0}, {32, 46, 1},  {19, 32, 0}, {18, 32, 1}};
    for (const Pixel& p : pixels) EXPECT_EQ(at(p.row, p.col), p.value) << p.row << "," << p.col;

    // Zero wherever |dx| and |dy| are both at most 11.
    for (int row = 32 - 11; row <= 32 + 11; ++row) {
        for (int col = 32 - 11; col <= 32 + 11; ++col) ASSERT_EQ(at(row, col), 0);
    }
}

TEST(Grid, SmallAndEmptyTiles) {
    // Distances here are at most 1, so the sum is at most 2 and shifts down to 0.
    const std::vector<uint8_t> three = grid(3, 3);
    EXPECT_TRUE(std::all_of(three.begin(), three.end(), [](uint8_t v) { return v == 0; }));

    const std::pair<int32_t, int32_t> sizes[] = {{0, 5}, {5, 0}, {-2, 3}, {3, -2}};
    for (const auto& [w, h] : sizes) {
        std::vector<uint8_t> buf(32, 0xEE);
        genGridTexture(w, h, buf.data());
        EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t v) { return v == 0xEE; }))
            << w << "x" << h;
    }
}

TEST(Grid, LargeTilesWrapAsTwosComplement) {
    // Beyond 362 x 362 the fourth powers and their sum wrap; a model in 64-bit arithmetic
    // reduced to 32 bits must agree pixel for pixel.
    for (int32_t size : {363, 1000}) {
        const std::vector<uint8_t> t = grid(size, 7);
        for (int32_t j = 0; j < 7; ++j) {
            for (int32_t i = 0; i < size; ++i) {
                const int64_t dx = i - size / 2, dy = j - 7 / 2;
                auto wrap = [](int64_t v) {
                    return static_cast<int32_t>(static_cast<uint32_t>(v));
                };
                // Reducing after each multiplication keeps the next 64-bit product in range and
                // mirrors 32-bit steps. For size 1000, dx = -500 gives 62,500,000,000, which wraps
                // to -1,924,509,440.
                const int32_t dx4 = wrap(int64_t{wrap(dx * dx)} * wrap(dx * dx));
                const int32_t dy4 = wrap(int64_t{wrap(dy * dy)} * wrap(dy * dy));
                const int32_t v = wrap(int64_t{dx4} + dy4);
                // The upper limit is tested before shifting, and 0x1FFFFF >> 15 is itself 63. A
                // wrapped negative sum shifts to a negative number, so it becomes 0 instead of 63.
                const int32_t expected = v > 0x1FFFFF ? 63 : std::max(v >> 15, 0);
                ASSERT_EQ(t[j * size + i], expected) << size << ": " << i << "," << j;
            }
        }
    }
}
