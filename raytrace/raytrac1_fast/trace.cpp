// Rays traced into the hit grid or into pixels, and the pass that traces every pixel. Each
// ray runs the reference's sphere test on the spheres whose candidate columns hold it; the
// discriminant's root comes from the double-precision square root, which is exactly the
// floored root for every 32-bit value (see exactIsqrt).
#include <cstring>

#include "raytrace/raytrac1_fast/lane_shading.h"
#include "raytrace/raytrac1_fast/samples.h"

namespace raytrac1::fast {

void traceIntoSamples(const Grid& grid, const FrameTerms& frame, HitGrid* hits, Band* band) {
    RayList<hitCount>& list = band->samples;
#if RAYTRAC1_AVX2
    if (frame.wide) {
        traceSamplesWide(grid, frame, hits, band);
        band->tracedSamples = list.count;
        return;
    }
#else
    (void)frame;
#endif
    for (int i = band->tracedSamples; i < list.count; ++i) {
        const int r = list.row[i], c = list.col[i];
        int32_t t;
        const uint8_t object = nearestSphere(band->terms, r, c, &t);
        storeSample(grid, band->terms, hits, r, c, list.target[i], object, t);
    }
    band->tracedSamples = list.count;
}

void traceIntoPixels(const Grid& grid, const FrameTerms& frame, const SphereTerms* terms,
                     PixelRays* list, uint8_t* pixels) {
#if RAYTRAC1_AVX2
    if (frame.wide) {
        tracePixelsWide(grid, frame, terms, *list, pixels);
        list->count = 0;
        return;
    }
#endif
    for (int i = 0; i < list->count; ++i) {
        const int r = list->row[i], c = list->col[i];
        int32_t t;
        const uint8_t object = nearestSphere(terms, r, c, &t);
        pixels[list->target[i]] = shadeRay(grid, frame, terms, r, c, object, t);
    }
    list->count = 0;
}

void renderEveryPixel(const Grid& grid, const FrameTerms& frame, Band* band) {
    prepareRows(grid, frame, band, 4 * band->R0, 4 * band->R1, 1);
    PixelRays& rays = band->topRays;
    uint8_t* pixels = frame.pixels;
    for (int r = 4 * band->R0; r < 4 * band->R1; ++r) {
        uint8_t* row = pixels + r * PIXEL_COLUMNS;
        const int32_t tp = planeYt[r];
        if (tp > 0) {
            const v4i Z = splat<v4i>(grid.rowFloorZ[r]);
            const v4i T = splat<v4i>(tp);
            const int32_t light = grid.rowLight[r];
            for (int c = 0; c < PIXEL_COLUMNS; c += 8) {
                const v4i a = load<v4i>(grid.colDx + c), b4 = load<v4i>(grid.colDx + c + 4);
                const v4i even = __builtin_shufflevector(a, b4, 0, 2, 4, 6);
                const v4i odd = __builtin_shufflevector(a, b4, 1, 3, 5, 7);
                storeInterleaved(row + c, shadeFloorLanes(frame, vfpMul(even, T), Z, light),
                                 shadeFloorLanes(frame, vfpMul(odd, T), Z, light));
            }
        } else {
            fillBytes(row, PIXEL_COLUMNS, 0);
        }
        const RowSpans& spans = band->rowSpans[r];
        for (int n = 0; n < spans.count; ++n) {
            const int last = std::min<int>(spans.last[n], PIXEL_COLUMNS - 1);
            for (int c = spans.first[n]; c <= last; ++c) addRay(&rays, r, c, r * PIXEL_COLUMNS + c);
        }
        if (rays.count > 3 * PIXEL_COLUMNS)
            traceIntoPixels(grid, frame, band->terms, &rays, pixels);
    }
    traceIntoPixels(grid, frame, band->terms, &rays, pixels);
    band->rays = PIXEL_COLUMNS * 4 * (band->R1 - band->R0);
}

}  // namespace raytrac1::fast

