// The hall's set-up: objects and their precomputed terms, the camera, the per-pixel tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "raytrace/raytrac0.h"
#include "tests/raytrac0/hall_fixture.h"

using namespace raytrac0;
using hall::g8;

namespace {

// Fields not set here are zero, and the plane's terms stay zero until calcABCD is run on it.
Object planeAt(Vec3 position, Vec3 axisU, Vec3 axisV) {
    Object o{};
    o.kind = KIND_PLANE;
    o.position = position;
    o.axisU = axisU;
    o.axisV = axisV;
    return o;
}

// The comparison is exact, with no tolerance, though 0 and -0 count as equal, so the sign of a
// zero term is not checked.
void expectAbcd(const Object& o, float a, float b, float c, float d) {
    EXPECT_EQ(o.abc[0], a);
    EXPECT_EQ(o.abc[1], b);
    EXPECT_EQ(o.abc[2], c);
    EXPECT_EQ(o.d, d);
}

}  // namespace

TEST(CalcABCD, Planes) {
    struct Case {
        Object in;
        float a, b, c, d;
    };
    const Vec3 x{1, 0, 0}, z{0, 0, 1};
    // The normal is axisU x axisV: x cross z gives (0, -1, 0). d is minus position.y whatever the
    // normal is, so swapping the axes changes b to 1 but leaves d at -12, and parallel axes still
    // give -5.
    const Case cases[] = {
        {planeAt({0, -16, 0}, x, z), 0, -1, 0, 16},      {planeAt({0, 12, 0}, x, z), 0, -1, 0, -12},
        {planeAt({7, 12, -9}, x, z), 0, -1, 0, -12},      // only position.y enters
        {planeAt({0, 12, 0}, z, x), 0, 1, 0, -12},        // swapped axes flip the normal
        {planeAt({0, 5, 0}, x, {2, 0, 0}), 0, 0, 0, -5},  // parallel axes: no normal
    };
    for (const Case& c : cases) {
        // calcABCD writes its terms into the object it is given, so it works on a copy of the
        // constant case.
        Object o = c.in;
        calcABCD(&o);
        expectAbcd(o, c.a, c.b, c.c, c.d);
    }
}

TEST(CalcABCD, SphereAndCylinder) {
    Object mirror{};
    mirror.kind = KIND_SPHERE;
    mirror.position = {12, 16, 48};
    mirror.radius = 16;
    calcABCD(&mirror);
    // 2704 is the squared distance of the centre from the origin, 144 + 256 + 2304, and 256 is the
    // squared radius.
    expectAbcd(mirror, 12, 16, 48, 4896);  // 2 x (2704 - 256)

    Object shaft{};
    shaft.kind = KIND_CYLINDER;
    shaft.position = {-56, 33, 40};  // y plays no part
    shaft.radius = 4;
    calcABCD(&shaft);
    // 3136 + 1600 - 16 = 4720. The odd y of 33 would show up at once, adding 1089 to d or
    // replacing the 0 in abc[1].
    expectAbcd(shaft, -56, 0, 40, 4720);  // not doubled
}

TEST(CalcABCD, OtherKindsUnchanged) {
    // Neither value is a plane, sphere or cylinder. abc[1] and d are preset to nonzero numbers so
    // that clearing them would be noticed as well, and memcmp covers the fields not named here.
    for (int32_t kind : {0, 4}) {
        Object o{};
        o.kind = kind;
        o.position = {1, 2, 3};
        o.radius = 5;
        o.abc[1] = 7;
        o.d = 9;
        const Object before = o;
        calcABCD(&o);
        EXPECT_EQ(std::memcmp(&o, &before, sizeof o), 0) << "kind " << kind;
    }
}

