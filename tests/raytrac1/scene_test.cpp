// Number format, set-up tables and scene objects.
#include <climits>

#include "fixture.h"

namespace raytrac1_test {
namespace {

TEST(FixedNumbers, ProductsRoundDownAndWrap) {
    struct Case {
        int32_t a, b, product;
    };
    // The low 32 bits of the product, read as signed, are shifted right by 12. 2684352000 becomes
    // -1610615296, and a 4096th of that is -393216.625, which rounds down to -393217.
    const Case cases[] = {
        {4096, 4096, 4096},
        {-1, 1, -1},  // rounds toward minus infinity
        {1, 1, 0},
        {-6620, 4096, -6620},
        {-8192, 4096, -8192},
        {671088, 4000, -393217},  // 2684352000 wraps negative
        {INT32_MIN, 2, 0},
        {INT32_MAX, INT32_MAX, 0},  // low 32 bits 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fpMul(c.a, c.b), c.product) << c.a << " x " << c.b;
    }
}

// Most inputs sit where plain signed arithmetic would overflow, which C++ leaves undefined. The
// two roundings differ: avg(-3, 0) is a shift and goes down to -2, while fpDiv(-1024, 4224) is
// -992.97 cut to -992.
TEST(FixedNumbers, WrappingHelpers) {
    EXPECT_EQ(wrapAdd(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(wrapSub(INT32_MIN, 1), INT32_MAX);
    EXPECT_EQ(wrapNeg(INT32_MIN), INT32_MIN);
    EXPECT_EQ(wrapShl(-4096, 12), -16777216);
    EXPECT_EQ(wrapShl(0x40000000, 1), INT32_MIN);
    EXPECT_EQ(wrapDiv(INT32_MIN, -1), INT32_MIN);
    EXPECT_EQ(wrapDiv(-7, 2), -3);  // truncates toward zero
    EXPECT_EQ(fpDiv(-1024, 4224), -992);
    EXPECT_EQ(avg(-3, 0), -2);
    EXPECT_EQ(avg(INT32_MAX, 1), INT32_MIN >> 1);
}

// The second result fits a length of 4224, not the exact 4253: the squares 256 + 1024 + 3136 make
// 4416, and its whole root 66 times 64 is 4224. The zero vector has no direction and must stay
// zero.
TEST(NormalizeFp, Examples) {
    EXPECT_EQ(normalizeFp(0, 0, 0), (Vec3fp{0, 0, 0}));
    EXPECT_EQ(normalizeFp(-1024, -2048, 3584), (Vec3fp{-992, -1985, 3475}));
    EXPECT_EQ(normalizeFp(0, 8192, 0), (Vec3fp{0, 4096, 0}));
}

TEST(Setup, LightDirection) {
    initOnce();
    EXPECT_EQ(lightDir0, (Vec3fp{-992, -1985, 3475}));
}

TEST(Setup, FloorTerms) {
    initOnce();
    EXPECT_EQ(plane.kind, KIND_PLANE);
    EXPECT_EQ(plane.abc, (Vec3fp{0, -4096, 0}));
    EXPECT_EQ(plane.d, -4096);
    EXPECT_EQ(plane.colorFamily, 0);
    EXPECT_EQ(nothing.kind, KIND_NOTHING);
}

TEST(Setup, Spheres) {
    initOnce();
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(sphere[k].kind, KIND_SPHERE);
        EXPECT_EQ(sphere[k].radius, 1024);
        // 4096 * 4096 / 1024, the reciprocal of the radius in the same number format.
        EXPECT_EQ(sphere[k].invRadius, 16384);
        EXPECT_EQ(sphere[k].colorFamily, k + 1);
        EXPECT_EQ(sphere[k].abc, sphere[k].position);
    }
}

TEST(CalcABCD, SphereConstantTerm) {
    Object s;
    s.kind = KIND_SPHERE;
    s.position = {0, 0, 8192};
    s.radius = 1024;
    calcABCD(&s);
    EXPECT_EQ(s.abc, (Vec3fp{0, 0, 8192}));
    // fpMul(8192, 8192) is 16384 and fpMul(1024, 1024) is 256; twice their difference is 32256.
    EXPECT_EQ(s.d, 2 * (16384 - 256));
}

// The normal lies along -y, so its dot product with this position would be 0. The expected d is
// the position's length negated instead.
TEST(CalcABCD, PlaneDistanceIgnoresDirectionOfPosition) {
    Object p;
    p.kind = KIND_PLANE;
    p.position = {0, 0, 8192};
    p.axisU = {4096, 0, 0};
    p.axisV = {0, 0, 4096};
    calcABCD(&p);
    EXPECT_EQ(p.abc, (Vec3fp{0, -4096, 0}));
    EXPECT_EQ(p.d, -8192);
}

TEST(CalcABCD, OtherKindsUnchanged) {
    Object o;
    o.position = {1, 2, 3};
    o.d = 77;
    calcABCD(&o);
    EXPECT_EQ(o.abc, (Vec3fp{0, 0, 0}));
    EXPECT_EQ(o.d, 77);
}

TEST(Setup, RayGrid) {
    initOnce();
    struct Case {
        int r, c;
        Vec3fp dir;
        int32_t twoA, invTwoA;
    };
    // Each direction is (25 * (c - 160), 25 * (100 - r), 4096). At row 0, column 0, twoA is 2 *
    // (3906 + 1525 + 4096) = 19054, and 16777216 / 19054 is cut to 880.
    const Case cases[] = {
        {0, 0, {-4000, 2500, 4096}, 19054, 880},
        {200, 320, {4000, -2500, 4096}, 19054, 880},
        {100, 160, {0, 0, 4096}, 8192, 2048},
        {199, 0, {-4000, -2475, 4096}, 18994, 883},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(*dirAt(c.r, c.c), c.dir) << c.r << "," << c.c;
        EXPECT_EQ(varsAt(c.r, c.c)->twoA, c.twoA) << c.r << "," << c.c;
        EXPECT_EQ(varsAt(c.r, c.c)->invTwoA, c.invTwoA) << c.r << "," << c.c;
    }
    for (int i = 0; i < GRID_ROWS * GRID_COLUMNS; ++i) {
        // ASSERT leaves the test here, before the next line could divide by zero.
        ASSERT_NE(perPixelPrecs.vars[i].twoA, 0) << i;
        ASSERT_EQ(perPixelPrecs.vars[i].invTwoA, 16777216 / perPixelPrecs.vars[i].twoA);
    }
}

TEST(Setup, FloorDistancePerRow) {
    initOnce();
    for (int r = 0; r < 100; ++r) EXPECT_LT(planeYt[r], 0) << r;
    EXPECT_EQ(planeYt[100], -1);  // parallel to the floor
    // The ray's y is -25 on this row, and -4096 * 4096 / -25 is cut to 671088. On row 200 y is
    // -2500, which gives 6710.
    EXPECT_EQ(planeYt[101], 671088);
    EXPECT_EQ(planeYt[200], 6710);
    // Starts at 102 because row 101 follows the -1 of row 100 and so cannot be smaller than it.
    for (int r = 102; r <= 200; ++r) {
        EXPECT_GT(planeYt[r], 0) << r;
        EXPECT_LT(planeYt[r], planeYt[r - 1]) << r;
    }
}

TEST(Setup, HitGridStartsEmpty) {
    initOnce();
    for (int i = 0; i < HIT_COLUMNS * HIT_ROWS; ++i) {
        ASSERT_EQ(hitBuffer[i].point, (Vec3fp{}));
        ASSERT_EQ(hitBuffer[i].normal, (Vec3fp{}));
    }
}

TEST(Setup, RepeatedSetupGivesTheSameTables) {
    initOnce();
    const Vec3fp* dirs = perPixelPrecs.dirs;
    const Vec3fp light = lightDir0;
    raytraceInit1();
    EXPECT_EQ(perPixelPrecs.dirs, dirs);  // reused, not leaked
    EXPECT_EQ(lightDir0, light);
    EXPECT_EQ(planeYt[101], 671088);
}

}  // namespace
}  // namespace raytrac1_test
