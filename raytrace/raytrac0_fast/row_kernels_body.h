// The row kernels' bodies, compiled once per lane width by row_kernels_*.cpp: everything
// here has internal linkage, so that the builds never mix.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

#include "raytrace/raytrac0_fast/bounded.h"
#include "raytrace/raytrac0_fast/row_kernels.h"

namespace raytrac0 {
namespace {

// localArrays: a kernel reads the arrays' pointers from a copy of RowArrays on its stack,
// which no store can reach; through the caller's, every store (a memcpy, which may alias
// anything) would have them loaded again.

inline DLanes load(const double* p) {
    DLanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store(double* p, DLanes v) {
    std::memcpy(p, &v, sizeof v);
}
inline LLanes loadMask(const int64_t* p) {
    LLanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void storeMask(int64_t* p, LLanes v) {
    std::memcpy(p, &v, sizeof v);
}
inline DLanes select(LLanes m, DLanes a, DLanes b) {
    return (DLanes)(((LLanes)a & m) | ((LLanes)b & ~m));
}
inline LLanes select(LLanes m, LLanes a, LLanes b) {
    return (a & m) | (b & ~m);
}
inline LLanes laneIndex() {
    LLanes v;
    for (int i = 0; i < laneCount; ++i) v[i] = i;
    return v;
}
inline DLanes splat(double x) {
    return DLanes{} + x;
}
// v limited to [lo, hi], for v not NaN.
inline DLanes clampLanes(DLanes v, double lo, double hi) {
#if defined(RAYTRAC0_AVX2)
    return (DLanes)_mm256_min_pd(_mm256_max_pd((__m256d)v, (__m256d)splat(lo)), (__m256d)splat(hi));
#elif defined(RAYTRAC0_SSE2)
    return (DLanes)_mm_min_pd(_mm_max_pd((__m128d)v, (__m128d)splat(lo)), (__m128d)splat(hi));
#elif defined(RAYTRAC0_SIMD128)
    return (DLanes)wasm_f64x2_pmin(wasm_f64x2_pmax((v128_t)v, (v128_t)splat(lo)),
                                   (v128_t)splat(hi));
#else
    return select(v < lo, splat(lo), select(v > hi, splat(hi), v));
#endif
}
typedef int32_t I32Lanes __attribute__((vector_size(4 * laneCount)));
typedef uint32_t U32Lanes __attribute__((vector_size(4 * laneCount)));
#if defined(RAYTRAC0_SIMD128)
// The low 32 bits of each 64-bit lane, as 32-bit lanes.
inline I32Lanes lowHalves(v128_t v) {
    typedef int32_t I32x4 __attribute__((vector_size(16)));
    const I32x4 r = (I32x4)simd128::pickPair<0, 2>(v, v);
    return __builtin_shufflevector(r, r, 0, 1);
}
#endif
// The lanes of a mask as 32-bit lanes (all bits set or none), and back.
inline I32Lanes narrowMask(LLanes m) {
#if defined(RAYTRAC0_AVX2)
    // The low half of every 64-bit lane, in one permutation.
    const __m256i low = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    return (I32Lanes)_mm256_castsi256_si128(_mm256_permutevar8x32_epi32((__m256i)m, low));
#elif defined(RAYTRAC0_SIMD128)
    return lowHalves((v128_t)m);
#else
    return __builtin_convertvector(m, I32Lanes);
#endif
}
inline LLanes widenMask(I32Lanes m) {
#if defined(RAYTRAC0_AVX2)
    return (LLanes)_mm256_cvtepi32_epi64((__m128i)m);  // one instruction, not four
#elif defined(RAYTRAC0_SIMD128)
    typedef int32_t I32x4 __attribute__((vector_size(16)));
    const I32x4 wide = __builtin_shufflevector(m, m, 0, 1, 0, 1);
    return (LLanes)simd128::extendLow((v128_t)wide);
#else
    return __builtin_convertvector(m, LLanes);
#endif
}

// Flags of roundings to single precision, gathered over several roundings and widened once
// (singleFlags): with four lanes, the ends compared as singles, 32-bit lanes, so that only
// the lower end is widened back to double; else the lanes' own masks.
#if defined(RAYTRAC0_AVX2)
typedef I32Lanes SingleFlags;
inline LLanes singleFlags(SingleFlags f) {
    return widenMask(f);
}
// roundBetween (bounded.h) flagging into SingleFlags.
inline DLanes roundBetweenFlags(DLanes v, DLanes reach, SingleFlags* unsure) {
    const __m128 lo = _mm256_cvtpd_ps((__m256d)(v - reach));
    const __m128 hi = _mm256_cvtpd_ps((__m256d)(v + reach));
    *unsure |= (I32Lanes)_mm_cmpneq_ps(lo, hi);  // also where either is NaN
    return (DLanes)_mm256_cvtps_pd(lo);
}
#else
typedef LLanes SingleFlags;
inline LLanes singleFlags(SingleFlags f) {
    return f;
}
inline DLanes roundBetweenFlags(DLanes v, DLanes reach, SingleFlags* unsure) {
    return roundBetween(v, reach, unsure);
}
#endif

// Truncation toward zero of values within the 32-bit range.
inline DLanes truncated(DLanes v) {
#if defined(RAYTRAC0_AVX2)
    return (DLanes)_mm256_cvtepi32_pd(_mm256_cvttpd_epi32((__m256d)v));
#elif defined(RAYTRAC0_SSE2)
    return (DLanes)_mm_cvtepi32_pd(_mm_cvttpd_epi32((__m128d)v));
#elif defined(RAYTRAC0_SIMD128)
    // Rounding toward zero in double, one instruction: the same integers in the range.
    return (DLanes)wasm_f64x2_trunc((v128_t)v);
#else
    return __builtin_convertvector(__builtin_convertvector(v, I32Lanes), DLanes);
#endif
}

// Lanes holding integers within the 32-bit range, as 32-bit integers.
inline I32Lanes int32Lanes(DLanes v) {
#if defined(RAYTRAC0_SIMD128)
    // v + 1.5 2^52 is exact and holds v + 2^51 in its significand, v in the low 32 bits;
    // one addition where the conversion would test for NaN and the range first.
    return lowHalves((v128_t)(v + 0x1.8p52));
#else
    return __builtin_convertvector(v, I32Lanes);
#endif
}

// The lanes as floats (rounded to single precision).
inline FLanes floatLanes(DLanes v) {
#if defined(RAYTRAC0_SIMD128)
    typedef float F32x4 __attribute__((vector_size(16)));
    const F32x4 r = (F32x4)simd128::demoteZero((v128_t)v);
    return __builtin_shufflevector(r, r, 0, 1);
#else
    return __builtin_convertvector(v, FLanes);
#endif
}

// The single-precision rounding of a, with the lanes where it is not certain in *unsure.
inline DLanes roundSingle(Bounded<DLanes> a, LLanes* unsure) {
    const DLanes lo = toSingle(lowEnd(a)), hi = toSingle(highEnd(a));
    *unsure |= lo != hi;  // also where either is NaN
    return lo;
}

// The single-precision rounding of a - b for single-precision a and b, certain where the
// double difference is exact (see twoDifference); the other lanes, and NaN, in *unsure.
inline DLanes roundExactDifference(DLanes a, DLanes b, LLanes* unsure) {
    const TwoDifference<DLanes> d = twoDifference(a, b);
    *unsure |= d.err != 0;
    return toSingle(d.v);
}

// The image-plane x of the lane group at column c, the last column's beyond the row.
inline DLanes imageX(const float* xs, int32_t c, int32_t width) {
    DLanes x;
    if (c + laneCount <= width) {
        // One load: lanes put together one by one would wait for each other's stores.
        FLanes xf;
        std::memcpy(&xf, &xs[c], sizeof xf);
        x = __builtin_convertvector(xf, DLanes);
    } else {
        for (int i = 0; i < laneCount; ++i) x[i] = xs[c + i < width ? c + i : width - 1];
    }
    return x;
}

// Normalising (x, y, 1) as the set-up does (see normalizeLanes), and twoA, for G lane
// groups from column c on, each step for all of them before the next: the steps of one
// group wait for each other (the root and the division most), those of two do not.
// Moderate: every x and y is 0 or of a magnitude in [2^-90, 2^30], so that 1 / |(x, y, 1)|
// exceeds 2^-31 and every component is 0 or above 2^-126 (no range test).
template <int G, bool Moderate>
inline LLanes directionGroups(const float* xs, DLanes y, int32_t c, int32_t width,
                              const RowArrays* w) {
    DLanes x[G], k[G], ux[G], uy[G], uz[G], ta[G];
    LLanes unsure[G];
#pragma GCC unroll 2
    for (int j = 0; j < G; ++j) x[j] = imageX(xs, c + j * laneCount, width);
#pragma GCC unroll 2
    for (int j = 0; j < G; ++j) k[j] = 1.0 / sqrtOf((x[j] * x[j] + y * y) + 1.0);
#pragma GCC unroll 2
    for (int j = 0; j < G; ++j) {
        unsure[j] = LLanes{};
        if constexpr (Moderate) {
            ux[j] = roundRelativeNormal(x[j] * k[j], &unsure[j]);
            uy[j] = roundRelativeNormal(y * k[j], &unsure[j]);
            uz[j] = roundRelativeNormal(k[j], &unsure[j]);
        } else {
            ux[j] = roundRelative(x[j] * k[j], &unsure[j]);
            uy[j] = roundRelative(y * k[j], &unsure[j]);
            uz[j] = roundRelative(k[j], &unsure[j]);
        }
    }
#pragma GCC unroll 2
    for (int j = 0; j < G; ++j) {
        const Bounded<DLanes> len = sum3(ux[j] * ux[j], uy[j] * uy[j], uz[j] * uz[j]);
        ta[j] = roundSingle(scaled(len, 2), &unsure[j]);
    }
    LLanes any = LLanes{};
#pragma GCC unroll 2
    for (int j = 0; j < G; ++j) {
        const int32_t cj = c + j * laneCount;
        store(&w->ux[cj], ux[j]);
        store(&w->uy[cj], uy[j]);
        store(&w->uz[cj], uz[j]);
        store(&w->ta[cj], ta[j]);
        storeMask(&w->flag[cj], unsure[j]);
        any |= unsure[j];
    }
    return any;
}

template <bool Moderate>
bool directionsOf(const float* xs, float yValue, int32_t width, const RowArrays* arrays) {
    const RowArrays local = *arrays;  // see localArrays
    const RowArrays* const w = &local;
    const DLanes y = splat(yValue);
    LLanes anyUnsure = LLanes{};
    int32_t c = 0;
    for (; c + 2 * laneCount <= width; c += 2 * laneCount)
        anyUnsure |= directionGroups<2, Moderate>(xs, y, c, width, w);
    for (; c < width; c += laneCount) anyUnsure |= directionGroups<1, Moderate>(xs, y, c, width, w);
    return laneBits(anyUnsure) != 0;
}

bool kernelDirections(const float* xs, float y, int32_t width, bool moderate,
                      const RowArrays* arrays) {
    return moderate ? directionsOf<true>(xs, y, width, arrays)
                    : directionsOf<false>(xs, y, width, arrays);
}

typedef float F4 __attribute__((vector_size(16)));

// Four single-precision values into four doubles at p.
inline void storeWidened(double* p, F4 v) {
#if defined(RAYTRAC0_AVX2)
    store(p, (DLanes)_mm256_cvtps_pd((__m128)v));
#else
    store(p, __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), DLanes));
    store(p + 2, __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), DLanes));
#endif
}

