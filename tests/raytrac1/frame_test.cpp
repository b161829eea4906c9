// Whole frames: sphere motion, ray counts, worked pixels and sums, and frames that do not
// depend on what an earlier frame left behind.
#include <algorithm>
#include <climits>
#include <numeric>

#include "fixture.h"

namespace raytrac1_test {
namespace {

TEST(Frame, SphereMotion) {
    struct Case {
        int32_t time;
        Vec3fp at[3];
        int32_t ticks;
    };
    const Case cases[] = {
        {0, {{2047, 866, 8108}, {-18, -923, 7912}, {-2047, 119, 6817}}, 0},
        {1000, {{56, -900, 7931}, {-2047, 68, 6843}, {-38, 827, 6147}}, 4000},
        {INT32_MAX, {}, -4},
    };
    initOnce();
    for (const Case& c : cases) {
        beginFrame1(c.time);
        EXPECT_EQ(planeTicks, c.ticks) << c.time;
        if (c.time == INT32_MAX) continue;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(sphere[k].position, c.at[k]) << c.time << " sphere " << k;
            EXPECT_EQ(sphere[k].abc, c.at[k]);
        }
    }
}

TEST(Frame, SphereMotionStaysInRangeForAnyTime) {
    initOnce();
    for (int32_t time : {INT32_MIN, -1, INT32_MAX - 1024, INT32_MAX, 0x20000000}) {
        beginFrame1(time);
        for (const Object& s : sphere) {
            EXPECT_LE(std::abs(s.position.x), 2048) << time;
            EXPECT_LE(std::abs(s.position.y), 1024) << time;
            EXPECT_GE(s.position.z, 6144) << time;
            EXPECT_LE(s.position.z, 8192) << time;
        }
    }
}

TEST(Frame, RayCountsByLevel) {
    struct Case {
        int32_t time, level;
        uint64_t rays;
    };
    const Case cases[] = {
        {0, 1, 64000},    {0, 2, 17413},    {0, 4, 5940},
        {1000, 1, 64000}, {1000, 2, 17431}, {1000, 4, 5970},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render(c.time, c.level).rays, c.rays) << c.time << " level " << c.level;
    }
}

TEST(Frame, EveryOtherLevelSelectsTheTwoLevelScheme) {
    const Frame reference = render(0, 4);
    for (int32_t level : {0, 3, 5, -1, INT32_MIN}) {
        const Frame frame = render(0, level);
        EXPECT_EQ(frame.rays, reference.rays) << level;
        EXPECT_EQ(frame.pixels(), reference.pixels()) << level;
    }
}

TEST(Frame, SumsLargestValueAndCentrePixelAtTimeZero) {
    struct Case {
        int32_t level;
        uint64_t sum;
    };
    const Case cases[] = {{1, 1179863}, {2, 1179060}, {4, 1176926}};
    for (const Case& c : cases) {
        const Frame frame = render(0, c.level);
        const std::vector<uint8_t> pixels = frame.pixels();
        EXPECT_EQ(std::accumulate(pixels.begin(), pixels.end(), uint64_t{0}), c.sum) << c.level;
        EXPECT_EQ(*std::max_element(pixels.begin(), pixels.end()), 255) << c.level;
        EXPECT_EQ(frame.at(160, 100), 179) << c.level;  // sphere 1, shade 51
        // Only the 64,000 pixels are written: the guard after them is untouched.
        for (int i = framePixels; i < framePixels + guardSize; ++i)
            ASSERT_EQ(frame.bytes[i], guardByte);
    }
}

TEST(Frame, EveryPixelLevelWorkedPixels) {
    const Frame frame = render(0, 1);
    EXPECT_EQ(frame.at(0, 199), 38);  // floor, light square, brightness 2475

    // Above the horizon a pixel is 0 exactly where its ray sees no sphere.
    beginFrame1(0);
    for (int py = 0; py <= 100; ++py) {
        for (int px = 0; px < PIXEL_COLUMNS; ++px) {
            Hit hit;
            traceRay(dirAt(py, px), varsAt(py, px), &hit, py);
            if (hit.object == &nothing) {
                ASSERT_EQ(frame.at(px, py), 0) << px << "," << py;
            } else {
                ASSERT_GE(frame.at(px, py), 64) << px << "," << py;
            }
        }
    }
}

