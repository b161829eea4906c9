// The fast engine's bounded doubles: every bound holds the extended-precision result of the
// same operations on the same inputs, the decisions they allow are the exact ones, and a
// divisor whose interval reaches 0 gives up.
#include "raytrace/raytrac0_fast/bounded.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace raytrac0;

namespace {

using Ext = long double;

// Single-precision values of varied magnitude and sign, from a fixed sequence.
struct Floats {
    uint32_t seed = 2024;
    float next() {
        seed = seed * 1664525u + 1013904223u;
        const float m = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23);
        return std::ldexp(m, int(seed & 15) - 6);
    }
};

// v in every lane (DLanes{} + v would turn -0 into +0).
DLanes lanesOf(double v) {
    DLanes lanes;
    for (int i = 0; i < laneCount; ++i) lanes[i] = v;
    return lanes;
}

bool holds(Bounded<double> b, Ext exact) {
    return Ext(lowEnd(b)) <= exact && exact <= Ext(highEnd(b));
}

}  // namespace

TEST(BoundedDouble, BoundsHoldTheExtendedResult) {
    // One and two operations deep, as the engine chains them.
    Floats f;
    for (int i = 0; i < 20000; ++i) {
        const float a = f.next(), b = f.next(), c = f.next();
        const Bounded<double> x = sum2(double(a) * b, double(c));
        const Ext xe = Ext(a) * b + c;
        ASSERT_TRUE(holds(x, xe)) << i;
        const Bounded<double> y = sum3(double(a) * a, double(b) * c, double(c));
        const Ext ye = (Ext(a) * a + Ext(b) * c) + c;
        ASSERT_TRUE(holds(y, ye)) << i;
        ASSERT_TRUE(holds(x * y, xe * ye)) << i;
        ASSERT_TRUE(holds(timesExact(x, double(b)), xe * b)) << i;
        ASSERT_TRUE(holds(x - y, xe - ye)) << i;
        if (std::fabs(y.v) > 2 * y.e) {
            ASSERT_TRUE(holds(x / y, xe / ye)) << i;
        }
        if (y.v > 2 * y.e) {
            ASSERT_TRUE(holds(sqrtOf(y), std::sqrt(ye))) << i;
            ASSERT_TRUE(holds(Divisor<double>(y).divide(x), xe / ye)) << i;
        }
        // The two-sum error makes the difference whole; where it is 0, the double
        // difference is the extended one.
        const TwoDifference<double> d = twoDifference(double(a), double(b));
        ASSERT_EQ(Ext(d.v) + Ext(d.err), Ext(a) - Ext(b)) << i;
        ASSERT_TRUE(holds(difference(double(a), double(b)), Ext(a) - Ext(b))) << i;
    }
}

TEST(BoundedDouble, RelativeEndsHoldTheWidenedInterval) {
    Floats f;
    for (int i = 0; i < 20000; ++i) {
        // Values with all 53 bits, of either sign, and the smallest and largest mantissas.
        const double v = i == 0   ? 1.0
                         : i == 1 ? -std::nextafter(2.0, 0.0)
                                  : double(f.next()) * (1 + 0x1p-30 * f.next());
        const Ext reach = Ext(widenFactor) * unitRoundoff * std::fabs(v);
        const Ext lo = std::min(Ext(relativeEnd0(v)), Ext(relativeEnd1(v)));
        const Ext hi = std::max(Ext(relativeEnd0(v)), Ext(relativeEnd1(v)));
        ASSERT_LE(lo, Ext(v) - reach) << v;
        ASSERT_GE(hi, Ext(v) + reach) << v;
    }
}

TEST(BoundedDouble, ExactDifferencesHaveNoError) {
    // Differences that need a bit or two more than single precision are exact in double,
    // so their rounding to single precision (ties included) is the exact one.
    const struct {
        double a, b;
    } cases[] = {{3.9541306495666504, 12}, {15.979503631591797, 16}, {1, 0x1p-30}};
    for (const auto& c : cases) {
        const TwoDifference<double> d = twoDifference(c.a, c.b);
        EXPECT_EQ(d.err, 0.0) << c.a << " - " << c.b;
        EXPECT_EQ(Ext(d.v), Ext(c.a) - Ext(c.b));
        EXPECT_EQ(difference(c.a, c.b).e, 0.0);
    }
    EXPECT_GT(difference(1.0, double(0x1p-60f) + double(0x1p-83f)).e, 0.0);
    // Single-precision values whose exponents lie far apart: not exact in double.
    EXPECT_NE(twoDifference(1.0, double(0x1p-60f) + double(0x1p-83f)).err, 0.0);
    // Not a number and infinity leave no error of 0: the lane is flagged.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(twoDifference(inf, 1.0).err == 0);
    EXPECT_FALSE(twoDifference(std::nan(""), 1.0).err == 0);
}

TEST(BoundedDouble, DivisorReachingZeroGivesUp) {
    // The bound must not come out negative (which would make a decision look certain).
    const Bounded<double> one{1, 0};
    for (const Bounded<double> d : {Bounded<double>{1e-3, 2e-3}, Bounded<double>{1e-3, 1e-3},
                                    Bounded<double>{-1e-3, 5e-3}, Bounded<double>{0, 0}}) {
        const Bounded<double> q = one / d;
        EXPECT_FALSE(q.e >= 0 && q.e < 1e300) << d.v << " +- " << d.e;
        EXPECT_FALSE(lowEnd(q) > 0 || highEnd(q) < 0) << d.v << " +- " << d.e;
        if (d.v > 0) {
            const Bounded<double> r = Divisor<double>(d).divide(one);
            EXPECT_FALSE(r.e >= 0 && r.e < 1e300) << d.v << " +- " << d.e;
        }
    }
}

