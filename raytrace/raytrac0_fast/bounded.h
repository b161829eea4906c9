// Doubles that carry a bound on their distance from the renderer's 80-bit value.
//
// The fast engine computes most pixels in double, several at a time, and keeps with every
// quantity a bound e on |double value - value of the extended-precision computation|.
// Each operation adds the propagated bounds of its operands and U times its result, where
// U = 2^-50 is four times the sum of the double and the extended unit roundoffs (one
// rounding each side), the factor covering the roundings of the bound arithmetic itself.
// Every decision that the exact computation makes (a rounding to single precision, a
// truncation, a comparison) is taken only when every value within the bound, widened once
// more by widenFactor, gives the same outcome; otherwise the pixel is flagged and redone in the
// exact arithmetic. NaN in a value or a bound makes every test fail, so it flags too.
//
// The operations work on one double or on a group of lanes (GCC and clang vector
// extensions), with the same text.
#pragma once

#include <cmath>
#include <cstdint>

// The two-lane code: SSE2 intrinsics on x86, WebAssembly SIMD128 intrinsics, or plain vector
// code on other targets. RAYTRAC0_GENERIC_LANES takes the plain code on any target, so that
// it is tested on x86 too (the soft build).
#if defined(__SSE2__) && !defined(RAYTRAC0_GENERIC_LANES)
#define RAYTRAC0_SSE2 1
#elif defined(__wasm_simd128__) && !defined(RAYTRAC0_GENERIC_LANES)
#define RAYTRAC0_SIMD128 1
#endif

#if defined(__SSE2__)
#include <immintrin.h>
#endif
#if defined(RAYTRAC0_SIMD128)
#include "raytrace/simd/wasm128.h"
#endif

