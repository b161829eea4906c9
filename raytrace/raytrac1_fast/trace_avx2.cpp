// The trace's AVX2 kernels: rays traced eight of one grid row at a time, their directions
// and 1 / 2a following from their columns, and the samples whose points changed listed for
// the next frame to put back.
#include "raytrace/raytrac1_fast/samples.h"

#if RAYTRAC1_AVX2
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

// The lane helpers are compiled inside the AVX2 section: keep this order.
// clang-format off
#include "raytrace/simd/avx2_begin.h"
#include "raytrace/simd/lanes.h"
#include "raytrace/raytrac1_fast/lane_shading.h"
// clang-format on

namespace raytrac1::fast {
namespace {

// exactIsqrt in eight lanes, from the single-precision root, which takes half the time of two
// double ones. The value and its root are each rounded once to 24 bits, so the truncated root
// r is within 0.005 of the true one (at most 46341) and thus within one of the floored root; r
// is at most 46340 (the root of 2^31 rounds below 46341), so r^2 does not wrap, and one step
// each way corrects it: down where r^2 > v, up where v - r^2 > 2r, that is (r + 1)^2 <= v.
// Checked against exactIsqrt for every value from 0 to 2^31 - 1.
inline v8i isqrt8(v8i v) {
    const v8i w = v & ~(v < 0);
    const v8i r = (v8i)_mm256_cvttps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps((__m256i)w)));
    const v8i square = vmul(r, r);
    const v8i down = square > w;                  // -1 where r is one too big
    const v8i up = vsub(w, square) > vadd(r, r);  // -1 where r is one too small
    return vsub(vadd(r, down), up);
}
// The least and the greatest of the eight lanes.
inline int32_t laneMin8(v8i v) {
    __m256i m = _mm256_min_epi32((__m256i)v, _mm256_permute2x128_si256((__m256i)v, (__m256i)v, 1));
    m = _mm256_min_epi32(m, _mm256_shuffle_epi32(m, 0x4E));
    m = _mm256_min_epi32(m, _mm256_shuffle_epi32(m, 0xB1));
    return _mm256_cvtsi256_si32(m);
}
inline int32_t laneMax8(v8i v) {
    __m256i m = _mm256_max_epi32((__m256i)v, _mm256_permute2x128_si256((__m256i)v, (__m256i)v, 1));
    m = _mm256_max_epi32(m, _mm256_shuffle_epi32(m, 0x4E));
    m = _mm256_max_epi32(m, _mm256_shuffle_epi32(m, 0xB1));
    return _mm256_cvtsi256_si32(m);
}
// wideInvTwoA in eight lanes for 0 < twoA < 2^24 (on the regular grid twoA is below 2^17),
// from one single-precision quotient instead of two double ones. twoA and 2^24 are exact
// as floats and the quotient is correctly rounded, so it is never below the floored one q
// and truncates to q or, rounded up onto the next integer, to q + 1, which q + 1 times twoA
// above 2^24 gives away. Checked against wideInvTwoA for every such twoA.
inline v8i invTwoA8(v8i twoA) {
    const __m256 n = _mm256_set1_ps(16777216.0f);
    const v8i q = (v8i)_mm256_cvttps_epi32(_mm256_div_ps(n, _mm256_cvtepi32_ps((__m256i)twoA)));
    return vadd(q, vmul(q, twoA) > 16777216);  // -1 where q is one too big
}

// traceRay for up to eight grid points of one grid row: the object code, and the fields
// storeSample stores (zero where it stores zero).
struct RowHits8 {
    v8i object, px, pz, nx, ny, nz;
};