namespace raytrac1::fast {
namespace {

// The object codes of hit rows j0..j1-1 as the 4 x 4 pass starts them: the plain blocks'
// samples as those blocks leave them (they are not decided), and the samples the active
// blocks decide first empty. A block decides the samples in the middle of its block row
// and of its bottom edge (the first row's also its top edge, the first column's also its
// left one).
void startObjects4(const StartGrids& start, Band* band, uint8_t* object, int j0, int j1) {
    // The entries of hit row j that the blocks of the given ranges may write: on an odd row
    // their block row's, on an even one those of the block rows above and below it.
    auto written = [](const int16_t* first, const int16_t* end, int j, int* from, int* to) {
        const int above = j % 2 == 1 ? j / 2 : j / 2 - 1;
        const int below = j / 2 < blockRows ? j / 2 : above;
        int b0 = blockColumns, b1 = 0;
        for (int R : {std::max(above, 0), below}) {
            if (first[R] >= end[R]) continue;
            b0 = std::min<int>(b0, first[R]);
            b1 = std::max<int>(b1, end[R]);
        }
        *from = j * HIT_COLUMNS + 2 * b0;
        *to = j * HIT_COLUMNS + 2 * b1;  // inclusive; from > to: none
    };
    if (!band->objectsKnown) {
        std::memcpy(object + j0 * HIT_COLUMNS, start.finalObject4 + j0 * HIT_COLUMNS,
                    (j1 - j0) * HIT_COLUMNS);
    } else {
        // Only what the last frame's active blocks may have changed goes back.
        for (int j = j0; j < j1; ++j) {
            int from, to;
            written(band->lastFirst, band->lastEnd, j, &from, &to);
            if (from <= to) std::memcpy(object + from, start.finalObject4 + from, to + 1 - from);
        }
    }
    for (int j = j0; j < j1; ++j) {
        const int R = j % 2 == 1 ? j / 2 : std::max(j / 2 - 1, 0);
        const int b0 = band->activeFirst[R], b1 = band->activeEnd[R];
        if (b0 >= b1) continue;
        // Odd rows: the blocks' centres and right edges, and the first column's left edge.
        // Even rows: the middles of the edges; the corners between them are the same in both.
        const int from = j * HIT_COLUMNS + (j % 2 == 1 && b0 > 0 ? 2 * b0 + 1 : 2 * b0);
        const int to = j * HIT_COLUMNS + 2 * b1;
        std::memcpy(object + from, start.backgroundObject4 + from, to + 1 - from);
    }
    std::memcpy(band->lastFirst, band->activeFirst, sizeof band->lastFirst);
    std::memcpy(band->lastEnd, band->activeEnd, sizeof band->lastEnd);
    band->objectsKnown = true;
}

// What the blocks the 4 x 4 pass does not decide (see Band::activeFirst) leave in the
// band's hit grid entries firstEntry..endEntry-1 besides their objects: the points they
// move, noted as changed; those of the active blocks start afresh. And their rays.
void undecidedBlocks(const StartGrids& start, const FrameTerms& frame, HitGrid* hits, Band* band,
                     int firstEntry, int endEntry) {
    auto active = [band](int R, int C) {
        return C >= band->activeFirst[R] && C < band->activeEnd[R];
    };
    for (int n = 0; n < start.movedCount; ++n) {
        const StartGrids::Moved& m = start.moved[n];
        if (m.entry < firstEntry || m.entry >= endEntry) continue;
        if (active(m.R, m.C)) {
            hits->px[m.entry] = frame.startPx[m.entry];
            hits->pz[m.entry] = frame.startPz[m.entry];
            continue;
        }
        hits->px[m.entry] = m.px;
        hits->pz[m.entry] = m.pz;
        const int j = m.entry / HIT_COLUMNS;
        const auto i = static_cast<int16_t>(m.entry - j * HIT_COLUMNS);
        hits->rowChanges[j].first = std::min(hits->rowChanges[j].first, i);
        hits->rowChanges[j].last = std::max(hits->rowChanges[j].last, i);
    }
    for (int R = band->R0; R < band->R1; ++R) {
        if (start.tableOf[R] < 0) continue;  // the other rows' undecided blocks trace nothing
        const int32_t* before = start.raysBefore[R];
        const int b0 = std::min<int>(band->activeFirst[R], blockColumns);
        const int b1 = std::clamp<int>(band->activeEnd[R], b0, blockColumns);
        band->rays += static_cast<uint64_t>(before[blockColumns] - (before[b1] - before[b0]));
    }
}

}  // namespace

void traceCoarse(const Grid& grid, const FrameTerms& frame, const StartGrids& start, HitGrid* hits,
                 Band* band) {
    const int step = frame.coarseStep;
    // The entries the band traced in the last frame back as they start (the layout is the
    // same, see resetSamples, so they lie in the band's rows): those whose points changed
    // where the last frame listed them, else all.
    const int* restore = band->changesListed ? band->changed : band->samples.target;
    const int restoreCount = band->changesListed ? band->changedCount : band->samples.count;
    for (int n = 0; n < restoreCount; ++n) {
        const int e = restore[n];
        hits->px[e] = frame.startPx[e];
        hits->pz[e] = frame.startPz[e];
    }
    band->samples.count = 0;
    band->changedCount = 0;
    band->changesListed = frame.wide;
    band->tracedSamples = 0;
    band->mixedCount = 0;
    band->fixupCount = 0;
    const int lastRow = band->last ? GRID_ROWS : 4 * band->R1;
    // The active blocks reach eight grid rows above the band and its bottom edge.
    prepareRows(grid, frame, band, 4 * band->R0, lastRow, step, step == 4 ? 8 : 0);
    const int firstEntry = 2 * band->R0 * HIT_COLUMNS;
    const int endEntry = band->last ? hitCount : 2 * band->R1 * HIT_COLUMNS;
    if (step == 4) {
        activeBlocks(frame, band);
        startObjects4(start, band, hits->object, firstEntry / HIT_COLUMNS, endEntry / HIT_COLUMNS);
    } else {
        std::memcpy(hits->object + firstEntry, start.backgroundObject2 + firstEntry,
                    endEntry - firstEntry);
        band->objectsKnown = false;
    }
    for (int j = firstEntry / HIT_COLUMNS; j < endEntry / HIT_COLUMNS; ++j) {
        hits->rowChanges[j] = {HIT_COLUMNS, -1};
    }
    band->rays = 0;
    if (step == 4 && frame.cleanStart != nullptr) {
        undecidedBlocks(*frame.cleanStart, frame, hits, band, firstEntry, endEntry);
    }
    for (int r = 4 * band->R0; r < lastRow; r += step) {
        const int base = (r / 2) * HIT_COLUMNS;
        band->rays += (GRID_COLUMNS + step - 1) / step;
        const RowSpans& spans = band->rowSpans[r];
        for (int n = 0; n < spans.count; ++n) {
            for (int c = (spans.first[n] + step - 1) / step * step; c <= spans.last[n]; c += step) {
                addRay(&band->samples, r, c, base + c / 2);
            }
        }
    }
    traceIntoSamples(grid, frame, hits, band);
}

}  // namespace raytrac1::fast
