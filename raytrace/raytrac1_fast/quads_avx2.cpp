// The quads' AVX2 kernels: uniform quads shaded eight at a time, a uniform floor quad whose
// samples hold the starting points shaded from a fixed pattern (see StartShading), and the
// runs of equal modes of a quad row found 32 quads at a time.
#include "raytrace/raytrac1_fast/state.h"

#if RAYTRAC1_AVX2
#include <immintrin.h>

#include <algorithm>
#include <cstring>

// The lane helpers are compiled inside the AVX2 section: keep this order.
// clang-format off
#include "raytrace/simd/avx2_begin.h"
#include "raytrace/simd/lanes.h"
#include "raytrace/raytrac1_fast/lane_shading.h"
// clang-format on

namespace raytrac1::fast {

// shadeFloorQuads from quad q of the row whose first sample is h, eight quads a step while
// more than four are left and the step stays within the row; returns where it stopped.
int floorQuadsWide(const FrameTerms& frame, const HitGrid& hits, int h, int q, int e,
                   int32_t light0, int32_t light1, uint8_t* top, uint8_t* bottom) {
    return floorQuadsLanes<v8i>(frame, hits, h, q, e, 4, light0, light1, top, bottom);
}

// RunEnds of the modes of a quad row, 32 quads a step (the row's padding is read too).
void findRunEnds(const uint8_t* mode, RunEnds* out) {
    static_assert(quadStride >= quadColumns + 1);
    out->bits[0] = out->bits[1] = out->bits[2] = 0;
    for (int q = 0; q < quadColumns; q += 32) {
        __m256i here, next;
        std::memcpy(&here, mode + q, sizeof here);
        std::memcpy(&next, mode + q + 1, sizeof next);
        const auto differ = ~static_cast<uint64_t>(static_cast<uint32_t>(
                                _mm256_movemask_epi8(_mm256_cmpeq_epi8(here, next)))) &
                            0xFFFFFFFFu;
        out->bits[q / 64] |= differ << (q % 64);
    }
    // The row's last quad ends its run; nothing past it counts.
    constexpr int last = quadColumns - 1;
    out->bits[last / 64] &= (uint64_t{2} << (last % 64)) - 1;
    out->bits[last / 64] |= uint64_t{1} << (last % 64);
}

// Quads a..e-1 of quad row j, uniform on the floor with their samples as the pass starts
// them, from the start shading's pattern.
void startFloorQuads(const Grid& grid, const FrameTerms& frame, int j, int a, int e, uint8_t* top,
                     uint8_t* bottom) {
    const StartShading* shading = frame.startShading;
    for (int k = 0; k < 2; ++k) {
        const int y = 2 * j + k;
        const auto flip =
            static_cast<uint8_t>((wrapAdd(frame.ticks, shading->rowPz[y]) >> 12 & 1) * 0xFF);
        const auto light = static_cast<uint8_t>(grid.rowLight[y]);
        patternPixels(shading->pattern + y * PIXEL_COLUMNS, flip, light, 2 * a, 2 * e,
                      k == 0 ? top : bottom);
    }
}

void patternPixelsWide(const uint8_t* pattern, uint8_t flip, uint8_t light, int x0, int x1,
                       uint8_t* row) {
    patternPixels(pattern, flip, light, x0, x1, row);
}

void tablePixelsWide(const FrameTerms& frame, const int32_t* px, const int32_t* pz,
                     const int32_t* light, int x0, int x1, uint8_t* row) {
    // Eight a step, the last one ending at x1 (repeating pixels with the same values).
    auto eight = [&](int x) {
        const v8i shade = shadeFloorLanes(frame, load<v8i>(px + x), load<v8i>(pz + x), 0xFF) &
                          load<v8i>(light + x);
        const __m256i words = _mm256_packus_epi32((__m256i)shade, (__m256i)shade);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        const auto low = static_cast<uint32_t>(_mm256_cvtsi256_si32(bytes));
        const auto high =
            static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
        std::memcpy(row + x, &low, sizeof low);
        std::memcpy(row + x + 4, &high, sizeof high);
    };
    const int n = x1 - x0;
    if (n >= 8) {
        for (int i = 0; i < n; i += 8) eight(x0 + std::min(i, n - 8));
        return;
    }
    for (int x = x0; x < x1; ++x) {
        const int32_t lit = (wrapAdd(frame.ticks, pz[x]) ^ px[x]) >> 12 & 1;
        row[x] = static_cast<uint8_t>(-lit & light[x]);
    }
}

// shadeSphereQuads' counterpart of floorQuadsWide.
int sphereQuadsWide(const FrameTerms& frame, const HitGrid& hits, int h, int q, int e,
                    int32_t family, uint8_t* top, uint8_t* bottom) {
    return sphereQuadsLanes<v8i>(frame, hits, h, q, e, 4, family, top, bottom);
}

}  // namespace raytrac1::fast

#include "raytrace/simd/avx2_end.h"
#endif  // RAYTRAC1_AVX2
