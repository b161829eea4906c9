// The per-frame terms' AVX2 kernels: the candidate columns' parabolas four rows at a time,
// and the sphere products eight columns at a time.
#include "raytrace/raytrac1_fast/state.h"

#if RAYTRAC1_AVX2
#include <immintrin.h>

#include <algorithm>
#include <cstring>

// The lane helpers are compiled inside the AVX2 section: keep this order.
// clang-format off
#include "raytrace/simd/avx2_begin.h"
#include "raytrace/simd/lanes.h"
// clang-format on

namespace raytrac1::fast {

using namespace simd;

int productsWide(int32_t a, const int32_t* x, int n, int32_t* out) {
    int i = 0;
    for (; i + 8 <= n; i += 8) store(out + i, vfpMul(splat<v8i>(a), load<v8i>(x + i)));
    return i;
}

int candidateRowsWide(const Grid& grid, const RowParabola& p, bool bounded, int32_t maxX, int r0,
                      int r1, SphereTerms* T) {
    // The same operations in the same order as the scalar loop, so the same doubles.
    const __m256d two = _mm256_set1_pd(2.0), vLanes = _mm256_set1_pd(p.v);
    const __m256d d = _mm256_set1_pd(p.D), fourQ2 = _mm256_set1_pd(4.0 * p.q2);
    const __m256d c0 = _mm256_set1_pd(4096.0);
    const __m256d half = _mm256_set1_pd(p.halfOverQ2), toColumn = _mm256_set1_pd(p.toColumn);
    const __m256d column0 = _mm256_set1_pd(p.column0);
    const __m256d low = _mm256_set1_pd(-8.0), high = _mm256_set1_pd(GRID_COLUMNS + 8.0);
    int r = r0;
    for (; r + 4 <= r1; r += 4) {
        __m128i by;
        std::memcpy(&by, T->by + r, sizeof by);
        const __m128i yz = _mm_add_epi32(by, _mm_set1_epi32(T->bz));
        // by and bz are fpMul results, so their sum does not wrap in 32 bits.
        const __m256d u = _mm256_sub_pd(two, _mm256_mul_pd(two, _mm256_cvtepi32_pd(yz)));
        const __m256d q1 = _mm256_mul_pd(_mm256_mul_pd(two, u), vLanes);
        const __m256d q0 = _mm256_add_pd(
            _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(u, u),
                                        _mm256_mul_pd(d, _mm256_loadu_pd(grid.rowAMin + r))),
                          c0),
            c0);
        const __m256d disc = _mm256_sub_pd(_mm256_mul_pd(q1, q1), _mm256_mul_pd(fourQ2, q0));
        // by and bz are within 2^19 and maxX within 2^18 + 1: nothing below wraps.
        const __m128i mx = _mm_set1_epi32(maxX);
        const __m128i ok = _mm_and_si128(
            _mm_cmplt_epi32(_mm_add_epi32(yz, mx), _mm_setzero_si128()),
            _mm_cmplt_epi32(
                _mm_add_epi32(_mm_slli_epi32(_mm_sub_epi32(mx, yz), 1), _mm_set1_epi32(2)),
                _mm_set1_epi32(46340)));
        const __m128i okRows = bounded ? ok : _mm_setzero_si128();
        const int okBits = _mm_movemask_ps(_mm_castsi128_ps(okRows));
        const int negative =
            _mm256_movemask_pd(_mm256_cmp_pd(disc, _mm256_setzero_pd(), _CMP_LT_OQ));
        if ((okBits & ~negative) == 0) {
            // No row has roots (most rows meet no sphere): 1..0 on the bounded rows, every
            // column on the others, four rows a store.
            const __m128i first = _mm_and_si128(okRows, _mm_set1_epi32(1));
            const __m128i last = _mm_andnot_si128(okRows, _mm_set1_epi32(GRID_COLUMNS - 1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(T->first + r),
                             _mm_packs_epi32(first, first));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(T->last + r), _mm_packs_epi32(last, last));
            continue;
        }
        // The roots, of 0 where the discriminant is negative (those rows take no columns).
        const __m256d root = _mm256_sqrt_pd(_mm256_max_pd(disc, _mm256_setzero_pd()));
        const __m256d minusQ1 = _mm256_sub_pd(_mm256_setzero_pd(), q1);
        const __m256d lo = _mm256_mul_pd(
            _mm256_sub_pd(_mm256_mul_pd(_mm256_add_pd(minusQ1, root), half), column0), toColumn);
        const __m256d hi = _mm256_mul_pd(
            _mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(minusQ1, root), half), column0), toColumn);
        int32_t first[4], last[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first),
                         _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(lo, low), high)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(last),
                         _mm256_cvttpd_epi32(_mm256_max_pd(_mm256_min_pd(hi, high), low)));
        for (int k = 0; k < 4; ++k) {
            if ((okBits >> k & 1) == 0) {
                T->first[r + k] = 0;
                T->last[r + k] = GRID_COLUMNS - 1;
            } else if ((negative >> k & 1) != 0) {
                T->first[r + k] = 1;
                T->last[r + k] = 0;
            } else {
                T->first[r + k] = static_cast<int16_t>(std::max(first[k] - 2, 0));
                T->last[r + k] = static_cast<int16_t>(std::min(last[k] + 2, GRID_COLUMNS - 1));
            }
        }
    }
    return r;
}

}  // namespace raytrac1::fast

#include "raytrace/simd/avx2_end.h"
#endif  // RAYTRAC1_AVX2
