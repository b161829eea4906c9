/*
 * Checks the Vec3 functions against results worked out by hand. Most of them write through an
 * output pointer or change the vector in place, while Vdot and Vdist hand back an Extended value.
 * All comparisons are exact, with no tolerance, so the inputs are chosen to show where rounding
 * takes place: intermediate values must stay in the extended format, and a component is rounded to
 * float only when it is stored.
 */
#include "gfx/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Exact equality has two effects here: -0.0f matches 0.0f, and a NaN component matches nothing,
// not even NaN. That is why the NaN test checks its components one by one.
void expectVec(const Vec3& v, float x, float y, float z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

}  // namespace

TEST(Vector, DefaultIsZero) {
    expectVec(Vec3{}, 0.0f, 0.0f, 0.0f);
}

TEST(Vector, Normalize) {
    struct Case {
        Vec3 in;
        Vec3 out;
    };
    // The zero vector has no direction and must come back as zero. For 3, 4, 0 the length is 5,
    // which gives 3/5 and 4/5.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{3, 4, 0}, {0.6f, 0.8f, 0}},
        {{0, 0, -2}, {0, 0, -1}},
        {{1e-30f, 0, 0}, {1, 0, 0}},  // squared length 1e-60 is not zero in extended
        {{0, 1e-40f, 0}, {0, 1, 0}},  // a subnormal component
        {{3e38f, 3e38f, 0}, {0.70710678f, 0.70710678f, 0}},  // squared length beyond float
    };
    for (const Case& c : cases) {
        Vec3 v = c.in;
        Vnormalize(&v);
        expectVec(v, c.out.x, c.out.y, c.out.z);
    }
}

TEST(Vector, NormalizeLeavesNotANumberUnchanged) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Vec3 v{nan, 1, 2};
    Vnormalize(&v);
    EXPECT_TRUE(std::isnan(v.x));
    EXPECT_EQ(v.y, 1.0f);
    EXPECT_EQ(v.z, 2.0f);
}

TEST(Vector, Cross) {
    const Vec3 x{1, 0, 0}, y{0, 1, 0};
    Vec3 out;
    Vcross(&x, &y, &out);
    expectVec(out, 0, 0, 1);
    Vcross(&y, &x, &out);
    expectVec(out, 0, 0, -1);
}

TEST(Vector, CrossRoundsOnceAtTheStore) {
    // a.y * b.z - b.y * a.z = (1 + 2^-23)(1 - 2^-24) - 1 = 2^-24 - 2^-47: exact in the
    // extended format; rounding the product to single precision first would give 0.
    const Vec3 a{0, 1 + 0x1p-23f, 1};
    // The expected difference is 2^-47 times (2^23 - 1), which fits in a float's 24 bits, so the
    // final store loses nothing.
    const Vec3 b{0, 1, 1 - 0x1p-24f};
    Vec3 out;
    Vcross(&a, &b, &out);
    EXPECT_EQ(out.x, 0x1p-24f - 0x1p-47f);
}

TEST(Vector, AddSubScaleNegSet) {
    const Vec3 a{1, 2, 3}, b{0.5f, -4, 8};
    Vec3 out;
    Vadd(&a, &b, &out);
    expectVec(out, 1.5f, -2, 11);
    Vsub(&a, &b, &out);
    expectVec(out, 0.5f, 6, -5);
    Vscale(&a, &out, -2.5f);
    expectVec(out, -2.5f, -5, -7.5f);
    Vneg(&out);
    expectVec(out, 2.5f, 5, 7.5f);
    Vset(&b, &out);
    expectVec(out, 0.5f, -4, 8);
}

TEST(Vector, SubIntoSecondOperand) {
    const Vec3 a{5, 5, 5};
    // The output is also the second operand, so each component must be read before it is
    // overwritten: 5-1, 5-2, 5-3.
    Vec3 out{1, 2, 3};
    Vsub(&a, &out, &out);
    expectVec(out, 4, 3, 2);
}

TEST(Vector, ScaleInPlace) {
    Vec3 v{1, 2, 3};
    Vscale(&v, &v, 2);
    expectVec(v, 2, 4, 6);
}

TEST(Vector, DotAndDistReturnUnrounded) {
    // (1 + 2^-23)^2 = 1 + 2^-22 + 2^-46 needs 47 bits: kept by the extended result.
    const Vec3 a{1 + 0x1p-23f, 0, 0};
    // The literals have no f suffix, so the sum is formed in double, whose 53 bits hold it
    // exactly.
    EXPECT_EQ(Vdot(&a, &a), Extended{1 + 0x1p-22 + 0x1p-46});

    const Vec3 o{}, p{3, 4, 12};
    EXPECT_EQ(Vdist(&o, &p), Extended{13});
    EXPECT_EQ(Vdist(&p, &p), Extended{0});
    const Vec3 q{1, 1, 0};
    EXPECT_EQ(Vdist(&o, &q), squareRoot(Extended{2}));
}

TEST(Vector, DotWithItselfIsTheSquaredLengthNormalizeTests) {
    const Vec3 v{0.1f, -0.7f, 3.3f};
    // Widening comes before multiplying. Products of plain floats could be rounded to single
    // precision and miss the last bits that Vdot keeps.
    const Extended x = v.x, y = v.y, z = v.z;
    EXPECT_EQ(Vdot(&v, &v), x * x + y * y + z * z);
}