TEST(Camera, StepsAndCoordinatesAt320x200) {
    const CameraSteps s = cameraSteps(320, 200);
    EXPECT_EQ(g8(s.xStep), "0.0062695923");
    EXPECT_EQ(g8(s.x0), "-1.0031347");
    EXPECT_EQ(g8(s.yStep), "0.0062814071");
    EXPECT_EQ(g8(s.y0), "0.62814069");
    // y0 comes from the unrounded step, x0 from the rounded one.
    EXPECT_EQ(s.y0, static_cast<float>(s.yStepExact * 100));
    // -160 and 100 are half the width and half the height, so the coordinates start at the left
    // and top edges and move towards the centre.
    EXPECT_EQ(s.x0, static_cast<float>(Ext{s.xStep} * -160));

    std::vector<float> xs(320), ys(200);
    cameraCoords(320, 200, xs.data(), ys.data());
    EXPECT_EQ(xs[0], s.x0);
    EXPECT_EQ(ys[0], s.y0);
    EXPECT_EQ(g8(xs[319]), "0.99686307");
    // Repeated addition of a rounded step leaves this small remainder where exact arithmetic would
    // give 0. The floor pixel checks in render_test.cpp depend on it.
    EXPECT_EQ(g8(xs[160]), "-1.036562e-06");
    EXPECT_EQ(g8(ys[199]), "-0.62186027");
    EXPECT_EQ(g8(ys[100]), "-4.8521906e-07");  // no row is exactly horizontal
    // Accumulated, not x0 + c x xStep: the two part at column 160.
    EXPECT_NE(xs[160], static_cast<float>(Ext{s.x0} + 160 * Ext{s.xStep}));
    // A zero here would make a whole row of rays run parallel to the floor and ceiling and miss
    // both, and the 320 x 200 picture would no longer be sure of having no background pixels.
    for (int r = 0; r < 200; ++r) EXPECT_NE(ys[r], 0.0f) << r;
}

TEST(Camera, HeightOfTwoOrThreeHasAHorizontalRow) {
    // Half of 2 or 3 in whole numbers is 1, so y0 is a single step and taking that step away once
    // gives exactly 0. The width plays no part, which is why it varies.
    for (const auto& [w, h] : {std::pair{40, 3}, {7, 2}, {320, 3}, {1001, 2}}) {
        std::vector<float> xs(w), ys(h);
        cameraCoords(w, h, xs.data(), ys.data());
        EXPECT_EQ(ys[1], 0.0f) << w << "x" << h;
    }
}

TEST(PerPixel, TablesAt320x200) {
    const hall::Tables t = hall::makeTables(320, 200);
    ASSERT_EQ(t.dirs.size(), 64000u);
    // 64000 entries of 12 bytes: this also pins Vec3 to three floats without padding, which the
    // memcmp of whole tables further down needs.
    EXPECT_EQ(t.dirs.size() * sizeof(Vec3), 768000u);
    EXPECT_EQ(t.twoA.size() * sizeof(float), 256000u);

    // A ray's direction is (camera x, camera y, 1) scaled to unit length; the first entry uses x0
    // and y0.
    Vec3 topLeft{-1.0031347f, 0.62814069f, 1.0f};
    Vnormalize(&topLeft);
    EXPECT_EQ(t.dirs[0].x, topLeft.x);
    EXPECT_EQ(t.dirs[0].y, topLeft.y);
    EXPECT_EQ(t.dirs[0].z, topLeft.z);

    for (size_t k = 0; k < t.twoA.size(); ++k) {
        ASSERT_GE(t.twoA[k], 1.9999999f) << k;
        ASSERT_LE(t.twoA[k], 2.0000002f) << k;
        const Vec3& u = t.dirs[k];
        // twoA is twice the squared length of the direction after its parts were rounded to float,
        // so it is close to 2 but not always equal to it. The sum must be formed in Ext, in this
        // order, and rounded once, or the exact comparison can fail in the last bit.
        ASSERT_EQ(t.twoA[k],
                  static_cast<float>(2 * ((Ext{u.x} * u.x + Ext{u.y} * u.y) + Ext{u.z} * u.z)));
    }
}