// The tables' directions and twoA of a row into the row's arrays, four columns at a time:
// three loads of four floats hold four directions, taken apart by shuffles.
void kernelTableDirections(const Vec3* dirs, const float* twoA, int32_t width, const RowArrays* w) {
    static_assert(sizeof(Vec3) == 3 * sizeof(float));
    // Restrict pointers, so that the stores are not taken to move the arrays.
    double* __restrict ux = w->ux;
    double* __restrict uy = w->uy;
    double* __restrict uz = w->uz;
    double* __restrict ta = w->ta;
    int32_t c = 0;
    for (; c + 4 <= width; c += 4) {
        F4 a, b, d, t;
        const float* in = &dirs[c].x;
        std::memcpy(&a, in, sizeof a);      // x0 y0 z0 x1
        std::memcpy(&b, in + 4, sizeof b);  // y1 z1 x2 y2
        std::memcpy(&d, in + 8, sizeof d);  // z2 x3 y3 z3
        std::memcpy(&t, &twoA[c], sizeof t);
#if defined(RAYTRAC0_SIMD128)
        // Each pair of a coordinate in one shuffle of whole lanes, widened.
        const auto widen = [](v128_t pair) {
            const F4 f = (F4)pair;
            return __builtin_convertvector(__builtin_shufflevector(f, f, 0, 1), DLanes);
        };
        const v128_t va = (v128_t)a, vb = (v128_t)b, vd = (v128_t)d, vt = (v128_t)t;
        store(&ux[c], widen(simd128::pickPair<0, 3>(va, va)));
        store(&ux[c + 2], widen(simd128::pickPair<2, 5>(vb, vd)));
        store(&uy[c], widen(simd128::pickPair<1, 4>(va, vb)));
        store(&uy[c + 2], widen(simd128::pickPair<3, 6>(vb, vd)));
        store(&uz[c], widen(simd128::pickPair<2, 5>(va, vb)));
        store(&uz[c + 2], widen(simd128::pickPair<0, 3>(vd, vd)));
        store(&ta[c], widen(vt));
        store(&ta[c + 2], widen(simd128::pickPair<2, 3>(vt, vt)));
#else
        storeWidened(&ux[c], __builtin_shufflevector(__builtin_shufflevector(a, b, 0, 3, 6, 6), d,
                                                     0, 1, 2, 5));
        storeWidened(&uy[c], __builtin_shufflevector(__builtin_shufflevector(a, b, 1, 4, 7, 7), d,
                                                     0, 1, 2, 6));
        storeWidened(&uz[c], __builtin_shufflevector(__builtin_shufflevector(a, b, 2, 5, 5, 5), d,
                                                     0, 1, 4, 7));
        storeWidened(&ta[c], t);
#endif
    }
    for (; c < width; ++c) {
        ux[c] = dirs[c].x;
        uy[c] = dirs[c].y;
        uz[c] = dirs[c].z;
        ta[c] = twoA[c];
    }
}