// The rays at columns cols[0..n-1] of grid row r, 3 <= n <= 8. On the regular grid (see
// Grid::wideReady) a ray's direction, twoA and invTwoA follow from its column, so nothing is
// looked up per lane; the lanes past n repeat column cols[0]. A sphere is tested only when
// a lane lies in its candidate columns, and then on every lane: outside them its
// discriminant is negative. Its root is taken only when some lane's discriminant is not. A hit's t
// is an fpMul result, below 2^19 and so below NO_HIT, so the rule "the first sphere takes any hit,
// later ones only a strictly nearer one" is "a sphere takes a hit nearer than the best so far" for
// every sphere.
RowHits8 traceRow8(const Grid& grid, const SphereTerms* terms, int r, const int16_t* cols, int n) {
    __m128i packed;
    std::memcpy(&packed, cols, sizeof packed);
    const v8i lane{0, 1, 2, 3, 4, 5, 6, 7};
    const v8i c = select(lane < n, (v8i)_mm256_cvtepi16_epi32(packed), splat<v8i>(cols[0]));
    const int lo = laneMin8(c);
    const int hi = laneMax8(c);

    const int32_t dy = grid.rowDy[r];
    const v8i dx =
        vadd(splat<v8i>(grid.colDx[0]), vmul(c, splat<v8i>(grid.colDx[1] - grid.colDx[0])));
    const v8i twoA =
        vshl(vadd(vadd(splat<v8i>(fpMul(dy, dy)), vfpMul(dx, dx)), splat<v8i>(FP_ONE)), 1);
    // Started at once, so that the division overlaps the first sphere's discriminant.
    const v8i inv = invTwoA8(twoA);
    v8i best = splat<v8i>(NO_HIT);
    v8i object = splat<v8i>(objNothing);
    v8i cx{}, cy{}, cz{}, invRadius{};
    for (int k = 0; k < 3; ++k) {
        const SphereTerms& T = terms[k];
        if (hi < T.first[r] || lo > T.last[r]) continue;
        const v8i b = vshl(
            vadd(vadd(vfpMul(splat<v8i>(T.ncx), dx), splat<v8i>(T.by[r])), splat<v8i>(T.bz)), 1);
        const v8i disc = vsub(vfpMul(b, b), vfpMul(twoA, splat<v8i>(T.d)));
        if (_mm256_movemask_ps((__m256) ~(disc < 0)) == 0) continue;  // no lane meets it
        const v8i s = vshl(isqrt8(disc), 6);
        const v8i near = vfpMul(vsub(vneg(b), s), inv);
        const v8i t = select(near > 0, near, vfpMul(vsub(s, b), inv));
        const v8i take = (disc >= 0) & (t > 0) & (t < best);
        best = select(take, t, best);
        object = select(take, splat<v8i>(objSphere0 + k), object);
        cx = select(take, splat<v8i>(T.cx), cx);
        cy = select(take, splat<v8i>(T.cy), cy);
        cz = select(take, splat<v8i>(T.cz), cz);
        invRadius = select(take, splat<v8i>(T.invRadius), invRadius);
    }
    const v8i onSphere = object != objNothing;
    const v8i spx = vfpMul(dx, best);
    const v8i spz = vfpMul(splat<v8i>(grid.dz), best);
    RowHits8 h;
    h.nx = vneg(vfpMul(vsub(spx, cx), invRadius)) & onSphere;
    h.ny = vneg(vfpMul(vsub(vfpMul(splat<v8i>(dy), best), cy), invRadius)) & onSphere;
    h.nz = vneg(vfpMul(vsub(spz, cz), invRadius)) & onSphere;
    const int32_t tp = planeYt[r];
    if (tp > 0) {
        h.object = select(onSphere, object, splat<v8i>(objPlane));
        h.px = select(onSphere, spx, vfpMul(dx, splat<v8i>(tp)));
        h.pz = select(onSphere, spz, splat<v8i>(grid.rowFloorZ[r]));
    } else {
        h.object = object;
        h.px = spx & onSphere;
        h.pz = spz & onSphere;
    }
    return h;
}

// Entry e, just traced, in the hit grid's rowChanges if its point is not the starting one,
// whatever its object: a uniform 4 x 4 floor block shades its shared samples as floor even
// where they lie on another object. It is listed too, for the next frame to put back.
inline void noteChange(const FrameTerms& frame, HitGrid* hits, Band* band, int e) {
    if (hits->px[e] == frame.startPx[e] && hits->pz[e] == frame.startPz[e]) return;
    band->changed[band->changedCount++] = e;
    const int j = e / HIT_COLUMNS;
    const auto i = static_cast<int16_t>(e - j * HIT_COLUMNS);
    hits->rowChanges[j].first = std::min(hits->rowChanges[j].first, i);
    hits->rowChanges[j].last = std::max(hits->rowChanges[j].last, i);
}

// The number of rays from ray i of the list that lie on ray i's grid row, up to eight.
template <int CAPACITY>
inline int rowRun(const RayList<CAPACITY>& list, int i) {
    __m128i rows;
    std::memcpy(&rows, list.row + i, sizeof rows);
    const auto same = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi16(rows, _mm_set1_epi16(list.row[i]))));
    // Two bits a lane; the lanes up to the first other row, within the list.
    const int n = std::countr_one(same) / 2;
    return std::min(n, list.count - i);
}

}  // namespace