TEST(PerPixel, SizeFormedWithoutWrapping) {
    // Refused sizes throw std::bad_alloc, as a table that cannot be had does; a product
    // that wraps in 32 bits is refused where size_t has 32 bits, never made small.
    constexpr bool wide = SIZE_MAX > UINT32_MAX;
    // 46341 squared is 2147488281, which no longer fits a signed 32-bit product. The case -2 x -2
    // has the harmless-looking product 4, so the signs have to be tested before multiplying.
    const struct {
        int32_t width, height;
        bool fits;
        uint64_t pixels;
    } cases[] = {
        {320, 200, true, 64000},
        {0, 7, true, 0},
        {65536, 65536, wide, 65536ull * 65536ull},  // 0 in 32 bits
        {46341, 46341, wide, 46341ull * 46341ull},  // just past 2^31
        {INT32_MAX, INT32_MAX, false, 0},           // 16-byte entries overflow 64 bits too
        {-2, 2, false, 0},
        {2, -2, false, 0},
        {-2, -2, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        size_t n = 0;
        EXPECT_EQ(pixelCount(c.width, c.height, &n), c.fits);
        // The count is compared only for accepted sizes; for a refused one nothing is expected of
        // n.
        if (c.fits) {
            EXPECT_EQ(n, c.pixels);
            EXPECT_EQ(tablePixels(c.width, c.height), c.pixels);
        } else {
            EXPECT_THROW(tablePixels(c.width, c.height), std::bad_alloc);
        }
    }
}

TEST(PerPixel, ProgramSetUpRefusesTablesItCannotHave) {
    // 2147483647 x 2147483647 wraps to 1 in 32 bits; it is refused as an allocation that
    // cannot be had, and the tables of the set-up before it stay.
    std::vector<uint8_t> pixels(4 * 3);
    Screen small{4, 3, 8, pixels.data()};
    raytraceInit0(&small);
    // This copies the two pointers, not the tables, so the checks below show that the failed
    // set-up neither replaced nor cleared them.
    const PerPixelPrecs before = *sceneTables().perPixelPrecs;
    Screen screen{INT32_MAX, INT32_MAX, 8, nullptr};
    EXPECT_THROW(raytraceInit0(&screen), std::bad_alloc);
    EXPECT_EQ(sceneTables().perPixelPrecs->dirs, before.dirs);
    EXPECT_EQ(sceneTables().perPixelPrecs->twoA, before.twoA);
    // Drawing with the 4 x 3 screen is possible because the tables kept are the ones made for that
    // size.
    raytraceRun0(&small, 0);  // still usable
}

TEST(Scene, PlanesAndMirror) {
    setupScene();
    const SceneTables s = sceneTables();
    EXPECT_EQ(s.plane[0].kind, KIND_PLANE);
    EXPECT_EQ(s.plane[0].colorFamily, 3);
    expectAbcd(s.plane[0], 0, -1, 0, 16);
    EXPECT_EQ(s.plane[1].colorFamily, 2);
    expectAbcd(s.plane[1], 0, -1, 0, -12);

    const Object& m = s.sphere[MIRROR];
    EXPECT_EQ(m.kind, KIND_SPHERE);
    EXPECT_EQ(m.reflectivity, 1.0f);
    EXPECT_EQ(m.colorFamily, 0);
    expectAbcd(m, 12, 16, 48, 4896);
    // Reflectivity above 0 is what sends out a second ray, so the spheres stored before the
    // mirror, the pillar caps among them, must have none.
    for (int k = 0; k < MIRROR; ++k) EXPECT_EQ(s.sphere[k].reflectivity, 0.0f) << k;
}

TEST(Scene, TellingPillars) {
    setupScene();
    const SceneTables s = sceneTables();
    struct Case {
        int i, j;
        const char *x, *z, *top;
        int family;
    };
    // Positions are compared as text of eight significant digits, so even a small change in how
    // they are computed or rounded shows up.
    const Case cases[] = {
        {0, 0, "-56", "40", "-4", 0},
        {0, 7, "56", "12", "-4", 3},
        {1, 1, "-35.512154", "55.365883", "4.41471", 0},
        {2, 3, "-12.005265", "56.996052", "-11.509872", 1},
        {4, 4, "12.906806", "91.680107", "5.2002602", 0},
        {7, 0, "-56", "152", "-4", 3},
        {7, 7, "53.138142", "121.85361", "-9.365984", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pillar " << c.i << "," << c.j);
        // A shaft and its cap share one index in their two arrays: pillar (2, 3) is entry 19 in
        // both.
        const Object& shaft = s.cylinder[8 * c.i + c.j];
        const Object& cap = s.sphere[8 * c.i + c.j];
        EXPECT_EQ(shaft.kind, KIND_CYLINDER);
        EXPECT_EQ(cap.kind, KIND_SPHERE);
        EXPECT_EQ(g8(shaft.position.x), c.x);
        EXPECT_EQ(g8(shaft.position.z), c.z);
        EXPECT_EQ(g8(shaft.topY), c.top);
        // The height of a shaft is held in topY alone; position.y stays 0 and calcABCD ignores it
        // for cylinders.
        EXPECT_EQ(shaft.position.y, 0.0f);
        EXPECT_EQ(shaft.radius, 4.0f);
        EXPECT_EQ(cap.radius, 4.0f);
        // The cap is centred on the shaft's top.
        EXPECT_EQ(cap.position.x, shaft.position.x);
        EXPECT_EQ(cap.position.y, shaft.topY);
        EXPECT_EQ(cap.position.z, shaft.position.z);
        EXPECT_EQ(shaft.colorFamily, c.family);
        EXPECT_EQ(cap.colorFamily, c.family);
        // Terms of calcABCD.
        EXPECT_EQ(shaft.abc[0], shaft.position.x);
        EXPECT_EQ(shaft.abc[1], 0.0f);
        EXPECT_EQ(shaft.abc[2], shaft.position.z);
        EXPECT_EQ(cap.abc[1], cap.position.y);
    }
    EXPECT_EQ(s.cylinder[0].d, 4720.0f);  // (3136 + 1600) - 16
}

TEST(Scene, TenSunkenPillars) {
    setupScene();
    const SceneTables s = sceneTables();
    std::set<std::pair<int, int>> sunken;
    float lowest = 0;
    std::pair<int, int> lowestAt;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            const float top = s.cylinder[8 * i + j].topY;
            EXPECT_GE(top, -14.0f);
            EXPECT_LE(top, 6.0f);
            // The floor is hit at y = -12, so a shaft with a lower top does not rise above it. Its
            // cap can: centred at -13.939 with radius 4, it reaches up to -9.939.
            if (top < -12) sunken.insert({i, j});
            // The comma keeps both assignments under the if, so the place always belongs to the
            // height. Starting from 0 works because there are tops below 0.
            if (top < lowest) lowest = top, lowestAt = {i, j};
        }
    }
    const std::set<std::pair<int, int>> expected = {{1, 6}, {1, 7}, {4, 3}, {5, 1}, {5, 4},
                                                    {5, 6}, {6, 2}, {6, 7}, {7, 4}, {7, 5}};
    EXPECT_EQ(sunken, expected);
    EXPECT_EQ(lowestAt, std::make_pair(5, 4));
    EXPECT_NEAR(lowest, -13.939f, 0.0005f);
}

