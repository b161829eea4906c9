// Ray casts and shading on their own: tie rules, skips, tangents, and the shading examples.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/raytrac0/hall_fixture.h"

using namespace raytrac0;

namespace {

// Every sphere and shaft moved far out of the test rays' way, both planes parallel to
// every test ray (a zero normal); a test then places the objects it needs.
void emptyScene() {
    setupScene();
    const SceneTables s = sceneTables();
    for (int k = 0; k < NUM_PLANES; ++k) {
        s.plane[k].abc[0] = s.plane[k].abc[1] = s.plane[k].abc[2] = 0;
    }
    auto park = [](Object* o) {
        o->position = {1000, 1000, -1000};
        o->radius = 1;
        o->topY = 2000;
        calcABCD(o);
    };
    for (int k = 0; k < NUM_SPHERES; ++k) park(&s.sphere[k]);
    for (int k = 0; k < NUM_CYLINDERS; ++k) park(&s.cylinder[k]);
}

void place(Object* o, Vec3 position, float radius, float topY = 100) {
    o->position = position;
    o->radius = radius;
    o->topY = topY;
    calcABCD(o);
}

void horizontalPlane(Object* o, float y) {
    o->abc[0] = 0;
    o->abc[1] = -1;
    o->abc[2] = 0;
    o->d = y;  // -y + D = 0
}

const Vec3 kAhead{0, 0, 1};

}  // namespace

TEST(TruncToInt32, TowardZeroAndIndefiniteOutOfRange) {
    constexpr int32_t integerIndefinite = std::numeric_limits<int32_t>::min();
    const Ext nan = std::numeric_limits<Ext>::quiet_NaN();
    const Ext inf = std::numeric_limits<Ext>::infinity();
    const struct {
        Ext in;
        int32_t out;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {-0.5, 0},
        {2147483647.9, 2147483647},
        {2147483648.0, integerIndefinite},
        {-2147483648.9, -2147483647 - 1},
        {-2147483649.0, integerIndefinite},
        {1e30, integerIndefinite},
        {nan, integerIndefinite},
        {inf, integerIndefinite},
        {-inf, integerIndefinite},
    };
    for (const auto& c : cases) EXPECT_EQ(truncToInt32(c.in), c.out) << double(c.in);
}

TEST(PrimaryRay, TiesKeepTheObjectTestedFirst) {
    emptyScene();
    const SceneTables s = sceneTables();
    place(&s.sphere[7], {0, 0, 20}, 2);
    place(&s.sphere[3], {0, 0, 20}, 2);
    Hit h = castPrimaryRay(&kAhead, 2.0f);
    EXPECT_EQ(h.object, &s.sphere[3]);
    EXPECT_EQ(h.t, 18);

    place(&s.cylinder[9], {0, 0, 20}, 2);
    place(&s.cylinder[5], {0, 0, 20}, 2);
    h = castPrimaryRay(&kAhead, 2.0f);
    EXPECT_EQ(h.object, &s.sphere[3]);  // a sphere beats a shaft at the same distance

    place(&s.sphere[3], {1000, 1000, -1000}, 1);
    place(&s.sphere[7], {1000, 1000, -1000}, 1);
    h = castPrimaryRay(&kAhead, 2.0f);
    EXPECT_EQ(h.object, &s.cylinder[5]);
    EXPECT_EQ(h.t, 18);
}

TEST(PrimaryRay, SecondPlaneReplacesTheFirstWithoutComparing) {
    emptyScene();
    const SceneTables s = sceneTables();
    horizontalPlane(&s.plane[0], -5);
    horizontalPlane(&s.plane[1], -20);
    Vec3 down{0, -1, 1};
    Vnormalize(&down);
    Hit h = castPrimaryRay(&down, 2.0f);
    EXPECT_EQ(h.object, &s.plane[1]);  // farther, yet it replaces plane 0
    EXPECT_NEAR(double(h.t), 20 * std::sqrt(2.0), 1e-5);

    // A sphere nearer than the plane takes the hit; a farther one does not.
    place(&s.sphere[0], {0, -2, 2}, 1);
    EXPECT_EQ(castPrimaryRay(&down, 2.0f).object, &s.sphere[0]);
    place(&s.sphere[0], {0, -30, 30}, 1);
    EXPECT_EQ(castPrimaryRay(&down, 2.0f).object, &s.plane[1]);

    // A horizontal ray misses both planes and nothing else is there.
    h = castPrimaryRay(&kAhead, 2.0f);
    EXPECT_EQ(h.object, nullptr);
    EXPECT_EQ(h.t, NO_HIT_DIST);
}