// Level planes (A = C = 0, as the hall's): den = B u.y is exact in both arithmetics, so
// the hit is known exactly and the distance is one rounding; one division for the last
// plane that is hit, as primaryPlaneFast decides. Whether plane p is hit (-D / den > 0)
// depends only on the sign of u.y (a product of two single-precision values neither
// underflows nor is NaN unless u.y is), so the last plane hit is fixed for each sign.
void kernelLevelPlanes(const Object* planes, int32_t width, const RowArrays* arrays) {
    const RowArrays local = *arrays;  // see localArrays
    const RowArrays* const w = &local;
    int whenPositive = -1, whenNegative = -1;  // the last plane hit, or none
    for (int p = 0; p < NUM_PLANES; ++p) {
        const double B = planes[p].abc[1], D = planes[p].d;
        if ((B > 0 && D < 0) || (B < 0 && D > 0)) whenPositive = p;  // den has B's sign
        if ((B < 0 && D < 0) || (B > 0 && D > 0)) whenNegative = p;
    }
    // The winner's -D, B and code for each sign; for none, code 0 (and a harmless 1 / 1).
    auto negD = [&](int p) { return p < 0 ? -1.0 : -double(planes[p].d); };
    auto b = [&](int p) { return p < 0 ? 1.0 : double(planes[p].abc[1]); };
    const DLanes negDPositive = splat(negD(whenPositive)), negDNegative = splat(negD(whenNegative));
    const DLanes bPositive = splat(b(whenPositive)), bNegative = splat(b(whenNegative));
    const LLanes codePositive = LLanes{} + (whenPositive + 1);
    const LLanes codeNegative = LLanes{} + (whenNegative + 1);
    for (int32_t c = 0; c < width; c += laneCount) {
        const DLanes uy = load(&w->uy[c]);
        const LLanes positive = uy > 0, negative = uy < 0;
        const DLanes num = select(positive, negDPositive, negDNegative);
        const DLanes den = select(positive, bPositive, bNegative) * uy;
        const LLanes obj = (positive & codePositive) | (negative & codeNegative);
        const DLanes tp = num / den;
        const LLanes hit = obj != 0;
        store(&w->t[c], select(hit, tp, splat(NO_HIT_DIST)));
        store(&w->te[c], select(hit, unitRoundoff * absOf(tp), DLanes{}));
        storeMask(&w->obj[c], obj);
        storeMask(&w->flag[c], LLanes{});
    }
}

// Eye rays against any planes, as primaryPlaneFast decides, for every column.
void kernelEyePlanes(const Object* planes, int32_t width, const RowArrays* arrays) {
    const RowArrays local = *arrays;  // see localArrays
    const RowArrays* const w = &local;
    for (int32_t c = 0; c < width + rowPad; ++c) {
        w->t[c] = NO_HIT_DIST;
        w->te[c] = 0;
        w->obj[c] = 0;
        w->flag[c] = 0;
    }
    for (int p = 0; p < NUM_PLANES; ++p) {
        const Object& pl = planes[p];
        const double A = pl.abc[0], B = pl.abc[1], C = pl.abc[2], D = pl.d;
        for (int32_t c = 0; c < width; c += laneCount) {
            const Bounded<DLanes> den =
                sum3(A * load(&w->ux[c]), B * load(&w->uy[c]), C * load(&w->uz[c]));
            const LLanes surelyZero = (den.v == 0) & (den.e == 0);
            const LLanes signKnown = absOf(den.v) > widenFactor * den.e;
            const LLanes hit = signKnown & (D < 0 ? den.v > 0 : D > 0 ? den.v < 0 : LLanes{});
            const Bounded<DLanes> tp = exact(splat(-D)) / den;
            store(&w->t[c], select(hit, tp.v, load(&w->t[c])));
            store(&w->te[c], select(hit, tp.e, load(&w->te[c])));
            storeMask(&w->obj[c], select(hit, LLanes{} + (1 + p), loadMask(&w->obj[c])));
            const LLanes unsure = D == 0 ? LLanes{} : ~(surelyZero | signKnown);
            storeMask(&w->flag[c], loadMask(&w->flag[c]) | unsure);
        }
    }
}

// Outcome of one candidate distance against the current one: replace where surely
// nearer, flag where not sure.
struct Verdict {
    LLanes replace, unsure;
};
inline Verdict nearer(Bounded<DLanes> cand, Bounded<DLanes> t) {
    const LLanes less = highEnd(cand) < lowEnd(t);
    const LLanes notLess = lowEnd(cand) >= highEnd(t);
    return {less, ~(less | notLess)};
}

// A distance below which a sphere (rho2 = |centre|^2) or a shaft (rho2 = centre x^2 + z^2)
// with constant term d = rho2 - radius^2 has no point along an eye ray (from the origin, of
// length 1 within 2^-22; the exact roots are as close), less 10^-4 of it; 0 where the eye
// is inside. d / (rho + radius) is rho - radius without its cancellation.
inline double nearestReach(double rho2, double d) {
    return d > 0 ? d / (std::sqrt(rho2) + std::sqrt(rho2 - d)) * (1 - 1e-4) : 0;
}

// The lanes of a group that an object nearestReach away may replace: those not surely
// nearer already.
inline bool mayReplace(const RowArrays* w, int c, LLanes active, double reach) {
    return laneBits(active &
                    ~(highEnd(Bounded<DLanes>{load(&w->t[c]), load(&w->te[c])}) < reach)) != 0;
}