TEST(BoundedDouble, RoundWithinIsCertainOnlyWhereTheWholeReachRoundsAlike) {
    // Values placed around the rounding boundaries of single-precision values, powers of two
    // (whose lower neighbour is nearer) among them: where roundWithin (and roundBetween) calls the
    // rounding certain, both ends of the reach round to its result; and a value well inside gets
    // it.
    Floats floats;
    for (int i = 0; i < 4000; ++i) {
        float f = floats.next();
        if (i % 4 == 0) f = std::ldexp(i % 8 == 0 ? 1.0f : -1.0f, i % 40 - 20);  // powers of two
        const double up = double(std::nextafter(f, std::numeric_limits<float>::infinity())) - f;
        const double down = f - double(std::nextafter(f, -std::numeric_limits<float>::infinity()));
        const double reach = std::ldexp(double(std::fabs(f)), -48) * (1 + i % 3);
        for (double at :
             {0.0, 0.5, -0.5, 0.49999, -0.49999, 0.25, -0.25, 0.4999999999, -0.4999999999}) {
            const double v = f + at * (at > 0 ? up : down);
            DLanes lanes = DLanes{} + v;
            LLanes unsure = LLanes{};
            const DLanes got = roundWithin(lanes, DLanes{} + reach, &unsure);
            if (unsure[0] != 0) {
                EXPECT_NE(std::fabs(at), 0.0) << f;  // f itself is never in doubt
                continue;
            }
            EXPECT_EQ(got[0], double(f)) << f << " " << at;
            EXPECT_EQ(float(v - reach), f) << f << " " << at;
            EXPECT_EQ(float(v + reach), f) << f << " " << at;
        }
        // roundBetween, for values away from 0 and the range's ends, decides as well.
        for (double at : {0.0, 0.5, -0.5, 0.49999, -0.49999, 0.4999999999, -0.4999999999}) {
            const double v = f + at * (at > 0 ? up : down);
            LLanes unsure = LLanes{};
            const DLanes got = roundBetween(DLanes{} + v, DLanes{} + reach, &unsure);
            if (unsure[0] != 0) {
                EXPECT_NE(std::fabs(at), 0.0) << f;
                continue;
            }
            EXPECT_EQ(got[0], double(f)) << f << " " << at;
            EXPECT_EQ(float(v - reach), f) << f << " " << at;
            EXPECT_EQ(float(v + reach), f) << f << " " << at;
        }
    }
    // Zero, values beyond the single-precision range, infinities and NaN are never certain.
    for (double v : {0.0, -0.0, 1e300, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        LLanes unsure = LLanes{};
        roundWithin(DLanes{} + v, DLanes{} + 0.0, &unsure);
        EXPECT_NE(unsure[0], 0) << v;
    }
}

TEST(BoundedDouble, RoundRelativeIsCertainOnlyWhereTheWidenedIntervalRoundsAlike) {
    // Values a few double units either side of the ties between single-precision values and
    // of the singles themselves, powers of two among them: where roundRelative calls the
    // rounding certain, its result is the single nearest v and both ends of the widened
    // interval round to it; values at the tie and next to it are flagged.
    Floats floats;
    for (int i = 0; i < 4000; ++i) {
        float f = floats.next();
        if (i % 4 == 0) f = std::ldexp(i % 8 == 0 ? 1.0f : -1.0f, i % 40 - 20);  // powers of two
        const float g = std::nextafter(f, std::numeric_limits<float>::infinity());
        const double tie = (double(f) + double(g)) / 2;
        for (const double from : {tie, double(f)}) {
            for (int k = -40; k <= 40; ++k) {
                double v = from;
                for (int s = 0; s < std::abs(k); ++s)
                    v = std::nextafter(v, k > 0 ? INFINITY : -INFINITY);
                LLanes unsure = LLanes{};
                const DLanes got = roundRelative(lanesOf(v), &unsure);
                if (from == tie && std::abs(k) <= 8) {
                    EXPECT_NE(unsure[0], 0) << v;
                }
                if (unsure[0] != 0) continue;
                const Ext reach = Ext(widenFactor) * unitRoundoff * std::fabs(v);
                EXPECT_EQ(got[0], double(float(v))) << v;
                EXPECT_EQ(float(Ext(v) - reach), float(v)) << v;
                EXPECT_EQ(float(Ext(v) + reach), float(v)) << v;
            }
        }
    }
    // 0 keeps its sign and is certain; NaN and values below the normal single range are not.
    for (const double v : {0.0, -0.0}) {
        LLanes unsure = LLanes{};
        const DLanes got = roundRelative(lanesOf(v), &unsure);
        EXPECT_EQ(unsure[0], 0);
        EXPECT_EQ(std::signbit(got[0]), std::signbit(v));
        EXPECT_EQ(got[0], 0.0);
    }
    for (const double v : {std::numeric_limits<double>::quiet_NaN(), 1e-39, -0x1p-127}) {
        LLanes unsure = LLanes{};
        roundRelative(lanesOf(v), &unsure);
        EXPECT_NE(unsure[0], 0) << v;
    }
}