TEST(Scene, InitThroughTheProgramEntry) {
    std::vector<uint8_t> pixels(12 * 5);
    Screen screen{12, 5, 8, pixels.data()};
    raytraceInit0(&screen);
    const SceneTables s = sceneTables();
    // These stop the test on failure, since memcmp below reads through both pointers.
    ASSERT_NE(s.perPixelPrecs->dirs, nullptr);
    ASSERT_NE(s.perPixelPrecs->twoA, nullptr);
    const hall::Tables t = hall::makeTables(12, 5);
    // The tables made through the program's entry must match the fixture's bit for bit: 12 x 5 is
    // 60 entries, 720 bytes of directions and 240 bytes of twoA.
    EXPECT_EQ(std::memcmp(s.perPixelPrecs->dirs, t.dirs.data(), t.dirs.size() * sizeof(Vec3)), 0);
    EXPECT_EQ(std::memcmp(s.perPixelPrecs->twoA, t.twoA.data(), t.twoA.size() * sizeof(float)), 0);
    EXPECT_EQ(s.sphere[MIRROR].d, 4896.0f);
    // Values 0 to 63 in both textures; the floor tile's corner is its only 63.
    EXPECT_EQ(s.floorTex[0], 63);
    // 63 is the highest shade within a colour family, so a larger texel would be out of range.
    for (int k = 0; k < CEILING_SIZE * CEILING_SIZE; ++k) ASSERT_LE(s.ceilingTex[k], 63);
}
