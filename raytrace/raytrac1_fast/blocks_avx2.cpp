// The 4 x 4 pass's AVX2 kernel: a block row classified sixteen blocks at a time, and runs of
// blocks that see only the sky, only the floor or one sphere decided at once.
#include "raytrace/raytrac1_fast/blocks.h"

#if RAYTRAC1_AVX2
#include <immintrin.h>

#include <cstring>

#include "raytrace/simd/avx2_begin.h"

namespace raytrac1::fast {
namespace {

using v16u = uint16_t __attribute__((vector_size(32)));
using v16s = int16_t __attribute__((vector_size(32)));

inline v16u load16(const uint8_t* p) {
    v16u v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The blocks of the block row at pixel row r whose four corners see nothing (`sky`), those
// whose four corners are on the floor with their shared sample above empty or on the floor
// (`floor`) and those whose four corners are on one sphere (`round`), as bits (block b is bit b
// of the two words), for the groups of sixteen blocks that hold blocks b0..b1-1 (the other
// bits clear), sixteen blocks at a time: each 16-bit lane holds a corner (low byte) and the
// sample right of it (high byte). Reads the top and bottom rows and the first entry after
// each, so only where no other band writes them.
void classifyBlocks(const HitGrid& hits, int r, int b0, int b1, uint64_t* sky, uint64_t* floor,
                    uint64_t* round) {
    const uint8_t* top = hits.object + (r / 2) * HIT_COLUMNS;
    const uint8_t* bottom = top + 2 * HIT_COLUMNS;
    sky[0] = sky[1] = floor[0] = floor[1] = round[0] = round[1] = 0;
    const v16u low = v16u{} + 0xFF;
    for (int b = b0 / 16 * 16; b < b1; b += 16) {
        const v16u t0 = load16(top + 2 * b), t2 = load16(top + 2 * b + 2);
        const v16u u0 = load16(bottom + 2 * b), u2 = load16(bottom + 2 * b + 2);
        const v16u a = t0 & low, c = t2 & low, d = u0 & low, e = u2 & low;
        const v16u shared = t0 >> 8;
        const auto isSky =
            (a == objNothing) & (c == objNothing) & (d == objNothing) & (e == objNothing);
        const auto isFloor = (a == objPlane) & (c == objPlane) & (d == objPlane) & (e == objPlane) &
                             ((shared == objNone) | (shared == objPlane));
        // Bytes: sky of blocks 0-7, floor 0-7, sky 8-15, floor 8-15.
        const auto m = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_packs_epi16((__m256i)isSky, (__m256i)isFloor)));
        const uint64_t skyBits = (m & 0xFF) | (m >> 8 & 0xFF00);
        const uint64_t floorBits = (m >> 8 & 0xFF) | (m >> 16 & 0xFF00);
        sky[b / 64] |= skyBits << (b % 64);
        floor[b / 64] |= floorBits << (b % 64);
        const auto isRound = (a == c) & (a == d) & (a == e) & ((v16s)a >= objSphere0);
        const auto n = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_packs_epi16((__m256i)isRound, (__m256i)isRound)));
        round[b / 64] |= static_cast<uint64_t>((n & 0xFF) | (n >> 8 & 0xFF00)) << (b % 64);
    }
}

}  // namespace

// Runs of blocks that see only the sky change nothing, runs of floor blocks whose first
// one's shared sample to the left is empty or on the floor are floorRun (each sets the next
// one's), runs of blocks on one sphere are sphereRun, the others are decided one by one.
void decideRowWide(HitGrid* hits, QuadModes* quads, Band* band, int r, int b0, int b1) {
    // The band above reads the corners of the band's first row; the band below, those of
    // the grid row two above the band's end (see bottomEdges).
    const bool sharedTop = r == 4 * band->R0 && band->R0 > 0;
    const bool sharedBottom = r + 4 == 4 * band->R1 - 4 && band->R1 < blockRows;
    uint64_t sky[2], floor[2], round[2];
    classifyBlocks(*hits, r, b0, b1, sky, floor, round);
    const uint8_t* mid = hits->object + (r / 2 + 1) * HIT_COLUMNS;
    for (int b = b0; b < b1;) {
        if (bitAt(sky, b)) {
            b += onesFrom(sky, b);
        } else if (bitAt(round, b)) {
            // Neighbours share two corners, so a run is on one sphere.
            const int e = std::min(b + onesFrom(round, b), b1);
            sphereRun(hits, quads, band, r, b, e);
            b = e;
        } else if (bitAt(floor, b) && (mid[2 * b] == objNone || mid[2 * b] == objPlane)) {
            const int e = std::min(b + onesFrom(floor, b), b1);
            floorRun(hits, quads, r, b, e, sharedTop, sharedBottom);
            b = e;
        } else {
            decideBlock4x4(hits, quads, band, r, 4 * b);
            bottomEdgeSample(hits, band, r, 4 * b);
            ++b;
        }
    }
}

}  // namespace raytrac1::fast

#include "raytrace/simd/avx2_end.h"
#endif  // RAYTRAC1_AVX2
