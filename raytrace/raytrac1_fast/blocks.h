// The 4 x 4 pass's steps that blocks.cpp and its AVX2 kernels share.
#pragma once

#include <algorithm>
#include <bit>

#include "raytrace/raytrac1_fast/samples.h"

namespace raytrac1::fast {

inline void addSampleRay(Band* band, int r, int c, int e) {
    addRay(&band->samples, r, c, e);
}

// Schedules hit grid entry e, grid point (r, c), for tracing unless it holds a sample.
inline void schedule(HitGrid* hits, Band* band, int r, int c, int e) {
    if (hits->object[e] != objNone) return;
    hits->object[e] = objPending;
    if (r == band->blockTop) {
        addSampleRay(band, r, c, e);
    } else {
        addRay(&band->later[(r - band->blockTop) / 2 - 1], r, c, e);
    }
    ++band->rays;
}

// The sample in the middle of the bottom edge of the 4 x 4 block at pixel (c, r), its H12,
// as that block leaves it: nothing else touches it before the block below, and what the
// block does to it depends only on its corners. So the band of the block below can set it
// up before the block above has been decided.
inline void bottomEdgeSample(HitGrid* hits, Band* band, int r, int c) {
    const int i = (r / 2) * HIT_COLUMNS + c / 2;
    const int H20 = i + 2, H02 = i + 2 * HIT_COLUMNS, H12 = i + 2 * HIT_COLUMNS + 1,
              H22 = i + 2 * HIT_COLUMNS + 2;
    const uint8_t O = hits->object[i];
    if (!agree(O, hits->object[H20], hits->object[H02], hits->object[H22])) {
        schedule(hits, band, r + 4, c + 2, H12);
    } else if (O != objNothing) {
        fillSample(hits, H12, H22, H02, O);
    }
}

// The number of set bits of the 128-bit mask m (two words) from bit b on, up to the first
// clear one.
inline int onesFrom(const uint64_t* m, int b) {
    int n = 0;
    while (b < 128) {
        const int ones = std::countr_one(m[b / 64] >> (b % 64));
        const int room = 64 - b % 64;
        n += std::min(ones, room);
        if (ones < room) break;
        b += room;
    }
    return n;
}
inline bool bitAt(const uint64_t* m, int b) {
    return (m[b / 64] >> (b % 64)) & 1;
}

// The 4 x 4 block at pixel (c, r), as handleRender4x4 decides it (its H12 is
// bottomEdgeSample's).
void decideBlock4x4(HitGrid* hits, QuadModes* quads, Band* band, int r, int c);
// Blocks b..e-1 of the block row at pixel row r, uniform on the floor, which set their
// bottom edges; `sharedTop` and `sharedBottom`: another band reads that edge's corners.
void floorRun(HitGrid* hits, QuadModes* quads, int r, int b, int e, bool sharedTop,
              bool sharedBottom);
// Blocks b..e-1 of the block row at pixel row r, uniform on one sphere, which set their
// bottom edges.
void sphereRun(HitGrid* hits, QuadModes* quads, Band* band, int r, int b, int e);

}  // namespace raytrac1::fast
