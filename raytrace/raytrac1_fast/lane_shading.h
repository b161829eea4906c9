// shadeF and shadeN in lanes, and the uniform quads' kernels, four or eight lanes at a time.
// Built on raytrace/simd/lanes.h in the same way: compiled for the section that includes it
// (a file with AVX2 kernels includes it after raytrace/simd/avx2_begin.h), internal linkage,
// included only from source files.
#pragma once

#include "raytrace/raytrac1_fast/state.h"
#include "raytrace/simd/lanes.h"

namespace raytrac1::fast {
namespace {

using namespace simd;

// shadeF in lanes: bit 12 moved to the sign and spread over the lane.
template <class V>
inline V shadeFloorLanes(const FrameTerms& f, V px, V pz, int32_t light) {
    return (vshl(vadd(splat<V>(f.ticks), pz) ^ px, 19) >> 31) & light;
}

// shadeN in lanes, each with its own family.
template <class V>
inline V shadeNormalLanes(const FrameTerms& f, V nx, V ny, V nz, V family) {
    const V L = vadd(vadd(vfpMul(splat<V>(f.lightX), nx), vfpMul(splat<V>(f.lightY), ny)),
                     vfpMul(splat<V>(f.lightZ), nz));
    V i = L >> 6;
    i &= ~(i < 0);
    i = select(i > 63, splat<V>(63), i);
    return vadd(i, vshl(family, 6));
}

// Pixels x0..x1-1 of a row whose floor pattern is `pattern` (0xFF where lit with the row's
// phase 0): the pattern flipped by the row's phase and masked by its light. 32 a step, the
// last one ending at x1 (repeating pixels with the same values); eight a step for fewer.
inline void patternPixels(const uint8_t* pattern, uint8_t flip, uint8_t light, int x0, int x1,
                          uint8_t* row) {
    using v32b = uint8_t __attribute__((vector_size(32)));
    const int n = x1 - x0;
    if (n >= 32) {
        auto step = [&](int x) {
            v32b v;
            std::memcpy(&v, pattern + x, sizeof v);
            v = (v ^ flip) & light;
            std::memcpy(row + x, &v, sizeof v);
        };
        for (int x = x0; x < x1 - 32; x += 32) step(x);
        step(x1 - 32);
    } else if (n >= 8) {
        const uint64_t flip8 = flip * 0x0101010101010101u, light8 = light * 0x0101010101010101u;
        auto step = [&](int x) {
            uint64_t v;
            std::memcpy(&v, pattern + x, sizeof v);
            v = (v ^ flip8) & light8;
            std::memcpy(row + x, &v, sizeof v);
        };
        for (int x = x0; x < x1 - 8; x += 8) step(x);
        step(x1 - 8);
    } else {
        for (int x = x0; x < x1; ++x) row[x] = static_cast<uint8_t>((pattern[x] ^ flip) & light);
    }
}

// Uniform floor quads from quad q of the quad row whose first sample is h, a lane group of
// quads a step while more than `minLeft` of the quads before e are left and the step stays
// within the row; returns where it stopped. A step may run past e, whose quads the runs
// after it overwrite.
template <class V>
inline int floorQuadsLanes(const FrameTerms& frame, const HitGrid& hits, int h, int q, int e,
                           int minLeft, int32_t light0, int32_t light1, uint8_t* top,
                           uint8_t* bottom) {
    constexpr int N = sizeof(V) / sizeof(int32_t);
    const int32_t* px = hits.px;
    const int32_t* pz = hits.pz;
    for (; e - q > minLeft && q + N <= quadColumns; q += N) {
        const int s = h + q;
        const V P = load<V>(px + s), P1 = load<V>(px + s + 1);
        const V Q = load<V>(px + s + HIT_COLUMNS), Q1 = load<V>(px + s + HIT_COLUMNS + 1);
        const V Z = load<V>(pz + s), Z1 = load<V>(pz + s + 1);
        const V W = load<V>(pz + s + HIT_COLUMNS), W1 = load<V>(pz + s + HIT_COLUMNS + 1);
        storeInterleaved(top + 2 * q, shadeFloorLanes(frame, P, Z, light0),
                         shadeFloorLanes(frame, vavg(P, P1), vavg(Z, Z1), light0));
        storeInterleaved(bottom + 2 * q, shadeFloorLanes(frame, vavg(P, Q), vavg(Z, W), light1),
                         shadeFloorLanes(frame, vavg(P, Q1), vavg(Z, W1), light1));
    }
    return q;
}

// The same for quads uniform on one sphere of the given family.
template <class V>
inline int sphereQuadsLanes(const FrameTerms& frame, const HitGrid& hits, int h, int q, int e,
                            int minLeft, int32_t family, uint8_t* top, uint8_t* bottom) {
    constexpr int N = sizeof(V) / sizeof(int32_t);
    const V F = splat<V>(family);
    const int32_t* nx = hits.nx;
    const int32_t* ny = hits.ny;
    const int32_t* nz = hits.nz;
    for (; e - q > minLeft && q + N <= quadColumns; q += N) {
        const int s = h + q;
        const V X = load<V>(nx + s), X1 = load<V>(nx + s + 1);
        const V Y = load<V>(ny + s), Y1 = load<V>(ny + s + 1);
        const V Z = load<V>(nz + s), Z1 = load<V>(nz + s + 1);
        const V XB = load<V>(nx + s + HIT_COLUMNS), XB1 = load<V>(nx + s + HIT_COLUMNS + 1);
        const V YB = load<V>(ny + s + HIT_COLUMNS), YB1 = load<V>(ny + s + HIT_COLUMNS + 1);
        const V ZB = load<V>(nz + s + HIT_COLUMNS), ZB1 = load<V>(nz + s + HIT_COLUMNS + 1);
        storeInterleaved(top + 2 * q, shadeNormalLanes(frame, X, Y, Z, F),
                         shadeNormalLanes(frame, vavg(X, X1), vavg(Y, Y1), vavg(Z, Z1), F));
        storeInterleaved(bottom + 2 * q,
                         shadeNormalLanes(frame, vavg(X, XB), vavg(Y, YB), vavg(Z, ZB), F),
                         shadeNormalLanes(frame, vavg(X, XB1), vavg(Y, YB1), vavg(Z, ZB1), F));
    }
    return q;
}

}  // namespace
}  // namespace raytrac1::fast