void isqrtLanes(const int32_t* v, int32_t* out) {
    store(out, isqrt8(load<v8i>(v)));
}
void invTwoALanes(const int32_t* v, int32_t* out) {
    store(out, invTwoA8(load<v8i>(v)));
}

// traceIntoSamples' loop from the first ray not yet traced on: up to eight rays of a grid row
// at a time, and one at a time those in runs of fewer than three on a row.
void traceSamplesWide(const Grid& grid, const FrameTerms& frame, HitGrid* hits, Band* band) {
    const SphereTerms* terms = band->terms;
    const RayList<hitCount>& list = band->samples;
    const int from = band->tracedSamples;
    const int32_t* startPx = frame.startPx;
    const int32_t* startPz = frame.startPz;
    int* changed = band->changed;
    for (int i = from; i < list.count;) {
        const int n = rowRun(list, i);
        if (n < 3) {
            for (int k = i; k < i + n; ++k) {
                const int r = list.row[k], c = list.col[k];
                int32_t t;
                const uint8_t object = nearestSphere(terms, r, c, &t);
                storeSample(grid, terms, hits, r, c, list.target[k], object, t);
                noteChange(frame, hits, band, list.target[k]);
            }
        } else {
            const RowHits8 h = traceRow8(grid, terms, list.row[i], list.col + i, n);
            // The changed samples as noteChange notes them, the row's columns once.
            const int row = list.row[i] / 2 * HIT_COLUMNS;
            int first = HIT_COLUMNS, last = -1;
            // The count in a local: kept in memory, every store to the grid would reload it.
            int count = band->changedCount;
            for (int l = 0; l < n; ++l) {
                const int e = list.target[i + l];
                hits->px[e] = h.px[l];
                hits->pz[e] = h.pz[l];
                hits->nx[e] = h.nx[l];
                hits->ny[e] = h.ny[l];
                hits->nz[e] = h.nz[l];
                hits->object[e] = static_cast<uint8_t>(h.object[l]);
                if (h.px[l] == startPx[e] && h.pz[l] == startPz[e]) continue;
                changed[count++] = e;
                first = std::min(first, e - row);
                last = std::max(last, e - row);
            }
            band->changedCount = count;
            ChangedEntries& changes = hits->rowChanges[row / HIT_COLUMNS];
            changes.first = static_cast<int16_t>(std::min<int>(changes.first, first));
            changes.last = static_cast<int16_t>(std::max<int>(changes.last, last));
        }
        i += n;
    }
}

// traceIntoPixels' loop, shadeHit of every listed ray into its pixel; as above.
void tracePixelsWide(const Grid& grid, const FrameTerms& frame, const SphereTerms* terms,
                     const PixelRays& list, uint8_t* pixels) {
    const v8i family0 = splat<v8i>(frame.objectFamily[objSphere0]);
    const v8i family1 = splat<v8i>(frame.objectFamily[objSphere0 + 1]);
    const v8i family2 = splat<v8i>(frame.objectFamily[objSphere0 + 2]);
    for (int i = 0; i < list.count;) {
        const int n = rowRun(list, i);
        const int r = list.row[i];
        if (n < 3) {
            for (int k = i; k < i + n; ++k) {
                const int c = list.col[k];
                int32_t t;
                const uint8_t object = nearestSphere(terms, r, c, &t);
                pixels[list.target[k]] = shadeRay(grid, frame, terms, r, c, object, t);
            }
        } else {
            const RowHits8 h = traceRow8(grid, terms, r, list.col + i, n);
            const v8i family = select(h.object == objSphere0, family0,
                                      select(h.object == objSphere0 + 1, family1, family2));
            const v8i floorShade =
                shadeFloorLanes(frame, h.px, h.pz, grid.rowLight[r]) & (h.object == objPlane);
            const v8i shade = select(h.object >= objSphere0,
                                     shadeNormalLanes(frame, h.nx, h.ny, h.nz, family), floorShade);
            for (int l = 0; l < n; ++l) pixels[list.target[i + l]] = static_cast<uint8_t>(shade[l]);
        }
        i += n;
    }
}

}  // namespace raytrac1::fast

#include "raytrace/simd/avx2_end.h"
#endif  // RAYTRAC1_AVX2
