// One grid point at a time: the sphere test, a sample's trace, fill and shading, as every
// stage and its AVX2 kernels take them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>

#include "raytrace/raytrac1_fast/state.h"

namespace raytrac1::fast {

// floor(sqrt(v)) for v > 0, 0 otherwise, as isqrt. The double root of a 32-bit value is
// correctly rounded and never reaches the next integer: for v = n^2 - 1 the true root is
// below n - 1 / (2n), far more than the rounding error for every n up to 46341.
inline int32_t exactIsqrt(int32_t v) {
    return static_cast<int32_t>(std::sqrt(static_cast<double>(std::max(v, 0))));
}

// twoA of direction (x, y, 1.0) as set-up makes it, and its invTwoA for twoA > 0: the double
// quotient of two integers below 2^31 is correctly rounded and so truncates to the integer
// one (the distance to the next integer, at least 1 / twoA, is far above the rounding).
inline int32_t wideTwoA(int32_t x, int32_t y) {
    return wrapShl(wrapAdd(wrapAdd(fpMul(y, y), fpMul(x, x)), FP_ONE), 1);
}
inline int32_t wideInvTwoA(int32_t twoA) {
    return static_cast<int32_t>(16777216.0 / twoA);
}

inline uint8_t shadeN(const FrameTerms& f, int32_t nx, int32_t ny, int32_t nz, int32_t family) {
    const int32_t L =
        wrapAdd(wrapAdd(fpMul(f.lightX, nx), fpMul(f.lightY, ny)), fpMul(f.lightZ, nz));
    const int32_t i = std::clamp(L >> 6, 0, 63);
    return static_cast<uint8_t>(wrapAdd(wrapMul(family, 64), i));
}

// A floor pixel lit with the floor's own B, on pixel row `row`.
inline uint8_t shadeF(const Grid& grid, const FrameTerms& f, int32_t px, int32_t pz, int row) {
    const int32_t light = (wrapAdd(f.ticks, pz) ^ px) >> 12 & 1;
    return static_cast<uint8_t>(-light & grid.rowLight[row]);
}

// The sphere test of traceRay for grid point (r, c): the code of the nearest sphere and its
// distance, or objNothing when no sphere is hit. A sphere outside its candidate columns has
// a negative discriminant, so skipping it changes nothing.
inline uint8_t nearestSphere(const SphereTerms* terms, int r, int c, int32_t* distance) {
    const PerPixelVars& v = perPixelPrecs.vars[r * GRID_COLUMNS + c];
    int32_t best = NO_HIT;
    uint8_t bestObject = objNothing;
    for (int k = 0; k < 3; ++k) {
        const SphereTerms& T = terms[k];
        if (c < T.first[r] || c > T.last[r]) continue;
        const int32_t b = wrapShl(wrapAdd(wrapAdd(T.bx[c], T.by[r]), T.bz), 1);
        const int32_t disc = wrapSub(fpMul(b, b), fpMul(v.twoA, T.d));
        if (disc < 0) continue;
        const int32_t s = wrapShl(exactIsqrt(disc), 6);
        int32_t t = fpMul(wrapSub(wrapNeg(b), s), v.invTwoA);
        if (t <= 0) {
            t = fpMul(wrapSub(s, b), v.invTwoA);
            if (t <= 0) continue;
        }
        // The first sphere takes any hit; later ones only a strictly nearer one.
        if (k == 0 || t < best) {
            best = t;
            bestObject = static_cast<uint8_t>(objSphere0 + k);
        }
    }
    *distance = best;
    return best == NO_HIT ? objNothing : bestObject;
}

inline void sphereNormal(const Grid& grid, const SphereTerms* terms, int r, int c, uint8_t object,
                         int32_t t, int32_t* nx, int32_t* ny, int32_t* nz) {
    const SphereTerms& T = terms[object - objSphere0];
    *nx = wrapNeg(fpMul(wrapSub(fpMul(grid.colDx[c], t), T.cx), T.invRadius));
    *ny = wrapNeg(fpMul(wrapSub(fpMul(grid.rowDy[r], t), T.cy), T.invRadius));
    *nz = wrapNeg(fpMul(wrapSub(fpMul(grid.dz, t), T.cz), T.invRadius));
}

// traceRay's hit for grid point (r, c) into hit grid entry e, from its sphere test.
inline void storeSample(const Grid& grid, const SphereTerms* terms, HitGrid* hits, int r, int c,
                        int e, uint8_t object, int32_t t) {
    if (object != objNothing) {
        hits->px[e] = fpMul(grid.colDx[c], t);
        hits->pz[e] = fpMul(grid.dz, t);
        sphereNormal(grid, terms, r, c, object, t, &hits->nx[e], &hits->ny[e], &hits->nz[e]);
        hits->object[e] = object;
        return;
    }
    const int32_t tp = planeYt[r];
    hits->px[e] = tp > 0 ? fpMul(grid.colDx[c], tp) : 0;
    hits->pz[e] = tp > 0 ? grid.rowFloorZ[r] : 0;
    hits->nx[e] = hits->ny[e] = hits->nz[e] = 0;
    hits->object[e] = tp > 0 ? objPlane : objNothing;
}

// shadeHit of grid point (r, c)'s hit, from its sphere test, without storing the hit.
inline uint8_t shadeRay(const Grid& grid, const FrameTerms& f, const SphereTerms* terms, int r,
                        int c, uint8_t object, int32_t t) {
    if (object != objNothing) {
        int32_t nx, ny, nz;
        sphereNormal(grid, terms, r, c, object, t, &nx, &ny, &nz);
        return shadeN(f, nx, ny, nz, f.objectFamily[object]);
    }
    const int32_t tp = planeYt[r];
    return tp > 0 ? shadeF(grid, f, fpMul(grid.colDx[c], tp), grid.rowFloorZ[r], r) : 0;
}

// Without branches: which way it goes is hard to predict at an object's edge.
inline bool agree(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return ((a ^ b) | (c ^ d) | (a ^ c)) == 0;
}

// Entry `to` filled from entries a and b for the block's object. A fill writes what its
// object's shading reads, the point of a floor sample and the normal of a sphere sample:
// only a block or quad of the same object reads a filled sample (any other block sharing it
// also shares the two corners it was filled from), so the other fields are never read.
//
// A floor fill's point is already in place: the corners of a uniform floor block are floor
// samples, which do not depend on the frame, and the 4 x 4 pass starts from their averages
// (floorFilledPx); an entry a block fills has not been traced in this frame.
inline void fillSample(HitGrid* hits, int to, int a, int b, uint8_t object) {
    if (object >= objSphere0) {
        hits->nx[to] = avg(hits->nx[a], hits->nx[b]);
        hits->ny[to] = avg(hits->ny[a], hits->ny[b]);
        hits->nz[to] = avg(hits->nz[a], hits->nz[b]);
    }
    hits->object[to] = object;
}

// Bytes p[0..n-1] set to v, 32 at a time with the last 32 overlapping the ones before, or
// eight at a time for fewer (for the short runs here, where memset costs more; the compiler
// may still call it for the longer ones).
inline void fillBytes(uint8_t* p, int n, uint8_t v) {
    using v32b = uint8_t __attribute__((vector_size(32)));
    if (n >= 32) {
        const v32b w = v32b{} + v;
        for (int i = 0; i < n - 32; i += 32) std::memcpy(p + i, &w, sizeof w);
        std::memcpy(p + n - 32, &w, sizeof w);
    } else if (n >= 8) {
        const uint64_t eight = v * 0x0101010101010101u;
        for (int i = 0; i < n - 8; i += 8) std::memcpy(p + i, &eight, sizeof eight);
        std::memcpy(p + n - 8, &eight, sizeof eight);
    } else {
        for (int i = 0; i < n; ++i) p[i] = v;
    }
}

}  // namespace raytrac1::fast
