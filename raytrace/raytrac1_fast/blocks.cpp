// The 4 x 4 pass's decisions, block by block in the reference's order: a uniform block
// fills its inner samples from its corners, a mixed one schedules the missing ones, which are
// traced together afterwards (no decision depends on what they hit). Runs of empty or floor
// blocks, and with AVX2 of sphere blocks (blocks_avx2.cpp), are decided at once.
#include "raytrace/raytrac1_fast/blocks.h"

#include <cstring>

#include "raytrace/simd/byte_order.h"
#include "raytrace/simd/lanes.h"

namespace raytrac1::fast {
namespace {

using namespace simd;

// The block row's samples below its top row appended to the list, row by row. The order of
// the list does not matter (no decision depends on what its samples hit): it only lets
// the AVX2 trace take a row's rays together.
void listLaterSamples(Band* band) {
    for (LaterSamples& later : band->later) {
        for (int i = 0; i < later.count; ++i) {
            addSampleRay(band, later.row[i], later.col[i], later.target[i]);
        }
        later.count = 0;
    }
}

// Whether the five block corners at hit grid entries e, e + 2, ..., e + 8 all hold the
// object. The entries between them are not read: on a band's last row another band may be
// writing them.
inline bool cornersAre(const uint8_t* e, uint8_t object) {
    return (e[0] == object) & (e[2] == object) & (e[4] == object) & (e[6] == object) &
           (e[8] == object);
}
// The same, reading eight entries at once: only where no other band writes.
inline bool ownCornersAre(const uint8_t* e, uint8_t object) {
    const uint64_t eight = loadLittle64(e);
    constexpr uint64_t evenBytes = 0x00FF00FF00FF00FFu;
    return (eight & evenBytes) == object * 0x0001000100010001u && e[8] == object;
}

// Four uniform floor blocks in a row, from pixel (c, r), when no shared sample of theirs is on
// another object: what decideBlock4x4 does for each of them, which comes down to object codes
// (the fills are in place, see fillSample). False, doing nothing, when they are not such.
bool floorBlocks4(HitGrid* hits, QuadModes* quads, int r, int c, bool ownsBottom) {
    constexpr uint64_t plane8 = objPlane * 0x0101010101010101u;
    constexpr uint64_t evenBytes = 0x00FF00FF00FF00FFu;
    uint8_t* top = hits->object + (r / 2) * HIT_COLUMNS + c / 2;
    uint8_t* mid = top + HIT_COLUMNS;
    uint8_t* bottom = mid + HIT_COLUMNS;
    const uint64_t above = loadLittle64(top);
    // Corners on the floor; shared samples from above and the left empty or on the floor.
    const bool floorCorners = (above & evenBytes) == (plane8 & evenBytes) && top[8] == objPlane &&
                              cornersAre(bottom, objPlane);
    const bool sharedOnFloor =
        (above & ~evenBytes & ~plane8) == 0 && (mid[0] == objNone || mid[0] == objPlane);
    if (!floorCorners || !sharedOnFloor) return false;
    // The shared samples above (not the corners, which the band above reads), the middle row
    // and, unless the band below sets them (see bottomEdges), the bottom edge.
    top[1] = top[3] = top[5] = top[7] = objPlane;
    std::memcpy(mid, &plane8, sizeof plane8);
    mid[8] = objPlane;
    if (ownsBottom) bottom[1] = bottom[3] = bottom[5] = bottom[7] = objPlane;
    uint8_t* mode = quads->mode + (r / 2) * quadStride + c / 2;
    std::memcpy(mode, &plane8, sizeof plane8);
    std::memcpy(mode + quadStride, &plane8, sizeof plane8);
    return true;
}

// The inner samples of the middle row of the blocks b..e-1 of the block row whose top row
// starts at hit grid entry `row`, uniform on sphere O: entry p of the middle row, for p from
// 2b + 1 to 2e, is the average of bottom p + 1 and top p - 1 where p is odd (the block's
// centre, H11), and of bottom p and top p where p is even (its right edge, H21); as
// fillSample, four entries at a time. The corners they read are never filled.
void fillMiddles(HitGrid* hits, int row, int b, int e, uint8_t object) {
    const int top = row, mid = row + HIT_COLUMNS, bottom = row + 2 * HIT_COLUMNS;
    const int end = 2 * e + 1;
    int p = 2 * b + 1;
    const v4i odd{-1, 0, -1, 0};  // lanes at odd p
    auto fill = [&](int32_t* n) {
        const v4i a = select(odd, load<v4i>(n + bottom + p + 1), load<v4i>(n + bottom + p));
        const v4i c = select(odd, load<v4i>(n + top + p - 1), load<v4i>(n + top + p));
        store(n + mid + p, vavg(a, c));
    };
    for (; p + 4 <= end; p += 4) {
        fill(hits->nx);
        fill(hits->ny);
        fill(hits->nz);
    }
    for (; p < end; ++p) {
        const int o = p % 2;
        fillSample(hits, mid + p, bottom + p + o, top + p - o, object);
    }
    fillBytes(hits->object + mid + 2 * b + 1, 2 * (e - b), object);
}

// bottomEdgeSample for blocks b0..b1-1 of the block row at pixel row r, four blocks at once
// where their corners all see nothing (nothing to do) or all the floor (whose fill is in
// place, see fillSample).
void bottomEdges(HitGrid* hits, Band* band, int r, int b0, int b1) {
    const uint8_t* top = hits->object + (r / 2) * HIT_COLUMNS;
    uint8_t* bottom = hits->object + (r / 2 + 2) * HIT_COLUMNS;
    for (int k = b0; k < b1;) {
        const uint8_t* t = top + 2 * k;
        uint8_t* b = bottom + 2 * k;
        if (k + 4 <= b1) {
            if (cornersAre(t, objNothing) && cornersAre(b, objNothing)) {
                k += 4;
                continue;
            }
            if (cornersAre(t, objPlane) && cornersAre(b, objPlane)) {
                b[1] = b[3] = b[5] = b[7] = objPlane;
                k += 4;
                continue;
            }
        }
        bottomEdgeSample(hits, band, r, 4 * k);
        ++k;
    }
}

}  // namespace

// A uniform block fills its inner samples and gives its quads its object, a mixed one
// schedules the inner samples no neighbour supplied (its quads get their modes once those
// are traced).
void decideBlock4x4(HitGrid* hits, QuadModes* quads, Band* band, int r, int c) {
    uint8_t* object = hits->object;
    const int i = (r / 2) * HIT_COLUMNS + c / 2;
    const int H10 = i + 1, H20 = i + 2, H01 = i + HIT_COLUMNS, H11 = i + HIT_COLUMNS + 1,
              H21 = i + HIT_COLUMNS + 2;
    const int H02 = i + 2 * HIT_COLUMNS, H22 = i + 2 * HIT_COLUMNS + 2;
    const uint8_t O = object[i];

    if (agree(O, object[H20], object[H02], object[H22])) {
        uint8_t* mode = quads->mode + (r / 2) * quadStride + c / 2;
        mode[0] = mode[1] = mode[quadStride] = mode[quadStride + 1] = O;
        if (O == objNothing) return;
        const uint8_t h10 = object[H10];
        const uint8_t h01 = object[H01];
        if (O >= objSphere0) {
            if (h10 == objNone) fillSample(hits, H10, H20, i, O);
            if (h01 == objNone) fillSample(hits, H01, H02, i, O);
            fillSample(hits, H11, H22, i, O);
            fillSample(hits, H21, H22, H20, O);
        }
        // The floor's fills are already in place (see fillSample): only their objects, set
        // without branches, which here would go either way.
        object[H10] = h10 == objNone ? O : h10;
        object[H01] = h01 == objNone ? O : h01;
        object[H11] = object[H21] = O;
        // Pixels (2, 0) and (0, 2) take a supplied shared sample's own object, which the
        // block above or to the left may have traced onto another one. (A sample a uniform
        // neighbour filled shares two of this block's corners, so it is on O.)
        if (h10 != objNone && h10 != O) {
            band->fixups[band->fixupCount++] = {r * PIXEL_COLUMNS + c + 2, H10, r, O};
        }
        if (h01 != objNone && h01 != O) {
            band->fixups[band->fixupCount++] = {(r + 2) * PIXEL_COLUMNS + c, H01, r + 2, O};
        }
        return;
    }

    // schedule for each, the block's top row on the band's list and its middle row on the
    // list of samples two rows down, without branches (whether a neighbour supplied a sample
    // is hard to predict) and with the lists' counts in locals (every byte stored to the
    // grid would make the compiler reload them).
    RayList<hitCount>& top = band->samples;
    LaterSamples& middle = band->later[0];
    int nt = top.count, nm = middle.count;
    const int traced = nt + nm;
    auto add = [object](auto& list, int* n, int row, int col, int e) {
        list.row[*n] = static_cast<int16_t>(row);
        list.col[*n] = static_cast<int16_t>(col);
        list.target[*n] = e;
        const bool missing = object[e] == objNone;
        object[e] = missing ? objPending : object[e];
        *n += missing;
    };
    add(top, &nt, r, c + 2, H10);
    add(middle, &nm, r + 2, c, H01);
    add(middle, &nm, r + 2, c + 4, H21);
    add(middle, &nm, r + 2, c + 2, H11);
    top.count = nt;
    middle.count = nm;
    band->rays += static_cast<uint64_t>(nt + nm - traced);
    band->mixedBlocks[band->mixedCount++] = r * PIXEL_COLUMNS + c;
}

// What decideBlock4x4 and bottomEdgeSample do for each block, which comes down to object
// codes (see floorBlocks4), for blocks whose shared samples above and to the left are empty
// or on the floor. An edge is set whole, its corners (on the floor) included, unless another
// band reads its corners meanwhile (see Band).
void floorRun(HitGrid* hits, QuadModes* quads, int r, int b, int e, bool sharedTop,
              bool sharedBottom) {
    uint8_t* top = hits->object + (r / 2) * HIT_COLUMNS;
    uint8_t* mid = top + HIT_COLUMNS;
    uint8_t* bottom = mid + HIT_COLUMNS;
    auto edge = [b, e](uint8_t* row, bool shared) {
        if (shared) {
            for (int k = b; k < e; ++k) row[2 * k + 1] = objPlane;
        } else {
            fillBytes(row + 2 * b + 1, 2 * (e - b) - 1, objPlane);
        }
    };
    edge(top, sharedTop);
    edge(bottom, sharedBottom);
    fillBytes(mid + 2 * b, 2 * (e - b) + 1, objPlane);
    uint8_t* mode = quads->mode + (r / 2) * quadStride;
    fillBytes(mode + 2 * b, 2 * (e - b), objPlane);
    fillBytes(mode + quadStride + 2 * b, 2 * (e - b), objPlane);
}

// decideBlock4x4 and bottomEdgeSample for each in turn. A block after the first finds its
// shared sample to the left filled by the one before, on its sphere.
void sphereRun(HitGrid* hits, QuadModes* quads, Band* band, int r, int b, int e) {
    const int row = (r / 2) * HIT_COLUMNS;
    const uint8_t O = hits->object[row + 2 * b];
    uint8_t* mode = quads->mode + (r / 2) * quadStride;
    fillBytes(mode + 2 * b, 2 * (e - b), O);
    fillBytes(mode + quadStride + 2 * b, 2 * (e - b), O);
    // A shared sample filled or, supplied on another object, noted for its pixel.
    auto shared = [hits, band, O](int h, int from, int corner, int pixel, int pixelRow) {
        const uint8_t own = hits->object[h];
        if (own == objNone) {
            fillSample(hits, h, from, corner, O);
        } else if (own != O) {
            band->fixups[band->fixupCount++] = {pixel, h, pixelRow, O};
        }
    };
    for (int k = b; k < e; ++k) {
        const int c = 4 * k;
        const int i = row + 2 * k;
        const int H20 = i + 2, H02 = i + 2 * HIT_COLUMNS, H22 = i + 2 * HIT_COLUMNS + 2;
        shared(i + 1, H20, i, r * PIXEL_COLUMNS + c + 2, r);
        if (k == b) shared(i + HIT_COLUMNS, H02, i, (r + 2) * PIXEL_COLUMNS + c, r + 2);
        fillSample(hits, i + 2 * HIT_COLUMNS + 1, H22, H02, O);
    }
    fillMiddles(hits, row, b, e, O);
}

void decideBlocks4x4(const Grid& grid, const FrameTerms& frame, HitGrid* hits, QuadModes* quads,
                     Band* band) {
    // A block whose corners all see nothing changes nothing but its quads' modes, which
    // start as nothing; four such blocks in a row are passed over at once. Only the active
    // blocks' quads are read.
    for (int R = band->R0; R < band->R1; ++R) {
        const int b0 = band->activeFirst[R], b1 = band->activeEnd[R];
        if (b0 >= b1) continue;
        uint8_t* mode = quads->mode + 2 * R * quadStride + 2 * b0;
        fillBytes(mode, 2 * (b1 - b0), objNothing);
        fillBytes(mode + quadStride, 2 * (b1 - b0), objNothing);
    }
    // The band's first row takes its top edge from the corners of the band above's last
    // row, whose bottom edge that band leaves alone; the other rows' edges are set by the
    // blocks above them, as in the reference.
    // Only the active blocks (see Band::activeFirst): the others' samples are as they leave
    // them from the start.
    if (band->R0 > 0) {
        band->blockTop = 4 * band->R0 - 4;
        bottomEdges(hits, band, band->blockTop, band->activeFirst[band->R0 - 1],
                    band->activeEnd[band->R0 - 1]);
        listLaterSamples(band);
    }
    for (int R = band->R0; R < band->R1; ++R) {
        const int r = 4 * R;
        const int b0 = band->activeFirst[R], b1 = band->activeEnd[R];
        if (b0 >= b1) continue;
        band->blockTop = r;
        const bool ownsBottom = R + 1 < band->R1 || R + 1 == blockRows;
#if RAYTRAC1_AVX2
        if (frame.wide && ownsBottom) {
            decideRowWide(hits, quads, band, r, b0, b1);
            listLaterSamples(band);
            continue;
        }
#endif
        const uint8_t* top = hits->object + (r / 2) * HIT_COLUMNS;
        const uint8_t* bottom = top + 2 * HIT_COLUMNS;
        for (int c = 4 * b0; c < 4 * b1;) {
            if (c + 16 <= 4 * b1 && ownCornersAre(top + c / 2, objNothing) &&
                (ownsBottom ? ownCornersAre(bottom + c / 2, objNothing)
                            : cornersAre(bottom + c / 2, objNothing))) {
                c += 16;
                continue;
            }
            if (c + 16 <= 4 * b1 && floorBlocks4(hits, quads, r, c, ownsBottom)) {
                c += 16;
                continue;
            }
            decideBlock4x4(hits, quads, band, r, c);
            if (ownsBottom) bottomEdgeSample(hits, band, r, c);
            c += 4;
        }
        listLaterSamples(band);
    }
    traceIntoSamples(grid, frame, hits, band);
}

}  // namespace raytrac1::fast
