// The quads' AVX2 kernels: uniform quads shaded eight at a time, a uniform floor quad whose
// samples hold the starting points shaded from a fixed pattern (see StartShading), and the
// runs of equal modes of a quad row found 32 quads at a time.
#include "raytrace/raytrac1_fast/state.h"

#if RAYTRAC1_AVX2
#include <immintrin.h>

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

// shadeSphereQuads' counterpart of floorQuadsWide.
int sphereQuadsWide(const FrameTerms& frame, const HitGrid& hits, int h, int q, int e,
                    int32_t family, uint8_t* top, uint8_t* bottom) {
    return sphereQuadsLanes<v8i>(frame, hits, h, q, e, 4, family, top, bottom);
}

}  // namespace raytrac1::fast

#include "raytrace/simd/avx2_end.h"
#endif  // RAYTRAC1_AVX2