void kernelSphere(const Object* sp, int64_t code, int first, int last, const RowArrays* arrays) {
    const RowArrays local = *arrays;  // see localArrays
    const RowArrays* const w = &local;
    const Object& s = *sp;
    const double px = s.position.x, py = s.position.y, pz = s.position.z, d = s.d;
    const double reach = nearestReach(px * px + py * py + pz * pz, 0.5 * d);  // d is twice it
    for (int c = first; c <= last; c += laneCount) {
        const LLanes active = (laneIndex() + c) <= last;
        if (!mayReplace(w, c, active, reach)) continue;
        const DLanes ux = load(&w->ux[c]), uy = load(&w->uy[c]), uz = load(&w->uz[c]);
        const DLanes ta = load(&w->ta[c]);
        const Bounded<DLanes> b = scaled(sum3(uy * py, px * ux, pz * uz), -2);
        const Bounded<DLanes> disc = b * b - exact(ta * d);
        const LLanes miss = highEnd(disc)<0, real = lowEnd(disc)> 0;
        // A sphere's box holds its outline with corners to spare: groups there have no root
        // in any lane, and nothing changes.
        if (laneBits(active & ~miss) == 0) continue;
        const DLanes invV = 1.0 / ta;
        const Bounded<DLanes> inv{invV, unitRoundoff * absOf(invV)};
        const Bounded<DLanes> q = sqrtOf(disc);
        const Bounded<DLanes> x = (q + b) * inv;
        const LLanes xNeg = highEnd(x) < 0, xNotNeg = lowEnd(x) >= 0;
        const Bounded<DLanes> farRoot = (q - b) * inv;
        const LLanes farPos = lowEnd(farRoot) > 0, farNotPos = highEnd(farRoot) <= 0;
        const Bounded<DLanes> cand{select(xNeg, -x.v, farRoot.v), select(xNeg, x.e, farRoot.e)};
        const LLanes isHit = real & (xNeg | (xNotNeg & farPos));
        const Bounded<DLanes> t{load(&w->t[c]), load(&w->te[c])};
        const Verdict v = nearer(cand, t);
        LLanes unsure = ~(miss | real) | (real & ~(xNeg | xNotNeg)) |
                        (real & xNotNeg & ~(farPos | farNotPos)) | (isHit & v.unsure) | (ta == 0);
        unsure &= active;
        const LLanes rep = active & isHit & v.replace;
        store(&w->t[c], select(rep, cand.v, t.v));
        store(&w->te[c], select(rep, cand.e, t.e));
        storeMask(&w->obj[c], select(rep, LLanes{} + code, loadMask(&w->obj[c])));
        storeMask(&w->flag[c], loadMask(&w->flag[c]) | unsure);
    }
}

// Eye rays of columns [first, last] against a shaft, as primaryCylinder.
void kernelShaft(const Object* shaft, int64_t code, int first, int last, const RowArrays* arrays) {
    const RowArrays local = *arrays;  // see localArrays
    const RowArrays* const w = &local;
    const Object& cy = *shaft;
    const double px = cy.position.x, pz = cy.position.z, d = cy.d, topY = cy.topY;
    const double reach = nearestReach(px * px + pz * pz, d);
    for (int c = first; c <= last; c += laneCount) {
        const LLanes active = (laneIndex() + c) <= last;
        if (!mayReplace(w, c, active, reach)) continue;
        const DLanes ux = load(&w->ux[c]), uy = load(&w->uy[c]), uz = load(&w->uz[c]);
        const Bounded<DLanes> a = sum2(ux * ux, uz * uz);
        const Bounded<DLanes> b = scaled(sum2(ux * px, pz * uz), -2);
        const Bounded<DLanes> disc = b * b - scaled(timesExact(a, splat(d)), 4);
        const LLanes miss = highEnd(disc)<0, real = lowEnd(disc)> 0;
        // A group whose rays all surely pass the shaft (most of a box's that a turned
        // camera widens) changes nothing.
        if (laneBits(active & ~miss) == 0) continue;
        const Bounded<DLanes> q = sqrtOf(disc);
        const Divisor<DLanes> byA(a);
        const Bounded<DLanes> nearRoot = byA.divide(scaled(b + q, -0.5));
        const Bounded<DLanes> farRoot = byA.divide(scaled(q - b, 0.5));
        const LLanes nearPos = lowEnd(nearRoot) > 0, nearNotPos = highEnd(nearRoot) <= 0;
        const LLanes farPos = lowEnd(farRoot) > 0, farNotPos = highEnd(farRoot) <= 0;
        const Bounded<DLanes> cand{select(nearPos, nearRoot.v, farRoot.v),
                                   select(nearPos, nearRoot.e, farRoot.e)};
        const LLanes isHit = real & (nearPos | (nearNotPos & farPos));
        const Bounded<DLanes> t{load(&w->t[c]), load(&w->te[c])};
        const Verdict v = nearer(cand, t);
        const Bounded<DLanes> h = timesExact(cand, uy);
        const LLanes below = highEnd(h) < topY, notBelow = lowEnd(h) >= topY;
        LLanes unsure = ~(miss | real) | (real & ~(nearPos | nearNotPos)) |
                        (real & nearNotPos & ~(farPos | farNotPos)) | (isHit & v.unsure) |
                        (isHit & v.replace & ~(below | notBelow));
        unsure &= active;
        const LLanes rep = active & isHit & v.replace & below;
        store(&w->t[c], select(rep, cand.v, t.v));
        store(&w->te[c], select(rep, cand.e, t.e));
        storeMask(&w->obj[c], select(rep, LLanes{} + code, loadMask(&w->obj[c])));
        storeMask(&w->flag[c], loadMask(&w->flag[c]) | unsure);
    }
}

// Hit points u t of every column, rounded to single precision where that is certain; a
// hit at NO_HIT_DIST or beyond (it keeps an earlier point) is flagged.
void kernelHitPoints(int32_t width, const RowArrays* arrays) {
    const RowArrays local = *arrays;  // see localArrays
    const RowArrays* const w = &local;
    for (int32_t c = 0; c < width; c += laneCount) {
        const Bounded<DLanes> t{load(&w->t[c]), load(&w->te[c])};
        const LLanes hit = loadMask(&w->obj[c]) != 0;
        // The widened bound of every component u t at once: |u| (te + U |t|) exceeds each
        // product's bound |u| te + U |u t| by more than the product's rounding (2^-53).
        const DLanes reach =
            widenFactor * t.e + (widenFactor * unitRoundoff * (1 + 0x1p-52)) * absOf(t.v);
        SingleFlags rounding = SingleFlags{};
        auto component = [&](DLanes u) {
            return roundBetweenFlags(u * t.v, absOf(u) * reach, &rounding);
        };
        store(&w->hx[c], component(load(&w->ux[c])));
        store(&w->hy[c], component(load(&w->uy[c])));
        store(&w->hz[c], component(load(&w->uz[c])));
        const LLanes unsure = ~(highEnd(t) < double(NO_HIT_DIST)) | singleFlags(rounding);
        storeMask(&w->flag[c], loadMask(&w->flag[c]) | (unsure & hit));
    }
}

