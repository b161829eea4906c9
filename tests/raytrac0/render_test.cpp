// The hall's frame render: telling pixels with their intermediate values, the counts of the
// 320 x 200 picture, background rows and progressive presentation.
#include <gtest/gtest.h>

#include <cstring>

#include "raytrace/raytrac0.h"
#include "tests/raytrac0/hall_fixture.h"

using namespace raytrac0;
using hall::g8;

namespace {

// One pixel's steps replayed from the internal operations, for their intermediate values.
// Valid for pixels whose eye ray hits at t below NO_HIT_DIST (no carried hit point).
struct PixelTrace {
    Hit hit{};
    Vec3 point;
    int32_t shade1 = 0;
    // This and shade2 keep their initial values unless the object first hit has a positive
    // reflectivity.
    Hit hit2{};
    int32_t shade2 = 0;
};

// The eye ray must meet an object, since the result is dereferenced with no null check. The scene
// and the frame light must already be set up.
PixelTrace tracePixel(const hall::Tables& t, int32_t width, int32_t c, int32_t r) {
    PixelTrace p;
    const size_t k = size_t(r) * size_t(width) + size_t(c);
    const Vec3 u = t.dirs[k];
    p.hit = castPrimaryRay(&u, t.twoA[k]);
    // The eye sits at the origin, so the ray direction times t is the hit point, rounded to single
    // precision before shading.
    p.point = {float(u.x * p.hit.t), float(u.y * p.hit.t), float(u.z * p.hit.t)};
    Vec3 normal, reflected;
    p.shade1 = shadeSurface(p.hit.object, &p.point, &u, &normal, &reflected);
    if (p.hit.object->reflectivity > 0) {
        // The second shading takes this normal in the slot where the first took the ray direction.
        // The copy keeps that input apart from normal, which the same call writes.
        const Vec3 mirrorNormal = normal;
        const Vec3 o = p.point;
        p.hit2 = castReflectedRay(&o, &reflected, p.hit.object);
        // Must be worked out before the next call, which overwrites reflected.
        Vec3 point2{float(o.x + p.hit2.t * reflected.x), float(o.y + p.hit2.t * reflected.y),
                    float(o.z + p.hit2.t * reflected.z)};
        p.shade2 = shadeSurface(p.hit2.object, &point2, &mirrorNormal, &normal, &reflected);
    }
    return p;
}

// The 320 x 200 picture and its tables are made once and shared by the tests here, which only read
// them.
class Hall320 : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        picture = new hall::Picture(hall::render(320, 200));
        tables = new hall::Tables(hall::makeTables(320, 200));
        setFrameLight();
    }
    static void TearDownTestSuite() {
        delete picture;
        delete tables;
    }
    // Sets the light again before each test, so the replayed shading does not depend on what ran
    // earlier.
    void SetUp() override { setFrameLight(); }
    static hall::Picture* picture;
    static hall::Tables* tables;
};
hall::Picture* Hall320::picture = nullptr;
hall::Tables* Hall320::tables = nullptr;

}  // namespace

