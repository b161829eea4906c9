#include "numeric/extended.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// The software type against the x87 (where this machine has it), operation by operation,
// bit for bit: over a table of hard cases, every pair of them, and a random sample whose
// results are also pinned by a digest, so machines without the x87 check the same outcomes.
// (A compiler without unsigned __int128 has no software type: 32-bit x86.)

#ifdef RAYDEMO_HAS_SOFT_EXTENDED
namespace {

// Deterministic operands (splitmix64).
uint64_t nextBits(uint64_t& s) {
    uint64_t z = (s += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// A valid encoding: explicit integer bit set exactly for normals, infinities and NaNs.
SoftExtended make(bool neg, int biasedExp, uint64_t mant) {
    if (biasedExp == 0) {
        mant &= ~softext::topBit;
    } else {
        mant |= softext::topBit;
    }
    return SoftExtended::fromBits(static_cast<uint16_t>((neg ? 0x8000 : 0) | biasedExp), mant);
}

// Random operands in ranges that matter: near 1 (ties, carries, cancellation between close
// exponents), anywhere, near the subnormal boundary and near overflow; mantissas with long
// runs of ones or zeros make the round and sticky bits hard.
SoftExtended randomOperand(uint64_t& s, int mode) {
    const uint64_t r = nextBits(s);
    uint64_t mant = nextBits(s);
    switch (r & 3) {
        case 0:
            mant >>= (r >> 8) % 64;  // low bits only
            break;
        case 1:
            mant |= ~uint64_t{0} >> ((r >> 8) % 64);  // a run of ones
            break;
        default:
            break;
    }
    const bool neg = (r >> 16) & 1;
    int e;
    switch (mode) {
        case 0:
            e = 16383 + static_cast<int>((r >> 20) % 141) - 70;
            break;
        case 1:
            e = static_cast<int>((r >> 20) % 0x7FFF);
            break;
        case 2:
            e = static_cast<int>((r >> 20) % 130);
            break;
        default:
            e = 0x7FFE - static_cast<int>((r >> 20) % 70);
            break;
    }
    return make(neg, e, mant);
}

#ifdef RAYDEMO_X87_LONG_DOUBLE

bool sameBits(const SoftExtended& a, const SoftExtended& b) {
    if (isNaN(a) || isNaN(b)) return isNaN(a) && isNaN(b);  // payloads are not relied on
    return a.signExp == b.signExp && a.mant == b.mant;
}
template <typename T>
bool sameValue(T a, T b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every operation on (a, b) in both types; false and a message on the first difference.
testing::AssertionResult matches(const SoftExtended& a, const SoftExtended& b) {
    const long double x = toLongDouble(a), y = toLongDouble(b);
    auto fail = [&](const char* op) {
        return testing::AssertionFailure()
               << op << " of " << std::hexfloat << x << " and " << y << " (" << std::hex
               << a.signExp << ":" << a.mant << ", " << b.signExp << ":" << b.mant << ")";
    };
    if (!sameBits(a + b, toSoftExtended(x + y))) return fail("sum");
    if (!sameBits(a - b, toSoftExtended(x - y))) return fail("difference");
    if (!sameBits(a * b, toSoftExtended(x * y))) return fail("product");
    if (!sameBits(a / b, toSoftExtended(x / y))) return fail("quotient");
    if ((a < b) != (x < y) || (a <= b) != (x <= y) || (a > b) != (x > y) || (a >= b) != (x >= y) ||
        (a == b) != (x == y) || (a != b) != (x != y)) {
        return fail("comparison");
    }
    if (!sameBits(squareRoot(a), toSoftExtended(std::sqrt(x)))) return fail("square root");
    if (!sameBits(-a, toSoftExtended(-x))) return fail("negation");
    if (!sameValue(static_cast<float>(a), static_cast<float>(x))) return fail("to float");
    if (!sameValue(static_cast<double>(a), static_cast<double>(x))) return fail("to double");
    if (truncToInt32(a) != truncToInt32(x)) return fail("truncation");
    return testing::AssertionSuccess();
}

#endif

// Hard cases as long double values, written in hexadecimal so they are exact.
[[maybe_unused]] std::vector<SoftExtended> hardCases() {
    const uint64_t ones = ~uint64_t{0};
    std::vector<SoftExtended> v = {
        make(false, 0, 0),                               // +0
        make(false, 0, 1),                               // smallest subnormal
        make(false, 0, ones),                            // largest subnormal
        make(false, 0, uint64_t{1} << 62),               // half the smallest normal
        make(false, 1, 0),                               // smallest normal
        make(false, 1, 1),                               // just above it
        make(false, 0x7FFE, ones),                       // largest finite
        make(false, 0x7FFE, 0),                          // 2^16383
        make(false, 0x7FFF, 0),                          // infinity
        make(false, 0x7FFF, 0xC000000000000000u),        // a quiet NaN
        make(false, 16383, 0),                           // 1
        make(false, 16383, 1),                           // 1 + 2^-63
        make(false, 16383, ones),                        // 2 - 2^-63
        make(false, 16382, ones),                        // 1 - 2^-64
        make(false, 16383 - 64, 0),                      // 2^-64: a tie when added to 1
        make(false, 16383 - 65, uint64_t{1} << 62 | 1),  // just above 3 x 2^-66
        make(false, 16383 - 63, ones),                   // just below 2^-62
        make(false, 16383 + 1, uint64_t{1} << 62),       // 3
        make(false, 16383 + 63, 0),                      // 2^63
        make(false, 16383 + 63, ones),                   // 2^64 - 1
        make(false, 16383 + 31, 0),                      // 2^31
        make(false, 16383 + 30, ones),                   // just below 2^31
        make(false, 16383 + 31, uint64_t{1} << 31),      // 2^31 + 1/2
    };
    // Float and double boundaries: largest finite, its rounding midpoint to infinity, the
    // smallest normal, the smallest subnormal and half of it, 1 + half an ulp (a tie); and
    // the values nearest to 1/3, 0.1 and two just inside the 32-bit range.
    for (const double d :
         {0x1.fffffep127, 0x1.ffffffp127, 0x1p-126, 0x1p-149, 0x1p-150, 0x1.8p-150, 1 + 0x1p-24,
          1 + 0x3p-24, 0x1.fffffffffffffp1023, 0x1p-1022, 0x1p-1074}) {
        v.push_back(d);
    }
    const SoftExtended one = 1, half = 0.5, ten = 10, tiny = 0x1p-1074;
    v.push_back(SoftExtended(0x1.fffffffffffffp1023) + SoftExtended(0x1p970));
    v.push_back(tiny * half);
    v.push_back(one + SoftExtended(0x1p-53));
    v.push_back(SoftExtended(0x1p-1022) - tiny * half);
    v.push_back(one / 3);
    v.push_back(one / ten);
    v.push_back(SoftExtended(int64_t{21474836479}) / ten);
    v.push_back(SoftExtended(int64_t{-21474836489}) / ten);
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i) v.push_back(-v[i]);
    return v;
}

// FNV-1a over a result's bits.
void mix(uint64_t& h, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        h ^= (v >> (8 * i)) & 0xFF;
        h *= 0x100000001B3u;
    }
}
void mix(uint64_t& h, const SoftExtended& v) {
    mix(h, v.mant);
    mix(h, v.signExp);
}

// Every operation's result on (a, b) into the digest.
void mixResults(uint64_t& digest, const SoftExtended& a, const SoftExtended& b) {
    for (const SoftExtended& r : {a + b, a - b, a * b, a / b, squareRoot(a), -a}) mix(digest, r);
    mix(digest, softext::bitsOf<uint32_t>(static_cast<float>(a)));
    mix(digest, softext::bitsOf<uint64_t>(static_cast<double>(a)));
    mix(digest, static_cast<uint64_t>(static_cast<uint32_t>(truncToInt32(a))) |
                    uint64_t{a < b} << 32 | uint64_t{a <= b} << 33 | uint64_t{a > b} << 34 |
                    uint64_t{a >= b} << 35 | uint64_t{a == b} << 36 | uint64_t{a != b} << 37);
}

}  // namespace

// Where this machine has no x87, the digests alone check the results.
TEST(SoftExtended, EveryPairOfHardCases) {
    const std::vector<SoftExtended> v = hardCases();
    uint64_t digest = 0xCBF29CE484222325u;
    for (const SoftExtended& a : v) {
        for (const SoftExtended& b : v) {
#ifdef RAYDEMO_X87_LONG_DOUBLE
            ASSERT_TRUE(matches(a, b));
#endif
            mixResults(digest, a, b);
        }
    }
    EXPECT_EQ(digest, 0x2c300198861c46bdu) << std::hex << digest;
}

TEST(SoftExtended, RandomSampleMatchesTheHardwareAndItsDigest) {
    // 4 modes x 60,000 pairs x 15 operations: about 3.6 million results.
    uint64_t seed = 2024;
    uint64_t digest = 0xCBF29CE484222325u;
    for (int mode = 0; mode < 4; ++mode) {
        for (int i = 0; i < 60000; ++i) {
            const SoftExtended a = randomOperand(seed, mode);
            // The second operand: of the same kind, near 1 (so results stay near a's range),
            // or a close neighbour of a (cancellation).
            SoftExtended b;
            switch (i % 3) {
                case 0:
                    b = randomOperand(seed, mode);
                    break;
                case 1:
                    b = randomOperand(seed, 0);
                    break;
                default:
                    b = make(softext::negative(a) != ((i / 3) & 1), softext::biased(a),
                             a.mant + nextBits(seed) % 5);
                    break;
            }
#ifdef RAYDEMO_X87_LONG_DOUBLE
            ASSERT_TRUE(matches(a, b));
#endif
            mixResults(digest, a, b);
        }
    }
    EXPECT_EQ(digest, 0x3e25dcd21a53f8b2u) << std::hex << digest;
}

TEST(SoftExtended, ConversionsFromFloatDoubleAndIntegers) {
    uint64_t seed = 7;
    uint64_t digest = 0xCBF29CE484222325u;
    for (int i = 0; i < 200000; ++i) {
        const uint64_t bits = nextBits(seed);
        const float f = softext::bitsOf<float>(static_cast<uint32_t>(bits));
        const double d = softext::bitsOf<double>(bits);
        const auto i64 = static_cast<int64_t>(bits >> (bits % 64));
        const auto i32 = static_cast<int32_t>(bits);
        const uint64_t u64 = bits;
#ifdef RAYDEMO_X87_LONG_DOUBLE
        ASSERT_TRUE(sameBits(SoftExtended(f), toSoftExtended(f))) << std::hexfloat << f;
        ASSERT_TRUE(sameBits(SoftExtended(d), toSoftExtended(d))) << std::hexfloat << d;
        ASSERT_TRUE(sameBits(SoftExtended(i64), toSoftExtended(static_cast<long double>(i64))));
        ASSERT_TRUE(sameBits(SoftExtended(-i64), toSoftExtended(static_cast<long double>(-i64))));
        ASSERT_TRUE(sameBits(SoftExtended(i32), toSoftExtended(i32)));
        ASSERT_TRUE(sameBits(SoftExtended(u64), toSoftExtended(static_cast<long double>(u64))));
#endif
        // Exact both ways: a float or double comes back unchanged.
        ASSERT_TRUE(std::isnan(f) || static_cast<float>(SoftExtended(f)) == f);
        ASSERT_TRUE(std::isnan(d) || static_cast<double>(SoftExtended(d)) == d);
        for (const SoftExtended& r : {SoftExtended(f), SoftExtended(d), SoftExtended(i64),
                                      SoftExtended(i32), SoftExtended(u64)}) {
            mix(digest, r);
        }
    }
    EXPECT_EQ(digest, 0x4bf0be70d86d99aeu) << std::hex << digest;
}

TEST(SoftExtended, ExceptionsMasked) {
    const SoftExtended zero = 0, one = 1, inf = one / zero;
    EXPECT_TRUE(inf > std::numeric_limits<double>::max());
    EXPECT_TRUE((-one / zero) < -std::numeric_limits<double>::max());
    EXPECT_TRUE(isNaN(zero / zero));
    EXPECT_TRUE(isNaN(inf - inf));
    EXPECT_TRUE(isNaN(inf * zero));
    EXPECT_TRUE(isNaN(squareRoot(-one)));
    const SoftExtended nan = zero / zero;
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
    EXPECT_FALSE(nan < one || nan > one || nan <= one || nan >= one);
    EXPECT_EQ(truncToInt32(nan), INT32_MIN);
    EXPECT_EQ(truncToInt32(inf), INT32_MIN);
    // The sign of zero: x - x is +0, -0 + -0 is -0, and comparisons ignore it.
    EXPECT_EQ((one - one).signExp, 0);
    EXPECT_EQ(((-zero) + (-zero)).signExp, 0x8000);
    EXPECT_TRUE(-zero == zero);
}
#endif  // RAYDEMO_HAS_SOFT_EXTENDED

#ifdef RAYDEMO_X87_LONG_DOUBLE
TEST(LongDouble, TruncationNearIntegers) {
    // truncToInt32 on the x87 type goes through a double; values a hair from an integer are where a
    // careless version would be off by one. In range, C++'s own conversion is the reference.
    for (long n : {0L, 1L, 2L, 3L, 47L, 63L, 255L, 8191L, 12345678L, 2147483646L}) {
        for (int sign : {1, -1}) {
            const long double base = sign * n;
            for (long double v : {base, std::nextafter(base, -1e12L), std::nextafter(base, 1e12L),
                                  base + 0.5L, base - 0.5L, base + 1e-17L, base - 1e-17L}) {
                if (!(v > -2147483649.0L && v < 2147483648.0L)) continue;
                ASSERT_EQ(truncToInt32(v), static_cast<int32_t>(v)) << double(v);
            }
        }
    }
}
#endif