// A curved surface's lanes for shadeCurved: the hit point, the object's abc, whether it is
// a sphere, the incident vector; all single-precision values.
struct CurvedLanes {
    DLanes px, py, pz, ax, ay, az, ix, iy, iz;
    LLanes sphere;
};

// Vnormalize of three single-precision values: the rounded components, the lanes where
// the rounding is not certain (or the vector is zero, which the exact step leaves) flagged.
// The squared length (exact squares, two sums of positive terms), its root, the reciprocal
// and the product are each one rounding, so a component is within 5 double and 5 extended
// units, relative, of the exact one: below U.
inline void normalizeLanes(DLanes* x, DLanes* y, DLanes* z, LLanes* unsure) {
    const DLanes s = (*x * *x + *y * *y) + *z * *z;
    *unsure |= s == 0;
    const DLanes k = 1.0 / sqrtOf(s);
    *x = roundRelative(*x * k, unsure);
    *y = roundRelative(*y * k, unsure);
    *z = roundRelative(*z * k, unsure);
}

// What shadeCurvedLanes gives a group of lanes: the shade, the normal and the reflected
// direction (single-precision values), and the lanes where they are not certain.
struct CurvedShading {
    I32Lanes shade;
    DLanes nx, ny, nz, mx, my, mz;
    LLanes unsure;
};

// The diffuse term's truncation, clamped as shadeCurved does, where certain (else *unsure).
inline DLanes diffuseLanes(Bounded<DLanes> diffuse, LLanes* unsure) {
    // Truncations of the clamped ends: clamping first gives the same integers, and keeps
    // the conversions in range; a NaN end fails the range test and is flagged.
    const DLanes dLo = lowEnd(diffuse), dHi = highEnd(diffuse);
    const LLanes ok = (dLo >= -1e9) & (dHi <= 1e9);
    const DLanes d0 = truncated(clampLanes(select(ok, dLo, DLanes{}), 0, 47));
    const DLanes d1 = truncated(clampLanes(select(ok, dHi, DLanes{}), 0, 47));
    *unsure |= ~ok | (d0 != d1);
    return d0;
}

// The unit normals of G lane groups, each step for all of them before the next (see
// directionGroups), with the lanes where they are not certain.
struct CurvedNormal {
    DLanes nx, ny, nz;
    LLanes unsure;
};
// Flat: no lane that is read is a sphere's, so every normal's y is +0, as the general
// steps leave it (+0 scaled and rounded; (x + +0) is x for x = nx^2 >= 0).
template <int G, bool Flat = false>
__attribute__((always_inline)) inline void curvedNormals(const CurvedLanes* in, CurvedNormal* n) {
#pragma GCC unroll 2
    for (int j = 0; j < G; ++j) {
        LLanes unsure = LLanes{};
        n[j].nx = roundExactDifference(in[j].px, in[j].ax, &unsure);
        if constexpr (Flat) {
            n[j].ny = DLanes{};
        } else {
            n[j].ny =
                select(in[j].sphere, roundExactDifference(in[j].py, in[j].ay, &unsure), DLanes{});
        }
        n[j].nz = roundExactDifference(in[j].pz, in[j].az, &unsure);
        n[j].unsure = unsure;
    }
    DLanes k[G];
#pragma GCC unroll 2
    for (int j = 0; j < G; ++j) {
        const DLanes s = Flat ? n[j].nx * n[j].nx + n[j].nz * n[j].nz
                              : (n[j].nx * n[j].nx + n[j].ny * n[j].ny) + n[j].nz * n[j].nz;
        n[j].unsure |= s == 0;
        k[j] = 1.0 / sqrtOf(s);
    }
#pragma GCC unroll 2
    for (int j = 0; j < G; ++j) {  // as normalizeLanes
        n[j].nx = roundRelative(n[j].nx * k[j], &n[j].unsure);
        if constexpr (!Flat) n[j].ny = roundRelative(n[j].ny * k[j], &n[j].unsure);
        n[j].nz = roundRelative(n[j].nz * k[j], &n[j].unsure);
    }
}

// The light's direction in lanes, and the bound below which |v| surely has no specular
// term (see shadeCurvedFrom): formed once a kernel call, not for every group.
struct CurvedLight {
    DLanes lx, ly, lz, noSpecularBelow, vReach;
};
inline CurvedLight curvedLight(const Vec3& l) {
    // The specular term is 0 where |v| <= 0.84 (15 v^16 < 0.93). The exact v is l . m for
    // m the rounded and normalised i - k n, k = 2 i . n rounded: with unit i (an eye ray's
    // direction) and n, its steps' roundings leave it within 2^-18 |l| of
    // l . (i - 2 (i . n) n) (2^-22 |l| seen at most), which 2^-10 |l|_1 covers 250 times,
    // and vReach = 2^-14 |l|_1 16 times (with the double roundings of that product, a few
    // 2^-52, and of the extended l . m).
    const double lx = l.x, ly = l.y, lz = l.z;
    const double l1 = std::fabs(lx) + std::fabs(ly) + std::fabs(lz);
    return {splat(lx), splat(ly), splat(lz), splat(0.84 - 0x1p-10 * l1), splat(0x1p-14 * l1)};
}

// The truncated specular term 15 v^16, clamped to 15, for every |v| in [lo, hi] (lo >= 0),
// where certain (else *unsure). v^16 is monotonic in |v|: the ends raised with a margin for
// the squarings of both computations.
inline DLanes specularLanes(DLanes lo, DLanes hi, LLanes* unsure) {
    for (int i = 0; i < 4; ++i) {
        lo = lo * lo;
        hi = hi * hi;
    }
    lo = 15 * lo * (1 - 16 * unitRoundoff);
    hi = 15 * hi * (1 + 16 * unitRoundoff);
    // As the diffuse term's (see diffuseLanes).
    const LLanes ok = (lo >= 0) & (hi <= 1e9);
    const DLanes s0 = truncated(clampLanes(select(ok, lo, DLanes{}), 0, 15));
    const DLanes s1 = truncated(clampLanes(select(ok, hi, DLanes{}), 0, 15));
    *unsure |= ~ok | (s0 != s1);
    return s0;
}