TEST_F(Hall320, ShaftPixels) {
    const SceneTables s = sceneTables();
    struct Case {
        int c, r, pillar, index;
    };
    // The last number is 64 times the colour family plus the shade: 3 * 64 + 41 = 233, and 140 is
    // family 2 with shade 12.
    const Case cases[] = {
        {112, 140, 3, 233},  // family 3, shade 41
        {60, 120, 2, 140},
        {200, 150, 4, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pixel " << c.c << "," << c.r);
        const PixelTrace p = tracePixel(*tables, 320, c.c, c.r);
        EXPECT_EQ(p.hit.object, &s.cylinder[c.pillar]);
        EXPECT_EQ(picture->at(c.c, c.r), c.index);
    }
    const PixelTrace p = tracePixel(*tables, 320, 112, 140);
    EXPECT_NEAR(double(p.hit.t), 25.856, 0.0005);
    EXPECT_EQ(p.shade1, 41);
}

TEST_F(Hall320, MirrorPixel) {
    const SceneTables s = sceneTables();
    const PixelTrace p = tracePixel(*tables, 320, 248, 40);
    EXPECT_EQ(p.hit.object, &s.sphere[MIRROR]);
    EXPECT_EQ(p.shade1, 35);
    EXPECT_EQ(p.hit2.object, &s.cylinder[8 * 1 + 5]);
    EXPECT_EQ(p.shade2, 9);
    EXPECT_EQ(mirrorShade(35, 9), 11);  // (315 >> 5) + 2
    EXPECT_EQ(picture->at(248, 40), 11);
}

TEST_F(Hall320, FloorPixels) {
    const SceneTables s = sceneTables();
    struct Case {
        int c, r;
        float x, xTolerance;
        int row, column, factor, shade, index;
    };
    // Both pixels are in the bottom row and meet the level floor at the same z, so they share
    // texture row 61 and differ in column and factor.
    const Case cases[] = {
        {160, 199, -0.00002f, 0.000005f, 61, 31, 135, 22, 150},
        {0, 199, -19.357430f, 0.000001f, 61, 6, 102, 27, 155},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pixel " << c.c << "," << c.r);
        const PixelTrace p = tracePixel(*tables, 320, c.c, c.r);
        EXPECT_EQ(p.hit.object, &s.plane[1]);
        EXPECT_NEAR(p.point.x, c.x, c.xTolerance);
        EXPECT_EQ(p.point.y, -12.0f);
        EXPECT_EQ(g8(p.point.z), "19.29694");
        // The texture lookup of the floor, step by step.
        const size_t k = size_t(c.r) * 320 + size_t(c.c);
        // Floor rays point down, so negating y makes the factor positive. A factor of 135 means f
        // is at least 135/256 and below 136/256.
        const Ext f = -Ext{tables->dirs[k].y};
        EXPECT_EQ(truncToInt32(256 * f), c.factor);
        const PlaneTexture& map = floorTexture;
        const int row =
            truncToInt32((Ext{map.zOffset} + Ext{map.zScale} * p.point.z) * map.size) & map.mask;
        // The half puts x = 0 at the middle of the map. An x of -0.00002 falls just short of it
        // and truncates to column 31 instead of 32.
        const int column =
            truncToInt32((Ext{map.xScale} * p.point.x + Ext{0.5}) * map.size) & map.mask;
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(column, c.column);
        const int texel = s.floorTex[row * FLOOR_SIZE + column];
        // First case: 135 * 21 = 2835, shifted right by 7 gives 22, and 128 + 22 is index 150.
        // Second: 102 * 35 = 3570 gives 27, hence 155.
        EXPECT_EQ((c.factor * texel) >> 7, c.shade);
        EXPECT_EQ(p.shade1, c.shade);
        EXPECT_EQ(picture->at(c.c, c.r), c.index);
    }
    EXPECT_EQ(s.floorTex[61 * FLOOR_SIZE + 31], 21);
    EXPECT_EQ(s.floorTex[61 * FLOOR_SIZE + 6], 35);
}

TEST_F(Hall320, MirrorAndBackgroundCounts) {
    EXPECT_EQ(picture->stats.mirrorPixels, 7213u);
    // With no background pixels every eye ray meets an object, which tracePixel needs for the
    // sampling below.
    EXPECT_EQ(picture->stats.backgroundPixels, 0u);
    // Families by what the eye ray hit: floor 128..191, ceiling 192..255, the mirror
    // reflecting the floor 130..191.
    const SceneTables s = sceneTables();
    int mirrorSeen = 0;
    for (int r = 0; r < 200; r += 3) {
        for (int c = 0; c < 320; c += 3) {
            const PixelTrace p = tracePixel(*tables, 320, c, r);
            const uint8_t index = picture->at(c, r);
            if (p.hit.object == &s.plane[1]) {
                EXPECT_TRUE(index >= 128 && index <= 191);
            }
            if (p.hit.object == &s.plane[0]) {
                EXPECT_TRUE(index >= 192);
            }
            if (p.hit.object == &s.sphere[MIRROR]) {
                ++mirrorSeen;
                EXPECT_NE(p.hit2.object, nullptr);
                // The reflected ray starts on the mirror's own surface and must not report the
                // mirror again.
                EXPECT_NE(p.hit2.object, p.hit.object);
                if (p.hit2.object == &s.plane[1]) {
                    // The range starts at 130 because mirrorShade adds 2 even to a zero product.
                    EXPECT_TRUE(index >= 130 && index <= 191);
                }
            }
        }
    }
    // Keeps the mirror checks above from passing merely because no sample landed on the mirror.
    EXPECT_GT(mirrorSeen, 0);
}

TEST(Render, MirrorShadeLimits) {
    // 40 * 63 = 2520, shifted right by 5 gives 78, plus 2 is 80. The limit to 63 comes later, in
    // paletteIndex; unlimited, 128 + 80 would land in the next family.
    EXPECT_EQ(mirrorShade(40, 63), 80);  // drawn as 63
    Object o{};
    o.colorFamily = 2;
    EXPECT_EQ(paletteIndex(&o, mirrorShade(40, 63)), 128 + 63);
    EXPECT_EQ(mirrorShade(0, 0), 2);
}

TEST(Render, BackgroundIndices) {
    struct Case {
        int row, eye, reflected;
    };
    // The eye's index is 208 less one for every 8 rows, and the reflected one is 2 more. Row 1672
    // gives 208 - 209 = -1, which wraps to 255, and 255 + 2 wraps to 1.
    const Case cases[] = {{0, 208, 210},   {7, 208, 210}, {8, 207, 209},
                          {199, 184, 186}, {1664, 0, 2},  {1672, 255, 1}};  // modulo 256
    for (const Case& c : cases) {
        EXPECT_EQ(backgroundIndex(c.row), c.eye) << c.row;
        EXPECT_EQ(reflectedBackgroundIndex(c.row), c.reflected) << c.row;
    }
}

TEST(Render, HorizontalRowShowsTheBackground) {
    // Height 3: row 1 looks exactly along the horizon and misses both planes.
    const hall::Picture p = hall::render(40, 3);
    EXPECT_GT(p.stats.backgroundPixels, 0u);
    int shown = 0;
    for (int c = 0; c < 40; ++c) {
        if (p.at(c, 1) == backgroundIndex(1)) ++shown;
        EXPECT_NE(p.at(c, 0), backgroundIndex(0));
    }
    // Equality with the total means row 1 holds all the background there is, with no object pixel
    // there matching its colour by chance.
    EXPECT_EQ(uint64_t(shown), p.stats.backgroundPixels);
}

TEST(Render, ProgressivePresentation) {
    // Through the program's entries: at the k-th call rows 0 to k-1 are final and the rest
    // still holds what the buffer held before.
    constexpr int W = 48, H = 30;
    const hall::Picture final = hall::render(W, H);
    std::vector<uint8_t> pixels(W * H, 0xEE);
    Screen screen{W, H, 8, pixels.data()};
    raytraceInit0(&screen);
    hall::signalCount = 0;
    int mismatches = 0;
    hall::onSignal = [&] {
        // Relies on the count being raised before the callback runs: at the first call k is 1 and
        // only row 0 is final.
        const int k = hall::signalCount;
        for (int r = 0; r < H; ++r) {
            for (int c = 0; c < W; ++c) {
                const uint8_t want = r < k ? final.at(c, r) : 0xEE;
                if (pixels[r * W + c] != want) ++mismatches;
            }
        }
    };
    raytraceRun0(&screen, 0);
    // The callback holds references to this test's locals, so it must be removed before they go
    // out of scope.
    hall::onSignal = nullptr;
    EXPECT_EQ(hall::signalCount, H);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(pixels, final.pixels);
}

TEST(Render, TimeChangesNothing) {
    constexpr int W = 32, H = 20;
    // The buffers start with different values, so a pixel that neither run wrote would show up as
    // a difference.
    std::vector<uint8_t> a(W * H), b(W * H, 1);
    Screen sa{W, H, 8, a.data()}, sb{W, H, 8, b.data()};
    raytraceInit0(&sa);
    raytraceRun0(&sa, 0);
    raytraceRun0(&sb, -123456);
    EXPECT_EQ(a, b);
    raytraceRun0(&sb, 987654);  // a second frame draws the same picture
    EXPECT_EQ(a, b);
}

TEST(Render, ZeroWidthStillSignalsEveryRow) {
    setupScene();
    // With no columns there is nothing to draw or look up, so the pixel and table pointers can be
    // null, yet each of the 5 rows must still signal.
    Screen screen{0, 5, 8, nullptr};
    PerPixelPrecs none{nullptr, nullptr};
    hall::signalCount = 0;
    renderFaithful(&screen, &none, nullptr);
    EXPECT_EQ(hall::signalCount, 5);
}