TEST(PrimaryRay, TangentAndTopCut) {
    emptyScene();
    const SceneTables s = sceneTables();
    place(&s.sphere[0], {2, 0, 20}, 2);  // disc exactly 0
    Hit h = castPrimaryRay(&kAhead, 2.0f);
    EXPECT_EQ(h.object, &s.sphere[0]);
    EXPECT_EQ(h.t, 20);

    place(&s.sphere[0], {1000, 1000, -1000}, 1);
    place(&s.cylinder[0], {0, 0, 20}, 2, 0.0f);  // the ray meets the shaft at height 0
    EXPECT_EQ(castPrimaryRay(&kAhead, 2.0f).object, nullptr);  // strict test
    place(&s.cylinder[0], {0, 0, 20}, 2, 1e-6f);
    EXPECT_EQ(castPrimaryRay(&kAhead, 2.0f).object, &s.cylinder[0]);

    // twoA of 0 skips the spheres.
    place(&s.sphere[0], {0, 0, 10}, 2);
    EXPECT_EQ(castPrimaryRay(&kAhead, 0.0f).object, &s.cylinder[0]);
}

TEST(ReflectedRay, ShaftsHaveNoTopAndTiesKeepTheFirst) {
    emptyScene();
    const SceneTables s = sceneTables();
    place(&s.cylinder[0], {0, 0, 20}, 2, -100);
    const Vec3 high{0, 50, 0};
    Hit h = castReflectedRay(&high, &kAhead, nullptr);
    EXPECT_EQ(h.object, &s.cylinder[0]);
    EXPECT_EQ(h.t, 18);

    const Vec3 origin{0, 0, 0};
    place(&s.cylinder[2], {0, 0, 20}, 2);
    place(&s.sphere[10], {0, 0, 20}, 2);
    place(&s.sphere[12], {0, 0, 20}, 2);
    h = castReflectedRay(&origin, &kAhead, nullptr);
    EXPECT_EQ(h.object, &s.sphere[10]);
    EXPECT_EQ(h.t, 18);
    // The object the ray leaves is skipped.
    EXPECT_EQ(castReflectedRay(&origin, &kAhead, &s.sphere[10]).object, &s.sphere[12]);
}

TEST(ReflectedRay, NeverReportsTheMirrorItLeaves) {
    setupScene();
    const SceneTables s = sceneTables();
    const Object* mirror = &s.sphere[MIRROR];
    // A start a hair inside the mirror's bottom, straight down: r.x = r.z = 0 makes the
    // cylinder terms not-a-number, and no shaft is hit.
    const Vec3 o{12, 0.00001f, 48};
    const Vec3 down{0, -1, 0};
    Hit h = castReflectedRay(&o, &down, mirror);
    EXPECT_EQ(h.object, &s.plane[1]);
    EXPECT_NEAR(double(h.t), 12.00001, 1e-5);
    // Without the skip the far root inside the mirror would win.
    h = castReflectedRay(&o, &down, nullptr);
    EXPECT_EQ(h.object, mirror);
    EXPECT_LT(h.t, Ext{0.001});
}

namespace {

Object curved(int32_t kind) {
    Object o{};
    o.kind = kind;
    o.radius = 1;
    calcABCD(&o);  // centre at the origin
    return o;
}

// A unit vector at right angles to v (v not along z).
Vec3 across(const Vec3& v) {
    Vec3 w{v.y, -v.x, 0};
    Vnormalize(&w);
    return w;
}

}  // namespace

TEST(Shading, DiffuseBounds) {
    setFrameLight();
    const Vec3 light = *sceneTables().lightDir;
    EXPECT_EQ(hall::g8(light.x), "0.24077171");
    EXPECT_EQ(hall::g8(light.y), "0.48154342");
    EXPECT_EQ(hall::g8(light.z), "-0.84270096");
    const Vec3 w = across(light);
    Vec3 w2;
    Vcross(&light, &w, &w2);
    Vnormalize(&w2);
    const Vec3 away{-light.x, -light.y, -light.z};
    const Object sphere = curved(KIND_SPHERE);

    // (point = normal on a unit sphere at the origin, incident, shade); the incident
    // vectors leave a reflection at right angles to the light: no specular part.
    const struct {
        Vec3 point, incident;
        int32_t shade;
    } cases[] = {
        {light, w, 46},  // 47 x 0.99999999 truncates to 46
        {w, w2, 0},      // at right angles
        {away, w, 0},    // facing away: never negative
    };
    for (const auto& c : cases) {
        Vec3 normal, reflected;
        EXPECT_EQ(shadeSurface(&sphere, &c.point, &c.incident, &normal, &reflected), c.shade);
    }
}