// shadeCurved for a group of lanes with its normal n. Of the lanes in care, those in wanted
// need the reflected direction; when no lane needs it, it is not formed.
__attribute__((always_inline)) inline CurvedShading shadeCurvedFrom(const CurvedLight& light,
                                                                    const CurvedLanes& in,
                                                                    const CurvedNormal& n,
                                                                    LLanes care, LLanes wanted) {
    LLanes unsure = n.unsure;
    const DLanes nx = n.nx, ny = n.ny, nz = n.nz;
    const DLanes lx = light.lx, ly = light.ly, lz = light.lz;
    const Bounded<DLanes> dotLn = sum3(lx * nx, ly * ny, lz * nz);
    const Bounded<DLanes> diffuse = timesExact(dotLn, splat(47.0));
    const Bounded<DLanes> dotIn = sum3(in.ix * nx, in.iy * ny, in.iz * nz);
    const DLanes vNear = ((lx * in.ix + ly * in.iy) + lz * in.iz) - 2 * dotIn.v * dotLn.v;
    const LLanes noSpecular = absOf(vNear) <= light.noSpecularBelow;
    const DLanes d = diffuseLanes(diffuse, &unsure);
    // The specular term from vNear's interval (see curvedLight), where that decides it in
    // every lane to shade; 0 where no lane has one.
    DLanes s = DLanes{};
    LLanes undecided = LLanes{};
    if (laneBits(care & ~noSpecular) != 0) {
        const DLanes av = absOf(vNear);
        const DLanes lo = av - light.vReach;
        s = specularLanes(select(lo < 0, DLanes{}, lo), av + light.vReach, &undecided);
    }
    const bool decided = laneBits(care & undecided) == 0;
    if (decided && laneBits(care & wanted) == 0) {
        return {int32Lanes(d + s), nx, ny, nz, DLanes{}, DLanes{}, DLanes{}, unsure};
    }
    const DLanes k = roundSingle(scaled(dotIn, 2), &unsure);
    // normal k is exact in double, so its rounding is the exact one.
    DLanes mx = roundExactDifference(in.ix, toSingle(nx * k), &unsure);
    DLanes my = roundExactDifference(in.iy, toSingle(ny * k), &unsure);
    DLanes mz = roundExactDifference(in.iz, toSingle(nz * k), &unsure);
    normalizeLanes(&mx, &my, &mz, &unsure);
    if (!decided) {  // from v = l . m and its bound
        const Bounded<DLanes> v = sum3(lx * mx, ly * my, lz * mz);
        const DLanes av = absOf(v.v);
        const DLanes lo = av - widenFactor * v.e;
        s = specularLanes(select(lo < 0, DLanes{}, lo), av + widenFactor * v.e, &unsure);
    }
    return {int32Lanes(d + s), nx, ny, nz, mx, my, mz, unsure};
}

inline CurvedShading shadeCurvedLanes(const CurvedLight& light, const CurvedLanes& in, LLanes care,
                                      LLanes wanted) {
    CurvedNormal n;
    curvedNormals<1>(&in, &n);
    return shadeCurvedFrom(light, in, n, care, wanted);
}

// Entries g to g + laneCount of the fields, and their results.
inline CurvedLanes curvedEntries(const double* soa, size_t padded, size_t g) {
    CurvedLanes in;
    DLanes* dst[] = {&in.px, &in.py, &in.pz, &in.ax, &in.ay, &in.az, &in.ix, &in.iy, &in.iz};
    for (int field = 0; field < curvedFields - 1; ++field) {
        *dst[field] = load(&soa[size_t(field) * padded + g]);
    }
    in.sphere = load(&soa[size_t(curvedFields - 1) * padded + g]) != 0;
    return in;
}
inline void putCurvedEntries(const CurvedShading& s, size_t padded, size_t g, int32_t* shade,
                             float* normal, float* reflected, int64_t* unsure) {
    std::memcpy(&shade[g], &s.shade, sizeof s.shade);
    const DLanes out[6] = {s.nx, s.ny, s.nz, s.mx, s.my, s.mz};
    for (int k = 0; k < 3; ++k) {
        const FLanes nk = floatLanes(out[k]);
        const FLanes mk = floatLanes(out[3 + k]);
        std::memcpy(&normal[size_t(k) * padded + g], &nk, sizeof nk);
        std::memcpy(&reflected[size_t(k) * padded + g], &mk, sizeof mk);
    }
    storeMask(&unsure[g], s.unsure);
}

// Two lane groups at a time while the entries have them (as kernelCurvedRow), then one.
void kernelCurved(const double* soa, size_t padded, size_t n, const Vec3* lightIn, int32_t* shade,
                  float* normal, float* reflected, int64_t* unsure) {
    const CurvedLight light = curvedLight(*lightIn);
    const LLanes all = LLanes{} - 1;
    size_t g = 0;
    for (; g + laneCount < n && g + 2 * laneCount <= padded; g += 2 * laneCount) {
        const CurvedLanes in[2] = {curvedEntries(soa, padded, g),
                                   curvedEntries(soa, padded, g + laneCount)};
        CurvedNormal nn[2];
        curvedNormals<2>(in, nn);
        for (int j = 0; j < 2; ++j) {
            putCurvedEntries(shadeCurvedFrom(light, in[j], nn[j], all, all), padded,
                             g + size_t(j) * laneCount, shade, normal, reflected, unsure);
        }
    }
    for (; g < n; g += laneCount) {
        putCurvedEntries(shadeCurvedLanes(light, curvedEntries(soa, padded, g), all, all), padded,
                         g, shade, normal, reflected, unsure);
    }
}