// Internal to each file that includes it: the lane width differs between files.
namespace raytrac0 {
namespace {

constexpr double unitRoundoff = 0x1p-50;
// Applied to a bound before a decision: far above the relative error of the bound's own
// arithmetic over the longest chain.
constexpr double widenFactor = 1.0625;

// Lanes of a group: 2 (SSE2, or WebAssembly's 128-bit SIMD), or 4 in a file compiled for
// AVX2 (RAYTRAC0_AVX2).
#if defined(RAYTRAC0_AVX2)
constexpr int laneCount = 4;
#else
constexpr int laneCount = 2;
#endif
typedef double DLanes __attribute__((vector_size(8 * laneCount)));
// The lanes of a comparison: all bits set where it holds.
typedef decltype(DLanes{} < DLanes{}) LLanes;
typedef float FLanes __attribute__((vector_size(4 * laneCount)));

inline double absOf(double x) {
    return std::fabs(x);
}
inline DLanes absOf(DLanes x) {
#if defined(RAYTRAC0_SIMD128)
    return (DLanes)wasm_f64x2_abs((v128_t)x);
#else
    return (DLanes)((LLanes)x & (LLanes{} + 0x7fffffffffffffffLL));
#endif
}

inline double sqrtOf(double x) {
    return std::sqrt(x);
}
inline DLanes sqrtOf(DLanes x) {
#if defined(RAYTRAC0_AVX2)
    return (DLanes)_mm256_sqrt_pd((__m256d)x);
#elif defined(RAYTRAC0_SSE2)
    return (DLanes)_mm_sqrt_pd((__m128d)x);
#elif defined(RAYTRAC0_SIMD128)
    return (DLanes)wasm_f64x2_sqrt((v128_t)x);
#else
    DLanes r;
    for (int i = 0; i < laneCount; ++i) r[i] = std::sqrt(x[i]);
    return r;
#endif
}

// Bit i set where lane i of m is.
inline uint64_t laneBits(LLanes m) {
#if defined(RAYTRAC0_AVX2)
    return uint64_t(_mm256_movemask_pd((__m256d)m));
#elif defined(RAYTRAC0_SSE2)
    return uint64_t(_mm_movemask_pd((__m128d)m));
#elif defined(RAYTRAC0_SIMD128)
    return wasm_i64x2_bitmask((v128_t)m);
#else
    uint64_t bits = 0;
    for (int i = 0; i < laneCount; ++i) bits |= uint64_t(m[i] & 1) << i;
    return bits;
#endif
}

// The value of x rounded to single precision, back in double.
inline double toSingle(double x) {
    return double(static_cast<float>(x));
}
inline DLanes toSingle(DLanes x) {
#if defined(RAYTRAC0_AVX2)
    return (DLanes)_mm256_cvtps_pd(_mm256_cvtpd_ps((__m256d)x));
#elif defined(RAYTRAC0_SSE2)
    return (DLanes)_mm_cvtps_pd(_mm_cvtpd_ps((__m128d)x));
#elif defined(RAYTRAC0_SIMD128)
    return (DLanes)simd128::roundToFloat((v128_t)x);
#else
    return __builtin_convertvector(__builtin_convertvector(x, FLanes), DLanes);
#endif
}

// The single-precision rounding f of v, certain where every value within reach of v
// rounds to f: where v lies farther than reach inside the half unit around f (on the side
// towards 0 of a power of two, the half of the smaller unit there). One conversion instead
// of two: the distance v - f is exact; 0, infinities and NaN get no room (flagged), and a
// value below the normal range less than it has.
inline DLanes roundWithin(DLanes v, DLanes reach, LLanes* unsure) {
    const DLanes f = toSingle(v);
    const LLanes bits = (LLanes)f;
    const DLanes halfUlp = (DLanes)(bits & 0x7ff0000000000000LL) * 0x1p-24;
    const LLanes smallerUnit = ((bits & 0x000fffffffffffffLL) == 0) & (absOf(v) < absOf(f));
    const DLanes room =
        (DLanes)(((LLanes)(0.5 * halfUlp) & smallerUnit) | ((LLanes)halfUlp & ~smallerUnit));
    *unsure |= ~(absOf(v - f) + reach < room);
    return f;
}

// roundWithin for values of the single-precision range, 0 excepted, and a reach that keeps
// the ends v -+ reach on v's side of 0, in two conversions and a comparison: certain where
// both ends round alike (rounding is monotonic; their own rounding lies far inside reach).
// A 0 or an infinite value is certain here, NaN is not.
inline DLanes roundBetween(DLanes v, DLanes reach, LLanes* unsure) {
    const DLanes lo = toSingle(v - reach), hi = toSingle(v + reach);
    *unsure |= lo != hi;
    return lo;
}

// The single-precision rounding of a value within U, relative, of the exact one, with the
// lanes where it is not certain in *unsure, on the double's bits, with no conversion. In the
// normal single-precision range the 29 significand bits below the single's decide: adding
// half their unit and clearing them rounds v to nearest (ties aside). The widened interval
// reaches less than 9 double units from v (widenFactor U |v|, |v| below 2 units of its
// exponent), so a v 16 units or more from the tie between two singles (low bits 2^28)
// rounds like every value in it.
// For v NaN or below 2^127 in magnitude (components of unit vectors, as used): a 0 is
// certain; NaN and values below 2^-126 in magnitude are flagged.
inline DLanes roundRelative(DLanes v, LLanes* unsure) {
    const LLanes bits = (LLanes)v;
    const DLanes a = absOf(v);
    const LLanes nearTie = ((bits + 16) & 0x1fffffe0) == 0x10000000;
    *unsure |= (~(a >= 0x1p-126) & (a != 0)) | nearTie;
    return (DLanes)((bits + 0x10000000) & ~0x1fffffffLL);
}

// roundRelative for lanes whose v is 0 or at least 2^-126 in magnitude, or are in *unsure
// already (a component that a rounding ahead would have flagged near 0): the range test
// left out.
inline DLanes roundRelativeNormal(DLanes v, LLanes* unsure) {
    const LLanes bits = (LLanes)v;
    *unsure |= ((bits + 16) & 0x1fffffe0) == 0x10000000;
    return (DLanes)((bits + 0x10000000) & ~0x1fffffffLL);
}

// A value and the bound on its distance from the exact computation's value.
template <class T>
struct Bounded {
    T v;
    T e;
};

template <class T>
Bounded<T> exact(T v) {
    return {v, T{} + 0.0};
}

template <class T>
Bounded<T> operator+(Bounded<T> a, Bounded<T> b) {
    const T v = a.v + b.v;
    return {v, a.e + b.e + unitRoundoff * absOf(v)};
}
template <class T>
Bounded<T> operator-(Bounded<T> a, Bounded<T> b) {
    const T v = a.v - b.v;
    return {v, a.e + b.e + unitRoundoff * absOf(v)};
}
template <class T>
Bounded<T> operator-(Bounded<T> a) {
    return {-a.v, a.e};
}
template <class T>
Bounded<T> operator*(Bounded<T> a, Bounded<T> b) {
    const T v = a.v * b.v;
    return {v, absOf(a.v) * b.e + absOf(b.v) * a.e + a.e * b.e + unitRoundoff * absOf(v)};
}
// A product with a factor f that both arithmetics hold exactly: the general product's bound
// without the terms of f's bound, 0.
template <class T>
Bounded<T> timesExact(Bounded<T> a, T f) {
    const T v = a.v * f;
    return {v, absOf(f) * a.e + unitRoundoff * absOf(v)};
}
// A product with an exact power of two: no rounding.
template <class T>
Bounded<T> scaled(Bounded<T> a, double powerOfTwo) {
    return {a.v * powerOfTwo, a.e * std::fabs(powerOfTwo)};
}
// x where it is positive, 0 elsewhere (and for NaN): a denominator that makes a bound
// infinite or NaN, never negative, where the interval reaches 0.
inline double positivePart(double x) {
    return x > 0 ? x : 0.0;
}
inline DLanes positivePart(DLanes x) {
    return (DLanes)((LLanes)x & (x > 0));
}

// Needs |b| > b.e; otherwise the bound is infinite or NaN and every decision fails.
template <class T>
Bounded<T> operator/(Bounded<T> a, Bounded<T> b) {
    const T v = a.v / b.v;
    return {v, (a.e + absOf(v) * b.e) / positivePart(absOf(b.v) - b.e) + unitRoundoff * absOf(v)};
}

// Division by b (> b.e > 0) through its reciprocals, for several numerators: the value
// is two roundings off the quotient instead of one, which U covers as well.
template <class T>
struct Divisor {
    Bounded<T> b;
    T inv, invLow;  // 1 / b.v and 1 / (b.v - b.e) (infinite where that is not positive)
    explicit Divisor(Bounded<T> d) : b(d), inv(1.0 / d.v), invLow(1.0 / positivePart(d.v - d.e)) {}
    Bounded<T> divide(Bounded<T> a) const {
        const T v = a.v * inv;
        return {v, (a.e + absOf(v) * b.e) * invLow + unitRoundoff * absOf(v)};
    }
};
// Needs a > a.e; otherwise the bound is infinite or NaN and every decision fails.
template <class T>
Bounded<T> sqrtOf(Bounded<T> a) {
    const T v = sqrtOf(a.v);
    return {v, a.e / v + unitRoundoff * v};
}

// For a value v within U of the exact one, relative: two ends that hold v -+ widenFactor U |v|
// (the widened interval), in two products. With c = 1.25 U, v (1 - c) and v (1 + c) are
// farther out by 0.1875 U |v|, more than their own rounding moves them (2^-53 |v|). Their
// order is that of v's sign.
constexpr double relativeReach = 1.25 * unitRoundoff;
template <class T>
T relativeEnd0(T v) {
    return v * (1 - relativeReach);
}
template <class T>
T relativeEnd1(T v) {
    return v * (1 + relativeReach);
}

// Sums of exact products of single-precision values (each product fits a double):
// (p + q) and ((p + q) + r), as the exact arithmetic associates them.
template <class T>
Bounded<T> sum2(T p, T q) {
    const T v = p + q;
    return {v, unitRoundoff * absOf(v)};
}
template <class T>
Bounded<T> sum3(T p, T q, T r) {
    const T s = p + q;
    const T v = s + r;
    return {v, unitRoundoff * (absOf(s) + absOf(v))};
}

// a - b for double values a and b, and its rounding error from Knuth's two-sum: the
// difference is exact where err is 0. For single-precision a and b it nearly always is
// (their exponents would have to lie more than 29 apart), and then it is also the extended
// arithmetic's difference, so that both round it alike to single precision, ties included.
template <class T>
struct TwoDifference {
    T v, err;
};
template <class T>
TwoDifference<T> twoDifference(T a, T b) {
    const T v = a - b;
    const T bv = v - a;
    return {v, (a - (v - bv)) - (b + bv)};
}

// bound, or 0 where err is 0.
inline double zeroWhereZero(double err, double bound) {
    return err == 0 ? 0.0 : bound;
}
inline DLanes zeroWhereZero(DLanes err, DLanes bound) {
    return (DLanes)((LLanes)bound & ~(err == 0));
}

// a - b with a bound: 0 where the two-sum shows the double difference exact (then a value
// halfway between two single-precision ones rounds alike in both arithmetics), else U.
template <class T>
Bounded<T> difference(T a, T b) {
    const TwoDifference<T> d = twoDifference(a, b);
    return {d.v, zeroWhereZero(d.err, unitRoundoff * absOf(d.v))};
}

// A value within U of the exact one, relative.
template <class T>
Bounded<T> relative(T v) {
    return {v, unitRoundoff * absOf(v)};
}

// Lower and upper ends of the widened interval.
template <class T>
T lowEnd(Bounded<T> a) {
    return a.v - widenFactor * a.e;
}
template <class T>
T highEnd(Bounded<T> a) {
    return a.v + widenFactor * a.e;
}

}  // namespace
}  // namespace raytrac0