TEST(Shading, SpecularOfPointNineNine) {
    setFrameLight();
    const Vec3 light = *sceneTables().lightDir;
    Vec3 n{light.z, 0, -light.x};  // horizontal, at right angles to the light
    Vnormalize(&n);
    // Incident mirrored about n into R = 0.99 light + s n, so v = 0.99.
    const Ext k = Ext{99} / 100;
    const Ext s = squareRoot(1 - k * k);
    const Vec3 incident{float(k * light.x - s * n.x), float(k * light.y - s * n.y),
                        float(k * light.z - s * n.z)};
    for (int32_t kind : {KIND_SPHERE, KIND_CYLINDER}) {
        Object o = curved(kind);
        Vec3 point = n;
        if (kind == KIND_CYLINDER) point.y = 123;  // a shaft's normal ignores the height
        Vec3 normal, reflected;
        // trunc(15 x 0.99^16) = trunc(12.78)
        EXPECT_EQ(shadeSurface(&o, &point, &incident, &normal, &reflected), 12) << kind;
        EXPECT_NEAR(double(Vdot(&light, &reflected)), 0.99, 1e-6);
    }
}

TEST(Shading, CylinderNormalIsHorizontal) {
    setFrameLight();
    Object o{};
    o.kind = KIND_CYLINDER;
    o.position = {3, 50, 4};
    o.radius = 1;
    calcABCD(&o);
    const Vec3 point{6, 9, 8};
    const Vec3 incident{0, 0, 1};
    Vec3 normal, reflected;
    shadeSurface(&o, &point, &incident, &normal, &reflected);
    EXPECT_EQ(normal.x, 0.6f);
    EXPECT_EQ(normal.y, 0.0f);
    EXPECT_EQ(normal.z, 0.8f);
}

TEST(Shading, FloorColumnsWrapBelowZero) {
    setupScene();
    setFrameLight();
    const SceneTables s = sceneTables();
    const Vec3 down{0, -1, 0};  // f = 1
    // z = 0 gives row trunc(35.2) = 35; its texels: column 0 is 32, columns 1 and 63 are 28.
    ASSERT_EQ(s.floorTex[35 * 64 + 0], 32);
    ASSERT_EQ(s.floorTex[35 * 64 + 1], 28);
    ASSERT_EQ(s.floorTex[35 * 64 + 63], 28);
    const struct {
        float x;
        int32_t shade;
    } cases[] = {
        {-4.0f, 63},  // column 0: p = 8192, above 8191
        {-4.1f, 63},  // -0.8 truncates to column 0
        {-4.2f, 56},  // -1.6 truncates to -1, column 63: p = 7168
        {-3.9f, 63},  // 0.8: column 0 again, twice as wide around the seam
        {-3.8f, 56},  // column 1
    };
    for (const auto& c : cases) {
        const Vec3 point{c.x, -12, 0};
        Vec3 normal, reflected{7, 7, 7};
        EXPECT_EQ(shadeSurface(&s.plane[1], &point, &down, &normal, &reflected), c.shade) << c.x;
        EXPECT_EQ(normal.y, -1.0f);
        EXPECT_EQ(reflected.x, 7.0f);  // a plane leaves the reflected slot alone
    }
    // Seen from its far side the floor is black.
    const Vec3 up{0, 1, 0};
    const Vec3 point{-4, -12, 0};
    Vec3 normal, reflected;
    EXPECT_EQ(shadeSurface(&s.plane[1], &point, &up, &normal, &reflected), 0);
}

TEST(Shading, CeilingAtAGrazingAngle) {
    setupScene();
    setFrameLight();
    const SceneTables s = sceneTables();
    int at = -1;
    for (int k = 0; k < CEILING_SIZE * CEILING_SIZE && at < 0; ++k) {
        if (s.ceilingTex[k] == 40) at = k;
    }
    ASSERT_GE(at, 0) << "no texel of 40 in the ceiling";
    const int row = at / CEILING_SIZE, column = at % CEILING_SIZE;
    // A point in the middle of that texel: row = trunc(128 + 2.6667 z), column =
    // trunc(1.3333 x + 64), both masked by 127.
    const Vec3 point{float(((column + Ext{0.5}) / CEILING_SIZE - Ext{0.5}) * 96), 16,
                     float(((row + Ext{0.5}) / CEILING_SIZE - 1) * 48)};
    const Vec3 incident{0, 0.1f, 0.99f};  // f = 0.1: trunc(25.6) = 25, p = 1000
    Vec3 normal, reflected;
    EXPECT_EQ(shadeSurface(&s.plane[0], &point, &incident, &normal, &reflected), 7);
    EXPECT_EQ(normal.y, 1.0f);  // the ceiling's normal is turned away from the eye
}

TEST(Shading, HugeOrUndefinedCoordinatesStayInTheTexture) {
    setupScene();
    setFrameLight();
    const SceneTables s = sceneTables();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vec3 points[] = {{1e30f, -12, -1e30f}, {nan, -12, nan}, {3e9f, 16, 3e9f}};
    const Vec3 down{0, -1, 0};
    for (const Vec3& p : points) {
        for (int k = 0; k < NUM_PLANES; ++k) {
            Vec3 normal, reflected;
            const int32_t shade = shadeSurface(&s.plane[k], &p, &down, &normal, &reflected);
            EXPECT_GE(shade, 0);
            EXPECT_LE(shade, 63);
        }
    }
}