// The fields of the objects of lanes whose index is idx: abc and kind.
inline void loadObjects(const CurvedObject* objects, LLanes idx, DLanes* ax, DLanes* ay, DLanes* az,
                        DLanes* kind) {
#if defined(RAYTRAC0_AVX2)
    // Four rows of four, transposed.
    const __m256d r0 = _mm256_loadu_pd(&objects[idx[0]].ax);
    const __m256d r1 = _mm256_loadu_pd(&objects[idx[1]].ax);
    const __m256d r2 = _mm256_loadu_pd(&objects[idx[2]].ax);
    const __m256d r3 = _mm256_loadu_pd(&objects[idx[3]].ax);
    const __m256d lo01 = _mm256_unpacklo_pd(r0, r1), hi01 = _mm256_unpackhi_pd(r0, r1);
    const __m256d lo23 = _mm256_unpacklo_pd(r2, r3), hi23 = _mm256_unpackhi_pd(r2, r3);
    *ax = (DLanes)_mm256_permute2f128_pd(lo01, lo23, 0x20);
    *ay = (DLanes)_mm256_permute2f128_pd(hi01, hi23, 0x20);
    *az = (DLanes)_mm256_permute2f128_pd(lo01, lo23, 0x31);
    *kind = (DLanes)_mm256_permute2f128_pd(hi01, hi23, 0x31);
#elif defined(RAYTRAC0_SIMD128)
    // Each object in two loads, (ax, ay) and (az, kind), put together by shuffles: lanes
    // filled one by one would go through memory.
    typedef double D2 __attribute__((vector_size(16)));
    const auto half = [&](int i, size_t offset) {
        D2 v;
        std::memcpy(&v, reinterpret_cast<const char*>(&objects[idx[i]]) + offset, sizeof v);
        return v;
    };
    const size_t xy = offsetof(CurvedObject, ax), zk = offsetof(CurvedObject, az);
    const D2 xy0 = half(0, xy), zk0 = half(0, zk), xy1 = half(1, xy), zk1 = half(1, zk);
    *ax = __builtin_shufflevector(xy0, xy1, 0, 2);
    *ay = __builtin_shufflevector(xy0, xy1, 1, 3);
    *az = __builtin_shufflevector(zk0, zk1, 0, 2);
    *kind = __builtin_shufflevector(zk0, zk1, 1, 3);
#else
    DLanes x{}, y{}, z{}, k{};
    for (int i = 0; i < laneCount; ++i) {
        const CurvedObject& o = objects[idx[i]];
        x[i] = o.ax;
        y[i] = o.ay;
        z[i] = o.az;
        k[i] = o.kind;
    }
    *ax = x;
    *ay = y;
    *az = z;
    *kind = k;
#endif
}

// The inputs of the lane group at column c, which lanes to shade and which are mirrors.
struct CurvedGroup {
    CurvedLanes in;
    LLanes todo, mirror;
};
// The lanes of the group at column c to shade: certain curved hits within the row.
inline LLanes curvedTodo(int32_t c, int32_t width, const RowArrays* w) {
    LLanes todo = (loadMask(&w->obj[c]) >= firstCurvedCode) & (loadMask(&w->flag[c]) == 0);
    if (c + laneCount > width) todo &= (laneIndex() + c) < width;
    return todo;
}
inline CurvedGroup curvedGroup(const CurvedObject* objects, int32_t c, LLanes todo,
                               const RowArrays* w) {
    CurvedGroup g;
    g.todo = todo;
    const LLanes obj = loadMask(&w->obj[c]);
    const LLanes isCurved = obj >= firstCurvedCode;
    DLanes kind;
    // Mostly every lane meets the same object (a shaft is many columns wide): its fields in
    // every lane, without taking lanes apart.
    const int64_t first = obj[0];
    if (first >= firstCurvedCode && laneBits(obj == first) == (1u << laneCount) - 1) {
        const CurvedObject& o = objects[first - firstCurvedCode];
        g.in.ax = splat(o.ax);
        g.in.ay = splat(o.ay);
        g.in.az = splat(o.az);
        kind = splat(o.kind);
    } else {
        loadObjects(objects, select(isCurved, obj - firstCurvedCode, LLanes{}), &g.in.ax, &g.in.ay,
                    &g.in.az, &kind);
    }
    g.in.sphere = (kind == curvedSphere) | (kind == curvedSphere + curvedMirror);
    g.mirror = kind >= curvedMirror;
    g.in.px = load(&w->hx[c]);
    g.in.py = load(&w->hy[c]);
    g.in.pz = load(&w->hz[c]);
    g.in.ix = load(&w->ux[c]);
    g.in.iy = load(&w->uy[c]);
    g.in.iz = load(&w->uz[c]);
    return g;
}

// The lanes' vectors (single-precision values) into out[0] to out[laneCount - 1].
inline void storeVectors(Vec3* out, DLanes x, DLanes y, DLanes z) {
    static_assert(sizeof(Vec3) == 3 * sizeof(float));
#if defined(RAYTRAC0_AVX2)
    const __m128 fx = _mm256_cvtpd_ps((__m256d)x), fy = _mm256_cvtpd_ps((__m256d)y),
                 fz = _mm256_cvtpd_ps((__m256d)z);
    const __m128 xyLow = _mm_unpacklo_ps(fx, fy);                               // x0 y0 x1 y1
    const __m128 xyHigh = _mm_unpackhi_ps(fx, fy);                              // x2 y2 x3 y3
    const __m128 z0x1 = _mm_shuffle_ps(fz, xyLow, _MM_SHUFFLE(2, 2, 0, 0));     // z0 z0 x1 x1
    const __m128 y1z1 = _mm_shuffle_ps(xyLow, fz, _MM_SHUFFLE(1, 1, 3, 3));     // y1 y1 z1 z1
    const __m128 z2x3 = _mm_shuffle_ps(fz, xyHigh, _MM_SHUFFLE(2, 2, 2, 2));    // z2 z2 x3 x3
    const __m128 y3z3 = _mm_shuffle_ps(xyHigh, fz, _MM_SHUFFLE(3, 3, 3, 3));    // y3 y3 z3 z3
    const __m128 out0 = _mm_shuffle_ps(xyLow, z0x1, _MM_SHUFFLE(2, 0, 1, 0));   // x0 y0 z0 x1
    const __m128 out1 = _mm_shuffle_ps(y1z1, xyHigh, _MM_SHUFFLE(1, 0, 2, 0));  // y1 z1 x2 y2
    const __m128 out2 = _mm_shuffle_ps(z2x3, y3z3, _MM_SHUFFLE(2, 0, 2, 0));    // z2 x3 y3 z3
    float* p = &out->x;
    _mm_storeu_ps(p, out0);
    _mm_storeu_ps(p + 4, out1);
    _mm_storeu_ps(p + 8, out2);
#else
    for (int i = 0; i < laneCount; ++i) out[i] = {float(x[i]), float(y[i]), float(z[i])};
#endif
}