TEST(Frame, SameTimeSamePicture) {
    for (int32_t level : {1, 2, 4}) {
        const Frame first = render(777, level);
        render(5000, level);
        EXPECT_EQ(render(777, level).pixels(), first.pixels()) << level;
    }
}

// Fills the hit grid with junk: objects, points and normals an earlier frame could have left.
void poisonHitBuffer() {
    Object* objects[] = {&nothing, &plane, &sphere[0], &sphere[1], &sphere[2]};
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int32_t>(seed >> 8) - (1 << 23);
    };
    for (int i = 0; i < HIT_COLUMNS * HIT_ROWS; ++i) {
        hitBuffer[i].object = objects[static_cast<uint32_t>(next()) % 5];
        hitBuffer[i].point = {next(), next(), next()};
        hitBuffer[i].normal = {next(), next(), next()};
    }
}

TEST(Frame, PictureDoesNotDependOnWhatTheHitGridHeld) {
    // Time 1624 is the first where a uniform sphere block takes a shared sample that its
    // neighbour traced onto the floor, which writes no normal.
    for (int32_t time : {1624, 0, 1000}) {
        for (int32_t level : {2, 4}) {
            const Frame fresh = render(time, level);
            poisonHitBuffer();
            EXPECT_EQ(render(time, level).pixels(), fresh.pixels()) << time << " " << level;
        }
    }
}

TEST(Frame, TimeAfterAnotherFrameEqualsAFreshProcess) {
    // The first render of this process is the fresh picture.
    const Frame fresh = render(1624, 4);
    render(0, 4);
    const Frame after = render(1624, 4);
    EXPECT_EQ(after.pixels(), fresh.pixels());
    EXPECT_EQ(after.rays, fresh.rays);
}

// The case above is real: at time 1624 some uniform sphere block meets a shared sample on
// the floor.
TEST(Frame, TimeWithAFloorSampleInASphereBlock) {
    initOnce();
    beginFrame1(1624);
    for (int r = 0; r < GRID_ROWS; r += 4) {
        for (int c = 0; c < GRID_COLUMNS; c += 4) {
            traceRay(dirAt(r, c), varsAt(r, c), hitAt(r, c), r);
        }
    }
    std::vector<uint8_t> pixels(framePixels);
    int floorSamplesInSphereBlocks = 0;
    for (int r = 0; r < PIXEL_ROWS; r += 4) {
        for (int c = 0; c < PIXEL_COLUMNS; c += 4) {
            Object* O = hitAt(r, c)->object;
            const bool uniform = O == hitAt(r, c + 4)->object && O == hitAt(r + 4, c)->object &&
                                 O == hitAt(r + 4, c + 4)->object;
            if (uniform && O->kind == KIND_SPHERE) {
                for (const Hit* shared : {hitAt(r, c + 2), hitAt(r + 2, c)}) {
                    floorSamplesInSphereBlocks +=
                        shared->object != nullptr && shared->object->kind == KIND_PLANE;
                }
            }
            handleRender4x4(hitAt(r, c), dirAt(r, c), varsAt(r, c), r,
                            pixels.data() + r * PIXEL_COLUMNS + c);
        }
    }
    EXPECT_GE(floorSamplesInSphereBlocks, 1);
}

TEST(Frame, TimesWhoseProductsWrap) {
    // The floor phase time x 4 and the sphere arguments wrap; every level renders and the
    // picture does not depend on what came before.
    for (int32_t time : {INT32_MAX, INT32_MIN, INT32_MAX - 2048, 0x20000000, -1}) {
        for (int32_t level : {1, 2, 4}) {
            const Frame first = render(time, level);
            EXPECT_EQ(render(time, level).pixels(), first.pixels()) << time << " " << level;
        }
    }
}

}  // namespace
}  // namespace raytrac1_test
