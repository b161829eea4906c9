// Set-up and per-frame terms of the fast engine.
//
// The ray grid is regular (x depends on the column only, y on the row only, z is 1.0), so
// each sphere's products with the direction are per-frame tables of 321 columns and 201 rows,
// and the floor's point z and brightness are per-row tables. Per frame, each grid row gets for
// each sphere the range of columns whose discriminant can be non-negative (a conservative
// bound, see candidateColumns). A ray outside every range is the floor or the sky of its row,
// which for the coarse passes is a starting grid made once at set-up.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "raytrace/raytrac1_fast/samples.h"
#include "raytrace/simd/lanes.h"

namespace raytrac1::fast {
namespace {

using namespace simd;

// The pixels of every quad interpolated from starting samples px and pz as a uniform floor
// quad's are (see shadeFloorQuads).
void buildStartShading(const int32_t* px, const int32_t* pz, StartShading* out) {
    out->ready = true;
    for (int j = 0; j < quadRows; ++j) {
        for (int q = 0; q < quadColumns; ++q) {
            const int s = j * HIT_COLUMNS + q;
            const int other[4] = {s, s + 1, s + HIT_COLUMNS, s + HIT_COLUMNS + 1};
            for (int k = 0; k < 4; ++k) {
                const int y = 2 * j + k / 2, x = 2 * q + k % 2;
                const int32_t ix = avg(px[s], px[other[k]]);
                const int32_t iz = avg(pz[s], pz[other[k]]);
                out->pattern[y * PIXEL_COLUMNS + x] = (ix >> 12 & 1) != 0 ? 0xFF : 0;
                if (q == 0) out->rowPz[y] = iz;
                out->ready = out->ready && iz == out->rowPz[y];
            }
        }
    }
}

// The columns of grid row r whose rays can give this sphere a non-negative discriminant.
//
// Within the bounds checked below nothing wraps, b is negative, and with X = fpMul(-cx, dx)
// the only rounded part of b = 2 (X + Y + Z) (Y and Z are the same along the row):
//   disc >= 0  implies  b^2 > a D - 4096           (the two products are floored)
//   |b| < u + v dx with u = 2 - 2 (Y + Z), v = cx / 2048     (X > -cx dx / 4096 - 1)
//   a > 2 (fpMul(dy, dy) + 4095) + dx^2 / 2048                 (the floored dx^2 term)
// so disc >= 0 needs h(dx) = (u + v dx)^2 - D (2 (Fy + 4095) + dx^2 / 2048) + 4096 > 0, a
// parabola open downwards. Its terms are integers or short binary fractions, exact in
// double, so only its discriminant and roots are rounded, by far less than a column; its
// solution, widened by a further 4096 (below a tenth of a column for any sphere that can be
// bounded) and by one column on each side, holds every column that can meet the sphere.
//
// Rows r0..r1-1 only: each band finds its own rows'.
void candidateColumns(const Grid& grid, bool wide, const Object& o, SphereTerms* T, int r0,
                      int r1) {
    const int32_t cx = o.position.x;
    const int32_t cy = o.position.y;
    const int32_t cz = o.position.z;
    const bool bounded = grid.regular && std::abs(cx) < (1 << 17) && std::abs(cy) < (1 << 17) &&
                         std::abs(cz) < (1 << 17) && o.d > 0 &&
                         static_cast<int64_t>(o.d) * grid.maxTwoA < (int64_t{1} << 31);
    const double D = o.d;
    const double v = cx / 2048.0;
    const double q2 = v * v - D / 2048.0;
    const double halfOverQ2 = 0.5 / q2;
    const double toColumn = 1.0 / (grid.colDx[1] - grid.colDx[0]);
    const int64_t maxX = (static_cast<int64_t>(std::abs(cx)) * grid.maxAbsDx >> 12) + 1;
    const RowParabola p{v, D, q2, halfOverQ2, toColumn, static_cast<double>(grid.colDx[0])};
    int r = r0;
#if RAYTRAC1_AVX2
    // Within the bounds maxX is below 2^18 + 1.
    if (wide) {
        r = candidateRowsWide(grid, p, bounded && q2 < 0.0,
                              static_cast<int32_t>(bounded ? maxX : 0), r0, r1, T);
    }
#else
    (void)wide;
#endif
    for (; r < r1; ++r) {
        const int64_t yz = static_cast<int64_t>(T->by[r]) + T->bz;
        const double u = 2.0 - 2.0 * static_cast<double>(yz);
        const double q1 = 2.0 * u * v;
        const double q0 = u * u - D * grid.rowAMin[r] + 4096.0 + 4096.0;
        const double disc = q1 * q1 - 4.0 * q2 * q0;
        // b negative on the whole row, and |b| small enough that b^2 does not wrap.
        const bool rowBounded =
            bounded & (q2 < 0.0) & (yz + maxX < 0) & (2 * (maxX - yz) + 2 < 46340);
        if (!rowBounded) {
            T->first[r] = 0;
            T->last[r] = GRID_COLUMNS - 1;
        } else if (disc < 0.0) {
            T->first[r] = 1;
            T->last[r] = 0;
        } else {
            // The roots as columns, kept within a few columns of the grid; truncation moves
            // each by less than one, so two more columns on each side keep the one-column
            // margin.
            const double root = std::sqrt(disc);
            const double lo = ((-q1 + root) * halfOverQ2 - p.column0) * toColumn;
            const double hi = ((-q1 - root) * halfOverQ2 - p.column0) * toColumn;
            const double first = std::min(std::max(lo, -8.0), GRID_COLUMNS + 8.0);
            const double last = std::max(std::min(hi, GRID_COLUMNS + 8.0), -8.0);
            T->first[r] = static_cast<int16_t>(std::max(static_cast<int>(first) - 2, 0));
            T->last[r] =
                static_cast<int16_t>(std::min(static_cast<int>(last) + 2, GRID_COLUMNS - 1));
        }
    }
}

// The spheres' candidate columns of grid row r, sorted and merged where they overlap.
void mergeSpans(const SphereTerms* terms, int r, RowSpans* out) {
    out->count = 0;
    // Most rows meet no sphere.
    const bool none = (terms[0].first[r] > terms[0].last[r]) &
                      (terms[1].first[r] > terms[1].last[r]) &
                      (terms[2].first[r] > terms[2].last[r]);
    if (none) return;
    // The three spheres by their first candidate column.
    int order[3] = {0, 1, 2};
    auto before = [terms, r](int a, int b) { return terms[a].first[r] < terms[b].first[r]; };
    if (before(order[1], order[0])) std::swap(order[0], order[1]);
    if (before(order[2], order[1])) std::swap(order[1], order[2]);
    if (before(order[1], order[0])) std::swap(order[0], order[1]);
    for (int k : order) {
        const SphereTerms& T = terms[k];
        if (T.first[r] > T.last[r]) continue;
        if (out->count > 0 && T.first[r] <= out->last[out->count - 1] + 1) {
            out->last[out->count - 1] = std::max(out->last[out->count - 1], T.last[r]);
        } else {
            out->first[out->count] = T.first[r];
            out->last[out->count] = T.last[r];
            ++out->count;
        }
    }
}

// out[i] = fpMul(a, x[i]) for i < n, eight (with AVX2) or four at a time.
void productsOf(bool wide, int32_t a, const int32_t* x, int n, int32_t* out) {
    int i = 0;
#if RAYTRAC1_AVX2
    if (wide) i = productsWide(a, x, n, out);
#else
    (void)wide;
#endif
    for (; i + 4 <= n; i += 4) store(out + i, vfpMul(splat<v4i>(a), load<v4i>(x + i)));
    for (; i < n; ++i) out[i] = fpMul(a, x[i]);
}

// A band's copy of the frame's sphere terms; moveSpheres1 has placed the spheres. Each band
// makes its own, which costs less than reading one that another core wrote.
void prepareTerms(const Grid& grid, bool wide, SphereTerms* terms) {
    for (int k = 0; k < 3; ++k) {
        const Object& o = sphere[k];
        SphereTerms& T = terms[k];
        const int32_t ncx = wrapNeg(o.position.x);
        const int32_t ncy = wrapNeg(o.position.y);
        productsOf(wide, ncx, grid.colDx, GRID_COLUMNS, T.bx);
        productsOf(wide, ncy, grid.rowDy, GRID_ROWS, T.by);
        T.bz = fpMul(wrapNeg(o.position.z), grid.dz);
        T.ncx = ncx;
        T.ncy = ncy;
        T.d = o.d;
        T.cx = o.abc.x;
        T.cy = o.abc.y;
        T.cz = o.abc.z;
        T.invRadius = o.invRadius;
    }
}

// The grid's ray directions, from the per-pixel tables, and whether they are regular: each
// column one x, evenly spaced, each row one y, one z everywhere, every component below 8192
// in magnitude.
void readDirections(Grid* grid) {
    int32_t* colDx = grid->colDx;
    int32_t* rowDy = grid->rowDy;
    for (int c = 0; c < GRID_COLUMNS; ++c) colDx[c] = perPixelPrecs.dirs[c].x;
    for (int r = 0; r < GRID_ROWS; ++r) rowDy[r] = perPixelPrecs.dirs[r * GRID_COLUMNS].y;
    grid->dz = perPixelPrecs.dirs[0].z;
    const int32_t step = colDx[1] - colDx[0];
    bool regular = step > 0;
    grid->maxTwoA = 0;
    grid->maxAbsDx = 0;
    for (int r = 0; r < GRID_ROWS; ++r) {
        for (int c = 0; c < GRID_COLUMNS; ++c) {
            const Vec3fp& d = perPixelPrecs.dirs[r * GRID_COLUMNS + c];
            regular = regular && d.x == colDx[0] + c * step && d.y == rowDy[r] && d.z == grid->dz &&
                      std::abs(d.x) < 8192 && std::abs(d.y) < 8192 && std::abs(d.z) < 8192;
            grid->maxTwoA = std::max(grid->maxTwoA, perPixelPrecs.vars[r * GRID_COLUMNS + c].twoA);
        }
    }
    grid->regular = regular;
    for (int c = 0; c < GRID_COLUMNS; ++c)
        grid->maxAbsDx = std::max(grid->maxAbsDx, std::abs(colDx[c]));
}

// Whether the AVX2 trace may compute each ray's 2A and its reciprocal from the direction
// (see wideTwoA): a regular grid whose tables hold exactly those values.
bool wideTermsMatch(const Grid& grid) {
    if (!grid.regular) return false;
    for (int r = 0; r < GRID_ROWS; ++r) {
        for (int c = 0; c < GRID_COLUMNS; ++c) {
            const PerPixelVars& v = perPixelPrecs.vars[r * GRID_COLUMNS + c];
            const int32_t twoA = wideTwoA(grid.colDx[c], grid.rowDy[r]);
            if (!(twoA > 0 && v.twoA == twoA && v.invTwoA == wideInvTwoA(twoA))) return false;
        }
    }
    return true;
}

// Each grid row's floor depth, least 2A and light-square shade.
void rowTerms(Grid* grid) {
    for (int r = 0; r < GRID_ROWS; ++r) {
        const int32_t tp = planeYt[r];
        grid->rowFloorZ[r] = tp > 0 ? fpMul(grid->dz, tp) : 0;
        grid->rowAMin[r] = 2.0 * (fpMul(grid->rowDy[r], grid->rowDy[r]) + 4095.0);
        // A light square: bit 12 of (planeTicks + z) XOR x set; its value is the same for
        // every phase.
        grid->rowLight[r] = shadeFloor(FP_ONE, wrapNeg(planeTicks), grid->rowDy[r], plane.abc.y);
    }
}

// The hit grids a frame starts from: the floor or nothing at every sample, and the same
// with the inner samples filled from their corners as the 4 x 4 pass does.
void buildStartGrids(const Grid& grid, StartGrids* start) {
    for (int j = 0; j < HIT_ROWS; ++j) {
        for (int i = 0; i < HIT_COLUMNS; ++i) {
            const int e = j * HIT_COLUMNS + i;
            const int32_t tp = planeYt[2 * j];
            start->backgroundPx[e] = tp > 0 ? fpMul(grid.colDx[2 * i], tp) : 0;
            start->backgroundPz[e] = grid.rowFloorZ[2 * j];
            start->backgroundObject2[e] = tp > 0 ? objPlane : objNothing;
            start->backgroundObject4[e] =
                j % 2 == 0 && i % 2 == 0 ? start->backgroundObject2[e] : objNone;
        }
    }
    // Between two corners of a row, of a column, or diagonally (H11 from H22 and H00).
    for (int j = 0; j < HIT_ROWS; ++j) {
        for (int i = 0; i < HIT_COLUMNS; ++i) {
            const int e = j * HIT_COLUMNS + i;
            int a = e, b = e;
            if (j % 2 == 0 && i % 2 == 1) a = e + 1, b = e - 1;
            if (j % 2 == 1 && i % 2 == 0) a = e + HIT_COLUMNS, b = e - HIT_COLUMNS;
            if (j % 2 == 1 && i % 2 == 1) a = e + HIT_COLUMNS + 1, b = e - HIT_COLUMNS - 1;
            start->floorFilledPx[e] = avg(start->backgroundPx[a], start->backgroundPx[b]);
            start->floorFilledPz[e] = avg(start->backgroundPz[a], start->backgroundPz[b]);
        }
    }
    buildStartShading(start->backgroundPx, start->backgroundPz, &start->shading2);
    buildStartShading(start->floorFilledPx, start->floorFilledPz, &start->shading4);
}

}  // namespace

void prepareGrid(Grid* grid, StartGrids* start) {
    readDirections(grid);
    grid->wideReady = wideTermsMatch(*grid);
    rowTerms(grid);
    buildStartGrids(*grid, start);
    buildBackground(*grid, start);
#if RAYTRAC1_AVX2
    grid->cpuHasAvx2 = __builtin_cpu_supports("avx2");
#endif
    grid->ready = true;
}

void prepareFrame(const Grid& grid, bool portableOnly, FrameTerms* frame) {
    frame->wide = grid.cpuHasAvx2 && !portableOnly && grid.wideReady;
    frame->ticks = planeTicks;
    frame->lightX = lightDir0.x;
    frame->lightY = lightDir0.y;
    frame->lightZ = lightDir0.z;
    frame->objectB[objNone] = 0;
    frame->objectB[objNothing] = nothing.abc.y;
    frame->objectB[objPlane] = plane.abc.y;
    frame->objectFamily[objNone] = 0;
    frame->objectFamily[objNothing] = nothing.colorFamily;
    frame->objectFamily[objPlane] = plane.colorFamily;
    for (int k = 0; k < 3; ++k) {
        frame->objectB[objSphere0 + k] = sphere[k].abc.y;
        frame->objectFamily[objSphere0 + k] = sphere[k].colorFamily;
    }
}

void prepareRows(const Grid& grid, const FrameTerms& frame, Band* band, int r0, int r1, int step,
                 int margin) {
    prepareTerms(grid, frame.wide, band->terms);
    const int c0 = std::max(r0 - margin, 0), c1 = std::min(r1 + margin, GRID_ROWS);
    for (int k = 0; k < 3; ++k) {
        candidateColumns(grid, frame.wide, sphere[k], &band->terms[k], c0, c1);
    }
    for (int r = r0; r < r1; r += step) mergeSpans(band->terms, r, &band->rowSpans[r]);
}

// A block is active unless its row is plain or has a table, and none of the grid points it
// needs lies in a sphere's candidate columns: its own, and the corners of the blocks above
// and to the left, whose kinds decide the samples it shares with them. The hull of the
// spheres' columns on each row is taken.
void activeBlocks(const FrameTerms& frame, Band* band) {
    const int R0 = std::max(band->R0 - 1, 0);
    const StartGrids* start = frame.cleanStart;
    // Each grid row's hull once, without branches (which way they go is hard to predict).
    int16_t rowLo[GRID_ROWS + 8], rowHi[GRID_ROWS + 8];
    const int r0 = std::max(0, 4 * R0 - 4), r1 = std::min(GRID_ROWS, 4 * band->R1 + 1);
    // Eight rows at a time (the tables have room past the last row's group).
    using v8s = int16_t __attribute__((vector_size(16)));
    for (int r = r0; r < r1; r += 8) {
        v8s lo = v8s{} + GRID_COLUMNS, hi = v8s{} - 1;
        for (const SphereTerms& T : band->terms) {
            v8s first, last;
            std::memcpy(&first, T.first + r, sizeof first);
            std::memcpy(&last, T.last + r, sizeof last);
            const auto some = first <= last;
            const v8s f = some ? first : v8s{} + GRID_COLUMNS;
            const v8s l = some ? last : v8s{} - 1;
            lo = f < lo ? f : lo;
            hi = l > hi ? l : hi;
        }
        std::memcpy(rowLo + r, &lo, sizeof lo);
        std::memcpy(rowHi + r, &hi, sizeof hi);
    }
    for (int R = R0; R < band->R1; ++R) {
        band->activeFirst[R] = 0;
        band->activeEnd[R] = blockColumns;
        if (start == nullptr || (!start->plainRow[R] && start->tableOf[R] < 0)) continue;
        // Block C needs columns 4 C to 4 C + 4 on its own rows and on the top row of the
        // block above, and column 4 C - 4 on its top and bottom rows (the left block's
        // corners): so the blocks from (lo - 1) / 4 to hi / 4 of those rows, and one more
        // on the right of its top and bottom rows.
        int lo = GRID_COLUMNS, hi = -1;
        auto take = [&](int r) {
            lo = std::min<int>(lo, rowLo[r]);
            hi = std::max<int>(hi, rowHi[r]);
        };
        if (R > 0) take(4 * R - 4);
        for (int r = 4 * R; r <= 4 * R + 4; ++r) take(r);
        const int right = std::max<int>(rowHi[4 * R], rowHi[4 * R + 4]);
        const int end = std::max(hi / 4, right < 0 ? -1 : right / 4 + 1) + 1;
        band->activeFirst[R] = static_cast<int16_t>(hi < lo ? 0 : std::max(0, (lo - 1) / 4));
        band->activeEnd[R] = static_cast<int16_t>(hi < lo ? 0 : std::min(blockColumns, end));
    }
}

}  // namespace raytrac1::fast