// The shading of the group at column c into the row: shade and flags, and for a mirror
// (the only reader) its normal and reflected direction.
__attribute__((always_inline)) inline void putCurvedGroup(const CurvedLight& light,
                                                          const CurvedGroup& g,
                                                          const CurvedNormal& n, int32_t c,
                                                          const RowArrays* w, int32_t* shade,
                                                          Vec3* normal, Vec3* reflected) {
    const CurvedShading s = shadeCurvedFrom(light, g.in, n, g.todo, g.mirror);
    const LLanes done = g.todo & ~s.unsure;
    I32Lanes old;
    std::memcpy(&old, &shade[c], sizeof old);
    const I32Lanes done32 = narrowMask(done);
    const I32Lanes out = (s.shade & done32) | (old & ~done32);
    std::memcpy(&shade[c], &out, sizeof out);
    storeMask(&w->flag[c], loadMask(&w->flag[c]) | (g.todo & s.unsure));
    // Every lane's, where any lane is a certain mirror's: the others are not read.
    if (laneBits(done & g.mirror) != 0) {
        storeVectors(&normal[c], s.nx, s.ny, s.nz);
        storeVectors(&reflected[c], s.mx, s.my, s.mz);
    }
}

// Two lane groups at a time: their normals (with a root and a division each) side by side.
void kernelCurvedRow(const CurvedObject* objects, const Vec3* lightIn, int32_t width,
                     const RowArrays* arrays, int32_t* shade, Vec3* normal, Vec3* reflected) {
    const RowArrays local = *arrays;  // see localArrays
    const RowArrays* const w = &local;
    const CurvedLight light = curvedLight(*lightIn);
    for (int32_t c = 0; c < width; c += 2 * laneCount) {
        // Most pairs of groups have nothing to shade (or only one group has): told before
        // anything is loaded.
        const LLanes todo0 = curvedTodo(c, width, w);
        const LLanes todo1 = c + laneCount < width ? curvedTodo(c + laneCount, width, w) : LLanes{};
        const bool has0 = laneBits(todo0) != 0, has1 = laneBits(todo1) != 0;
        if (!(has0 | has1)) continue;
        if (has0 && has1) {
            const CurvedGroup g[2] = {curvedGroup(objects, c, todo0, w),
                                      curvedGroup(objects, c + laneCount, todo1, w)};
            const CurvedLanes in[2] = {g[0].in, g[1].in};
            CurvedNormal n[2];
            // Mostly shafts only (the spheres' normals have a y to form).
            if (laneBits((g[0].in.sphere & todo0) | (g[1].in.sphere & todo1)) == 0) {
                curvedNormals<2, true>(in, n);
            } else {
                curvedNormals<2>(in, n);
            }
            putCurvedGroup(light, g[0], n[0], c, w, shade, normal, reflected);
            putCurvedGroup(light, g[1], n[1], c + laneCount, w, shade, normal, reflected);
        } else {
            const int32_t at = has0 ? c : c + laneCount;
            const CurvedGroup g = curvedGroup(objects, at, has0 ? todo0 : todo1, w);
            CurvedNormal n;
            if (laneBits(g.in.sphere & g.todo) == 0) {
                curvedNormals<1, true>(&g.in, &n);
            } else {
                curvedNormals<1>(&g.in, &n);
            }
            putCurvedGroup(light, g, n, at, w, shade, normal, reflected);
        }
    }
}

// Bit i set where lane i may be hit: the start inside (c <= 0), or ahead (b < 0), not
// missed (disc >= tolerance) and not entered beyond the limit (m <= 0 or m^2 <= disc).
// Spelled out with intrinsics where there are some: the generic form is lowered through
// scalar code by some compilers.
inline uint64_t keptLanes(DLanes c, DLanes b, DLanes disc, DLanes tolerance, DLanes m) {
#if defined(RAYTRAC0_AVX2)
    const __m256d zero = _mm256_setzero_pd();
    const __m256d vc = (__m256d)c, vb = (__m256d)b, vd = (__m256d)disc, vm = (__m256d)m;
    const __m256d ahead = _mm256_and_pd(_mm256_cmp_pd(vb, zero, _CMP_LT_OQ),
                                        _mm256_cmp_pd(vd, (__m256d)tolerance, _CMP_GE_OQ));
    const __m256d soon = _mm256_or_pd(_mm256_cmp_pd(vm, zero, _CMP_LE_OQ),
                                      _mm256_cmp_pd(_mm256_mul_pd(vm, vm), vd, _CMP_LE_OQ));
    const __m256d in =
        _mm256_or_pd(_mm256_cmp_pd(vc, zero, _CMP_LE_OQ), _mm256_and_pd(ahead, soon));
    return uint64_t(_mm256_movemask_pd(in));
#elif defined(RAYTRAC0_SSE2)
    const __m128d zero = _mm_setzero_pd();
    const __m128d vc = (__m128d)c, vb = (__m128d)b, vd = (__m128d)disc, vm = (__m128d)m;
    const __m128d ahead = _mm_and_pd(_mm_cmplt_pd(vb, zero), _mm_cmpge_pd(vd, (__m128d)tolerance));
    const __m128d soon = _mm_or_pd(_mm_cmple_pd(vm, zero), _mm_cmple_pd(_mm_mul_pd(vm, vm), vd));
    return uint64_t(_mm_movemask_pd(_mm_or_pd(_mm_cmple_pd(vc, zero), _mm_and_pd(ahead, soon))));
#else
    return laneBits((c <= 0) | ((b < 0) & (disc >= tolerance) & ((m <= 0) | (m * m <= disc))));
#endif
}

uint64_t kernelShaftsKept(const double* cx, const double* cz, const double* cr2, int slots,
                          double oxValue, double ozValue, double rx, double rz, double limit) {
    const double a2 = rx * rx + rz * rz;
    const DLanes ox = splat(oxValue), oz = splat(ozValue);
    uint64_t shafts = 0;
    for (int g = 0; g < slots; g += laneCount) {
        const DLanes ex = ox - load(&cx[g]), ez = oz - load(&cz[g]);
        const DLanes b = rx * ex + rz * ez;
        const DLanes c = ex * ex + ez * ez - load(&cr2[g]);
        const DLanes disc = b * b - a2 * c;
        const DLanes m = -b - a2 * limit;
        shafts |= keptLanes(c, b, disc, -1e-6 * (b * b + a2 * c), m) << g;
    }
    return shafts;
}

}  // namespace
}  // namespace raytrac0

#include "raytrace/raytrac0_fast/row_kernels_bytes.h"
#include "raytrace/raytrac0_fast/row_kernels_planes.h"
#include "raytrace/raytrac0_fast/row_kernels_turn.h"

namespace raytrac0 {
namespace {

inline RowKernels makeRowKernels() {
    return {laneCount,          kernelDirections,  kernelTableDirections, kernelRotate,
            kernelRotateTable,  kernelLevelPlanes, kernelEyePlanes,       kernelSphere,
            kernelShaft,        kernelHitPoints,   kernelCurved,          kernelCurvedRow,
            kernelPlaneShading, kernelRowBytes,    kernelShaftsKept};
}

}  // namespace
}  // namespace raytrac0
