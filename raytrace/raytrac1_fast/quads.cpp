// Pixels shaded 2 x 2 quad by quad, row by row: every uniform quad, of a 2 x 2 block or the
// quarter of a uniform 4 x 4 block, is the same interpolation of its four samples, which runs
// eight quads at a time where the processor has AVX2 (quads_avx2.cpp) and four elsewhere; the
// pixels of mixed quads are traced together; and the rare pixel that a uniform 4 x 4 block
// shades with a shared sample's own object is put right last.
#include "raytrace/raytrac1_fast/lane_shading.h"
#include "raytrace/raytrac1_fast/samples.h"
#include "raytrace/simd/byte_order.h"

namespace raytrac1::fast {
namespace {

// shadeHit of hit grid entry i on pixel row `row`. Both shadings are computed and one is
// picked without a branch: on the edge of an object, where this runs, either is as likely.
inline uint8_t shadeSample(const Grid& grid, const FrameTerms& frame, const HitGrid& hits, int i,
                           int row) {
    const uint8_t object = hits.object[i];
    const uint8_t sphereShade =
        shadeN(frame, hits.nx[i], hits.ny[i], hits.nz[i], frame.objectFamily[object]);
    const uint8_t floorShade = shadeF(grid, frame, hits.px[i], hits.pz[i], row);
    const auto onSphere = static_cast<uint8_t>(-static_cast<int>(object >= objSphere0));
    const auto onFloor = static_cast<uint8_t>(-static_cast<int>(object == objPlane));
    return static_cast<uint8_t>((sphereShade & onSphere) | (floorShade & onFloor));
}

// The modes of a mixed block's quads, from its traced samples.
void mixedBlockModes(const HitGrid& hits, QuadModes* quads, int pixel) {
    const int r = pixel / PIXEL_COLUMNS, c = pixel % PIXEL_COLUMNS;
    const uint8_t* top = hits.object + (r / 2) * HIT_COLUMNS + c / 2;
    uint8_t* mode = quads->mode + (r / 2) * quadStride + c / 2;
    // The block's nine samples, read once (as bytes: gathered into one word, they were
    // read back from memory before it was written).
    const uint8_t a0 = top[0], a1 = top[1], a2 = top[2];
    const uint8_t b0 = top[HIT_COLUMNS], b1 = top[HIT_COLUMNS + 1], b2 = top[HIT_COLUMNS + 2];
    const uint8_t c0 = top[2 * HIT_COLUMNS], c1 = top[2 * HIT_COLUMNS + 1],
                  c2 = top[2 * HIT_COLUMNS + 2];
    auto quad = [](uint8_t p, uint8_t q, uint8_t r, uint8_t s) {
        return agree(p, q, r, s) ? p : quadMixed;
    };
    mode[0] = quad(a0, a1, b0, b1);
    mode[1] = quad(a1, a2, b1, b2);
    mode[quadStride] = quad(b0, b1, c0, c1);
    mode[quadStride + 1] = quad(b1, b2, c1, c2);
}

// shadeFloorQuads from the samples.
void interpolateFloorQuads(const Grid& grid, const FrameTerms& frame, const HitGrid& hits, int j,
                           int a, int e, uint8_t* top, uint8_t* bottom) {
    const int h = j * HIT_COLUMNS;
    const int32_t light0 = grid.rowLight[2 * j];
    const int32_t light1 = grid.rowLight[2 * j + 1];
    const int32_t* px = hits.px;
    const int32_t* pz = hits.pz;
    int q = a;
#if RAYTRAC1_AVX2
    if (frame.wide) q = floorQuadsWide(frame, hits, h, q, e, light0, light1, top, bottom);
#endif
    q = floorQuadsLanes<v4i>(frame, hits, h, q, e, 0, light0, light1, top, bottom);
    for (; q < e; ++q) {
        const int s = h + q;
        const int32_t x = px[s], z = pz[s];
        top[2 * q] = shadeF(grid, frame, x, z, 2 * j);
        top[2 * q + 1] = shadeF(grid, frame, avg(x, px[s + 1]), avg(z, pz[s + 1]), 2 * j);
        bottom[2 * q] = shadeF(grid, frame, avg(x, px[s + HIT_COLUMNS]),
                               avg(z, pz[s + HIT_COLUMNS]), 2 * j + 1);
        bottom[2 * q + 1] = shadeF(grid, frame, avg(x, px[s + HIT_COLUMNS + 1]),
                                   avg(z, pz[s + HIT_COLUMNS + 1]), 2 * j + 1);
    }
}

// Quads a..e-1 of quad row j, uniform on the floor, into the pixel rows `top` and `bottom`:
// eight (with AVX2) or four at a time, then one at a time. A step of several quads may
// run past e, whose quads the runs after it overwrite, but never past the row.
void shadeFloorQuads(const Grid& grid, const FrameTerms& frame, const HitGrid& hits, int j, int a,
                     int e, uint8_t* top, uint8_t* bottom) {
#if RAYTRAC1_AVX2
    if (frame.startShading != nullptr) {
        // The quads that read a changed sample of hit row j or j + 1 (see rowChanges) are
        // interpolated; the others, before and after them, come from the pattern.
        const ChangedEntries* changes = hits.rowChanges;
        const int lo = std::max<int>(std::min(changes[j].first, changes[j + 1].first) - 1, a);
        const int hi = std::min<int>(std::max(changes[j].last, changes[j + 1].last) + 1, e);
        if (lo >= hi) {
            startFloorQuads(grid, frame, j, a, e, top, bottom);
            return;
        }
        startFloorQuads(grid, frame, j, a, lo, top, bottom);
        interpolateFloorQuads(grid, frame, hits, j, lo, hi, top, bottom);
        startFloorQuads(grid, frame, j, hi, e, top, bottom);
        return;
    }
#endif
    interpolateFloorQuads(grid, frame, hits, j, a, e, top, bottom);
}

// Quads a..e-1 of quad row j, uniform on one sphere of the given family; as above.
void shadeSphereQuads(const FrameTerms& frame, const HitGrid& hits, int j, int a, int e,
                      int32_t family, uint8_t* top, uint8_t* bottom) {
    const int h = j * HIT_COLUMNS;
    const int32_t* nx = hits.nx;
    const int32_t* ny = hits.ny;
    const int32_t* nz = hits.nz;
    int q = a;
#if RAYTRAC1_AVX2
    if (frame.wide) q = sphereQuadsWide(frame, hits, h, q, e, family, top, bottom);
#endif
    q = sphereQuadsLanes<v4i>(frame, hits, h, q, e, 0, family, top, bottom);
    for (; q < e; ++q) {
        const int s = h + q;
        auto mid = [&frame, nx, ny, nz, s, family](int o) {
            return shadeN(frame, avg(nx[s], nx[s + o]), avg(ny[s], ny[s + o]),
                          avg(nz[s], nz[s + o]), family);
        };
        top[2 * q] = shadeN(frame, nx[s], ny[s], nz[s], family);
        top[2 * q + 1] = mid(1);
        bottom[2 * q] = mid(HIT_COLUMNS);
        bottom[2 * q + 1] = mid(HIT_COLUMNS + 1);
    }
}

// Quads a..e-1 of a row, uniform on nothing: zeros.
void shadeEmptyQuads(int a, int e, uint8_t* top, uint8_t* bottom) {
    fillBytes(top + 2 * a, 2 * (e - a), 0);
    fillBytes(bottom + 2 * a, 2 * (e - a), 0);
}

// Quads a..e-1 of quad row j, whose corners disagree: each one's top-left pixel from its
// sample, the other three listed for tracing (the counts kept in locals, which the pixel
// stores would otherwise make the compiler reload).
void shadeMixedQuads(const Grid& grid, const FrameTerms& frame, const HitGrid& hits, int j, int a,
                     int e, uint8_t* top, Band* band) {
    const int r = 2 * j;
    PixelRays& upper = band->topRays;
    PixelRays& lower = band->bottomRays;
    int nu = upper.count, nl = lower.count;
    auto list = [](PixelRays& rays, int n, int y, int x) {
        rays.row[n] = static_cast<int16_t>(y);
        rays.col[n] = static_cast<int16_t>(x);
        rays.target[n] = y * PIXEL_COLUMNS + x;
    };
    for (int q = a; q < e; ++q) {
        const int c = 2 * q;
        top[c] = shadeSample(grid, frame, hits, j * HIT_COLUMNS + q, r);
        list(upper, nu++, r, c + 1);
        list(lower, nl++, r + 1, c);
        list(lower, nl++, r + 1, c + 1);
    }
    upper.count = nu;
    lower.count = nl;
}

// The end of the run of equal modes that starts at quad a, eight modes at a time.
inline int runEnd(const uint8_t* mode, int a) {
    const uint64_t m = mode[a] * 0x0101010101010101u;
    int e = a + 1;
    for (;;) {
        const uint64_t differ = simd::loadLittle64(mode + e) ^ m;
        if (differ != 0) return std::min(e + std::countr_zero(differ) / 8, quadColumns);
        e += 8;
        if (e >= quadColumns) return quadColumns;
    }
}

// Pixels x0..x1-1 of a table's pixel row (StartGrids::Table), four at a time.
[[gnu::noinline]] void tablePixels(const FrameTerms& frame, const int32_t* px, const int32_t* pz,
                                   const int32_t* light, int x0, int x1, uint8_t* row) {
    int x = x0;
    for (; x + 4 <= x1; x += 4) {
        const v4i shade = shadeFloorLanes(frame, load<v4i>(px + x), load<v4i>(pz + x), 0xFF) &
                          load<v4i>(light + x);
        const auto bytes = __builtin_convertvector(shade, uint8_t __attribute__((vector_size(4))));
        std::memcpy(row + x, &bytes, sizeof bytes);
    }
    for (; x < x1; ++x) {
        const int32_t lit = (wrapAdd(frame.ticks, pz[x]) ^ px[x]) >> 12 & 1;
        row[x] = static_cast<uint8_t>(-lit & light[x]);
    }
}

// patternPixels kept out of line: inlined, its vectors would cost plainPixels, called a few
// hundred times a frame, a frame of its own on the stack even where the AVX2 kernels run.
[[gnu::noinline]] void patternPixelsPortable(const uint8_t* pattern, uint8_t flip, uint8_t light,
                                             int x0, int x1, uint8_t* row) {
    patternPixels(pattern, flip, light, x0, x1, row);
}

// Pixels x0..x1-1 of pixel row y as the undecided blocks there draw them with no sphere
// near: in a plain row the start shading's pattern on the floor, 0 in the sky; in another
// its table.
void plainPixels(const Grid& grid, const FrameTerms& frame, int y, int x0, int x1, uint8_t* row) {
    if (x0 >= x1) return;
    const StartGrids& start = *frame.cleanStart;
    const int table = start.tableOf[y / 4];
    if (!start.plainRow[y / 4] && table >= 0) {
        const StartGrids::Table& t = start.tables[table];
        const int base = y % 4 * PIXEL_COLUMNS;
#if RAYTRAC1_AVX2
        if (frame.wide) {
            tablePixelsWide(frame, t.px + base, t.pz + base, t.light + base, x0, x1, row);
            return;
        }
#endif
        tablePixels(frame, t.px + base, t.pz + base, t.light + base, x0, x1, row);
        return;
    }
    if (!start.plainFloor[y / 4]) {
        fillBytes(row + x0, x1 - x0, 0);
        return;
    }
    const StartShading& shading = frame.cleanStart->shading4;
    const auto flip =
        static_cast<uint8_t>((wrapAdd(frame.ticks, shading.rowPz[y]) >> 12 & 1) * 0xFF);
    const auto light = static_cast<uint8_t>(grid.rowLight[y]);
    const uint8_t* pattern = shading.pattern + y * PIXEL_COLUMNS;
#if RAYTRAC1_AVX2
    if (frame.wide) {
        patternPixelsWide(pattern, flip, light, x0, x1, row);
        return;
    }
#endif
    patternPixelsPortable(pattern, flip, light, x0, x1, row);
}

// Quad rows whose pixels are drawn plain first (see shadeQuads): the floor and sky quads
// then need drawing only where they differ, and where a lane kernel's step that ran past its
// quads (up to three, see floorQuadsLanes) left pixels of its own.
struct DrawnRow {
    const Grid& grid;
    const FrameTerms& frame;
    int j;
    uint8_t* top;
    int written = 0;  // the quads from here on hold no pixels of a step past its quads

