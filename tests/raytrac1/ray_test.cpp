// Single rays through the scene and the shading rules.
#include "fixture.h"
#include "gfx/mathutil.h"

namespace raytrac1_test {
namespace {

constexpr Vec3fp farAway{8192, 8192, 8192};  // off every ray the tests trace

void placeSpheres(Vec3fp s0, Vec3fp s1, Vec3fp s2) {
    initOnce();
    const Vec3fp at[3] = {s0, s1, s2};
    for (int k = 0; k < 3; ++k) {
        sphere[k].position = at[k];
        calcABCD(&sphere[k]);
    }
}

Hit traceGrid(int r, int c) {
    Hit hit;
    traceRay(dirAt(r, c), varsAt(r, c), &hit, r);
    return hit;
}

TEST(TraceRay, CentreRayOnSphereWithIntermediateValues) {
    placeSpheres({0, 0, 8192}, farAway, farAway);
    ASSERT_EQ(sphere[0].d, 32256);

    // The steps of the sphere test, one by one, for the centre ray.
    const Vec3fp& dir = *dirAt(100, 160);
    const PerPixelVars& vars = *varsAt(100, 160);
    ASSERT_EQ(dir, (Vec3fp{0, 0, 4096}));
    ASSERT_EQ(vars.twoA, 8192);
    ASSERT_EQ(vars.invTwoA, 2048);
    const int32_t b = 2 * (fpMul(-0, dir.x) + fpMul(-0, dir.y) + fpMul(-8192, dir.z));
    EXPECT_EQ(b, -16384);
    const int32_t disc = fpMul(b, b) - fpMul(vars.twoA, sphere[0].d);
    EXPECT_EQ(disc, 1024);
    const int32_t s = isqrt(disc) << 6;
    EXPECT_EQ(s, 2048);
    EXPECT_EQ(fpMul(-b - s, vars.invTwoA), 7168);

    const uint64_t before = tracedRays;
    const Hit hit = traceGrid(100, 160);
    EXPECT_EQ(tracedRays, before + 1);
    EXPECT_EQ(hit.object, &sphere[0]);
    EXPECT_EQ(hit.point, (Vec3fp{0, 0, 7168}));
    EXPECT_EQ(hit.normal, (Vec3fp{0, 0, 4096}));
    EXPECT_EQ(shadeHit(&hit, dir.y), 64 + 54);
}

TEST(TraceRay, RootsOfTheSphereTest) {
    struct Case {
        const char* what;
        Vec3fp centre;
        int32_t radius;
        bool hits;
        Vec3fp point;
        Vec3fp normal;
    };
    const Case cases[] = {
        // disc exactly 0: both roots are fpMul(-b, inv).
        {"touching", {0, 0, 8192}, 0, true, {0, 0, 8192}, {0, 0, 0}},
        // The eye inside the sphere: the near root is negative, the far one counts.
        {"inside", {0, 0, 0}, 1024, true, {0, 0, 1024}, {0, 0, -4096}},
        {"behind", {0, 0, -8192}, 1024, false, {}, {}},
    };
    for (const Case& c : cases) {
        placeSpheres(c.centre, farAway, farAway);
        sphere[0].radius = c.radius;
        calcABCD(&sphere[0]);
        const Hit hit = traceGrid(100, 160);
        if (c.hits) {
            EXPECT_EQ(hit.object, &sphere[0]) << c.what;
            EXPECT_EQ(hit.point, c.point) << c.what;
            EXPECT_EQ(hit.normal, c.normal) << c.what;
        } else {
            EXPECT_EQ(hit.object, &nothing) << c.what;  // row 100 never meets the floor
        }
        sphere[0].radius = 1024;
    }
}

TEST(TraceRay, NearestSphereWinsAndTiesKeepTheLowerNumber) {
    placeSpheres(farAway, {0, 0, 8192}, {0, 0, 8192});
    EXPECT_EQ(traceGrid(100, 160).object, &sphere[1]);
    placeSpheres({0, 0, 8192}, {0, 0, 8192}, farAway);
    EXPECT_EQ(traceGrid(100, 160).object, &sphere[0]);
    placeSpheres({0, 0, 12288}, {0, 0, 10240}, {0, 0, 8192});
    EXPECT_EQ(traceGrid(100, 160).object, &sphere[2]);
    placeSpheres({0, 0, 8192}, {0, 0, 12288}, {0, 0, 10240});
    EXPECT_EQ(traceGrid(100, 160).object, &sphere[0]);
}

TEST(TraceRay, SphereWinsOverTheFloorWhateverTheDistance) {
    // A sphere beyond the floor's meeting point on the bottom row still wins.
    placeSpheres({-8000, -4950, 8192}, farAway, farAway);
    EXPECT_EQ(traceGrid(199, 0).object, &sphere[0]);
}

TEST(TraceRay, MissAboveTheHorizonWritesOnlyTheObject) {
    placeSpheres(farAway, farAway, farAway);
    for (int r : {0, 50, 100}) {
        Hit hit;
        hit.point = {1, 2, 3};
        hit.normal = {4, 5, 6};
        traceRay(dirAt(r, 17), varsAt(r, 17), &hit, r);
        EXPECT_EQ(hit.object, &nothing) << r;
        EXPECT_EQ(hit.point, (Vec3fp{1, 2, 3})) << r;
        EXPECT_EQ(hit.normal, (Vec3fp{4, 5, 6})) << r;
    }
}

TEST(TraceRay, FloorPointsIncludingWrappedProducts) {
    placeSpheres(farAway, farAway, farAway);
    planeTicks = 0;
    Hit hit;
    hit.normal = {4, 5, 6};
    traceRay(dirAt(199, 0), varsAt(199, 0), &hit, 199);
    EXPECT_EQ(hit.object, &plane);
    EXPECT_EQ(hit.point, (Vec3fp{-6620, -4096, 6778}));
    EXPECT_EQ(hit.normal, (Vec3fp{4, 5, 6}));  // a floor hit writes no normal
    EXPECT_EQ(shadeHit(&hit, dirAt(199, 0)->y), 38);

    // Row 101 meets the floor so far away that the products wrap.
    traceRay(dirAt(101, 320), varsAt(101, 320), &hit, 101);
    EXPECT_EQ(hit.object, &plane);
    EXPECT_EQ(hit.point, (Vec3fp{-393217, -4096, -377488}));
}

TEST(ShadeNormal, ClampsToTheFamily) {
    initOnce();
    struct Case {
        Vec3fp n;
        int32_t family;
        uint8_t value;
    };
    // With n = (0, 0, z) the Lambert term is fpMul(3475, z).
    const Case cases[] = {
        {{-992, -1985, 3475}, 2, 128 + 63},  // L = 4149
        {{0, 0, 4753}, 1, 64 + 63},          // L = 4032
        {{0, 0, 4752}, 1, 64 + 62},          // L = 4031
        {{0, 0, 76}, 3, 192 + 1},            // L = 64
        {{0, 0, 75}, 3, 192 + 0},            // L = 63
        {{0, 0, -4096}, 3, 192 + 0},         // facing away
        {{0, 0, 40000}, 3, 255},             // far beyond 1.0 stays in family 3
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shadeNormal(&c.n, c.family), c.value) << c.n.z;
    }
}

TEST(ShadeFloor, BrightnessAndChecker) {
    initOnce();
    struct Case {
        int32_t ticks, px, pz, dirY, B;
        uint8_t value;
    };
    const Case cases[] = {
        {0, 4096, 0, -2475, -4096, 38},    // light square, bottom row
        {0, 0, 0, -2475, -4096, 0},        // dark square
        {0, 4096, 4096, -2475, -4096, 0},  // x and z both odd: dark
        {4096, 0, 0, -2475, -4096, 38},    // the phase moves the pattern along z
        {0, 4096, 0, 0, -4096, 0},         // horizon: no light
        {0, 4096, 0, 25, -4096, 0},        // above the horizon: f below 0 becomes 0
        {0, 4096, 0, -4096, -4096, 63},    // P above 0xFFFFFF saturates f at 4095
        {0, 4096, 0, -4095, -4096, 63},    // P = 0xFFF000: f = 4095
        {0, 4096, 0, -2475, 0, 0},         // B 0 (an object other than the floor)
        {0, -1, 0, -2475, -4096, 38},      // negative coordinates: bit 12 of -1 is set
    };
    for (const Case& c : cases) {
        planeTicks = c.ticks;
        EXPECT_EQ(shadeFloor(c.px, c.pz, c.dirY, c.B), c.value)
            << c.ticks << " " << c.px << " " << c.pz << " " << c.dirY << " " << c.B;
    }
    planeTicks = 0;
}

TEST(ShadeHit, ByKind) {
    initOnce();
    Hit hit;
    hit.normal = {-992, -1985, 3475};
    hit.point = {4096, 0, 0};
    EXPECT_EQ(shadeHit(&hit, -2475), 0);  // null object
    hit.object = &nothing;
    EXPECT_EQ(shadeHit(&hit, -2475), 0);
    hit.object = &plane;
    planeTicks = 0;
    EXPECT_EQ(shadeHit(&hit, -2475), 38);
    hit.object = &sphere[2];
    EXPECT_EQ(shadeHit(&hit, -2475), 255);
    Object odd;
    odd.kind = 7;
    hit.object = &odd;
    EXPECT_EQ(shadeHit(&hit, -2475), 0);
}

}  // namespace
}  // namespace raytrac1_test