    // Quads a..e-1, plain: put back where a step ran over them.
    void plain(int a, int e) const {
        e = std::min(e, written);
        for (int y = 0; y < 2 && a < e; ++y) {
            plainPixels(grid, frame, 2 * j + y, 2 * a, 2 * e, top + y * PIXEL_COLUMNS);
        }
    }
    void ranTo(int e) { written = std::max(written, std::min(e + 3, quadColumns)); }
    // Uniform floor quads a..e-1: those that read a changed sample interpolated (see
    // shadeFloorQuads), the others as they are.
    void floor(const HitGrid& hits, int a, int e) {
        const ChangedEntries* changes = hits.rowChanges;
        const int lo = std::max<int>(std::min(changes[j].first, changes[j + 1].first) - 1, a);
        const int hi = std::min<int>(std::max(changes[j].last, changes[j + 1].last) + 1, e);
        if (lo >= hi) {
            plain(a, e);
            return;
        }
        plain(a, lo);
        interpolateFloorQuads(grid, frame, hits, j, lo, hi, top, top + PIXEL_COLUMNS);
        ranTo(hi);
        plain(hi, e);
    }
};

void applyFixups(const Grid& grid, const FrameTerms& frame, const HitGrid& hits, const Band& band) {
    for (int f = 0; f < band.fixupCount; ++f) {
        const Fixup& x = band.fixups[f];
        const uint8_t own = hits.object[x.sample];
        if (own == x.blockObject) continue;
        if (x.blockObject >= objSphere0) {
            frame.pixels[x.pixel] = shadeN(frame, hits.nx[x.sample], hits.ny[x.sample],
                                           hits.nz[x.sample], frame.objectFamily[own]);
        } else {
            frame.pixels[x.pixel] = shadeFloor(hits.px[x.sample], hits.pz[x.sample],
                                               grid.rowDy[x.row], frame.objectB[own]);
        }
    }
}

}  // namespace

uint64_t shadeQuads(const Grid& grid, const FrameTerms& frame, const HitGrid& hits,
                    const QuadModes& quads, Band* band, int j0, int j1) {
    uint8_t* pixels = frame.pixels;
    uint64_t traced = 0;
    // Traces the listed pixels, each list row after row.
    auto traceListed = [&] {
        traced += static_cast<uint64_t>(band->topRays.count + band->bottomRays.count);
        traceIntoPixels(grid, frame, band->terms, &band->topRays, pixels);
        traceIntoPixels(grid, frame, band->terms, &band->bottomRays, pixels);
    };
    for (int j = j0; j < j1; ++j) {
        const uint8_t* mode = quads.mode + j * quadStride;
        uint8_t* top = pixels + 2 * j * PIXEL_COLUMNS;
        uint8_t* bottom = top + PIXEL_COLUMNS;
        // The active quads by their modes; the plain ones around them as with no sphere.
        int q0 = 0, q1 = quadColumns;
        // Whether the rows hold the plain pixels throughout: in a plain row, where the
        // start pattern stands for the floor quads whose samples did not change, and where
        // the sky quads are 0 already.
        bool drawn = false;
        if (frame.cleanStart != nullptr) {
            q0 = 2 * band->activeFirst[j / 2];
            q1 = std::max(2 * band->activeEnd[j / 2], q0);
            drawn = frame.startShading != nullptr && frame.cleanStart->plainRow[j / 2];
            for (int y = 0; drawn && y < 2; ++y) {
                plainPixels(grid, frame, 2 * j + y, 0, PIXEL_COLUMNS, top + y * PIXEL_COLUMNS);
            }
        }
        RunEnds ends;
#if RAYTRAC1_AVX2
        if (frame.wide && q0 < q1) {
            findRunEnds(mode, &ends);
            ends.from(q0);
        }
#endif
        DrawnRow row{grid, frame, j, top};
        for (int a = q0; a < q1;) {
            const uint8_t m = mode[a];
            const int e = std::min(frame.wide ? ends.next() : runEnd(mode, a), q1);
            if (m == quadMixed) {
                shadeMixedQuads(grid, frame, hits, j, a, e, top, band);
            } else if (m >= objSphere0) {
                shadeSphereQuads(frame, hits, j, a, e, frame.objectFamily[m], top, bottom);
                row.ranTo(e);
            } else if (drawn) {
                // In a plain row the floor and the sky are not both seen.
                if (m == objPlane) {
                    row.floor(hits, a, e);
                } else {
                    row.plain(a, e);
                }
            } else if (m == objPlane) {
                shadeFloorQuads(grid, frame, hits, j, a, e, top, bottom);
            } else {
                shadeEmptyQuads(a, e, top, bottom);
            }
            a = e;
        }
        // The plain quads around the active ones, after them: a step may run past q1.
        if (drawn) {
            row.plain(q1, quadColumns);
        } else if (frame.cleanStart != nullptr) {
            for (int y = 0; y < 2; ++y) {
                plainPixels(grid, frame, 2 * j + y, 0, 2 * q0, top + y * PIXEL_COLUMNS);
                plainPixels(grid, frame, 2 * j + y, 2 * q1, PIXEL_COLUMNS, top + y * PIXEL_COLUMNS);
            }
        }
        // Room for the next row's (two pixels a quad in the bottom list).
        if (band->bottomRays.count > 2 * PIXEL_COLUMNS) traceListed();
    }
    traceListed();
    return traced;
}

// The modes of quad rows j0..j1-1 from their samples. The two tables never overlap, which
// lets the compiler take many quads at once.
static void quadModes2x2(const uint8_t* __restrict object, uint8_t* __restrict mode, int j0,
                         int j1) {
    for (int j = j0; j < j1; ++j) {
        for (int q = 0; q < quadColumns; ++q) {
            const int h = j * HIT_COLUMNS + q;
            const uint8_t a = object[h];
            mode[j * quadStride + q] =
                agree(a, object[h + 1], object[h + HIT_COLUMNS], object[h + HIT_COLUMNS + 1])
                    ? a
                    : quadMixed;
        }
    }
}

void shadeBlocks2x2(const Grid& grid, const FrameTerms& frame, const HitGrid& hits,
                    QuadModes* quads, Band* band) {
    const int j0 = 2 * band->R0, j1 = 2 * band->R1;
    quadModes2x2(hits.object, quads->mode, j0, j1);
    band->rays += shadeQuads(grid, frame, hits, *quads, band, j0, j1);
}

void shadeBlocks4x4(const Grid& grid, const FrameTerms& frame, const HitGrid& hits,
                    QuadModes* quads, Band* band) {
    for (int k = 0; k < band->mixedCount; ++k) mixedBlockModes(hits, quads, band->mixedBlocks[k]);
    band->rays += shadeQuads(grid, frame, hits, *quads, band, 2 * band->R0, 2 * band->R1);
    applyFixups(grid, frame, hits, *band);
}

}  // namespace raytrac1::fast
