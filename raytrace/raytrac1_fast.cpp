// The fast engine of the fixed-point renderer: the same frame, byte for byte and ray for ray,
// as the reference steps in raytrac1.cpp, computed with less work.
//
// - The ray grid is regular (x depends on the column only, y on the row only, z is 1.0), so
//   each sphere's products with the direction are per-frame tables of 321 columns and 201
//   rows, and the floor's point z and brightness are per-row tables.
// - Per frame, each grid row gets for each sphere the range of columns whose discriminant
//   can be non-negative (a conservative bound, see candidateColumns). A ray outside every
//   range is the floor or the sky of its row, which for the coarse passes is a starting grid
//   made once at set-up; the others run the reference's sphere test.
// - The discriminant's root comes from the double-precision square root, which is exactly
//   the floored root for every 32-bit value (see exactIsqrt).
// - The hit grid keeps what shading reads (point x and z, the normal, an object code) in
//   separate arrays. A traced sample is written whole, with the zero of a fresh grid in the
//   fields the reference leaves alone (a floor hit's normal, a miss's point); a fill writes
//   the fields its object's shading reads, and a floor fill finds them in place: the 4 x 4
//   pass starts from the floor's averages (see fillSample).
// - Blocks are decided in the reference's order: a uniform 4 x 4 block fills its inner
//   samples from its corners, a mixed one schedules the missing ones, which are traced
//   together afterwards (no decision depends on what they hit); runs of empty, floor or
//   (with AVX2) sphere blocks are decided at once. Pixels are then shaded 2 x 2 quad by
//   quad, row by row: every uniform quad, of a 2 x 2 block or the quarter of a uniform
//   4 x 4 block, is the same interpolation of its four samples, which runs eight quads at a
//   time where the processor has AVX2 and four elsewhere; the pixels of mixed quads are
//   traced together; and the rare pixel that a uniform 4 x 4 block shades with a shared
//   sample's own object is put right last.
// - With AVX2 (see `wide`), rays are traced eight of one grid row at a time, their
//   directions and 1 / 2a following from their columns; a uniform floor quad whose samples
//   hold the starting points is shaded from a fixed pattern (see StartShading); and a frame
//   lists the samples whose points changed, which the next one puts back. The portable
//   steps give the same bytes and stay in use elsewhere.
// - On several threads the picture is split into bands of whole 4 x 4 block rows, one band
//   a thread (see Band). A block row depends on the one above only through the samples in
//   the middle of their shared edge, and what the block above leaves there depends only on
//   its corners; so a band sets up its top edge from the coarse corners above it and decides
//   its own blocks in the reference's order, independent of the other bands. The coarse
//   pass, the decisions and the shading are three steps, all bands in each.
//
// Every fixed-point value a trace, fill or shade produces is an fpMul result or an average of
// them, so it lies within +-2^19: a sum of two never wraps, and the average of a value with
// itself is that value. Interpolation uses this to treat a sample as the average of a pair.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <thread>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define RAYTRAC1_AVX2 1
#else
#define RAYTRAC1_AVX2 0
#endif

#include "raytrace/raytrac1_crew.h"
#include "raytrace/raytrac1_internal.h"

namespace raytrac1 {
namespace {

constexpr int G = GRID_COLUMNS;
constexpr int S = PIXEL_COLUMNS;
constexpr int HC = HIT_COLUMNS;
constexpr int HIT_COUNT = HIT_COLUMNS * HIT_ROWS;
constexpr int QUAD_COLUMNS = PIXEL_COLUMNS / 2;
// Quad rows lie this far apart, so that reading eight modes past the end of a row reads
// padding, not the next row, which another part of the picture may be writing.
constexpr int QUAD_STRIDE = QUAD_COLUMNS + 8;
constexpr int QUAD_ROWS = PIXEL_ROWS / 2;

// Object codes of the hit grid; equal codes mean the same object, as equal pointers do in the
// reference.
constexpr uint8_t OBJ_NONE = 0;  // not traced or filled in this frame
constexpr uint8_t OBJ_NOTHING = 1;
constexpr uint8_t OBJ_PLANE = 2;
constexpr uint8_t OBJ_SPHERE0 = 3;    // sphere k is OBJ_SPHERE0 + k
constexpr uint8_t OBJ_PENDING = 6;    // scheduled for tracing in this frame
constexpr uint8_t QUAD_MIXED = 0xFF;  // a quad whose corners disagree

// Four lanes of 32-bit values. Sums and products go through the unsigned type so that they
// wrap as the scalar helpers do.
using v4i = int32_t __attribute__((vector_size(16)));
using v4u = uint32_t __attribute__((vector_size(16)));
using v8s = int16_t __attribute__((vector_size(16)));
using v8b = uint8_t __attribute__((vector_size(8)));

inline v4i load4(const int32_t* p) {
    v4i v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline v4i splat(int32_t x) {
    return v4i{x, x, x, x};
}
inline v4i vadd(v4i a, v4i b) {
    return (v4i)((v4u)a + (v4u)b);
}
inline v4i vavg(v4i a, v4i b) {
    return vadd(a, b) >> 1;
}
inline v4i vshl(v4i a, int n) {
    return (v4i)((v4u)a << n);
}
inline v4i select(v4i mask, v4i a, v4i b) {
    return (a & mask) | (b & ~mask);
}
inline v4i vfpMul(v4i a, v4i b) {
    return (v4i)((v4u)a * (v4u)b) >> 12;
}
// Two pixel rows of four values each, as bytes, interleaved: even[0], odd[0], even[1], ...
inline void storeInterleaved(uint8_t* out, v4i even, v4i odd) {
    const v8b w = __builtin_convertvector((v8s)(even | vshl(odd, 16)), v8b);
    std::memcpy(out, &w, sizeof w);
}

// One frame's sphere: the products of its b term per column and per row, and per grid row
// the columns whose rays can meet it.
struct SphereTerms {
    int32_t bx[GRID_COLUMNS];  // fpMul(-centre.x, dir.x)
    int32_t by[GRID_ROWS];     // fpMul(-centre.y, dir.y)
    int32_t bz;                // fpMul(-centre.z, dir.z), the same for every ray
    int32_t ncx, ncy;          // -centre.x and -centre.y, the factors of bx and by
    int32_t d;
    int32_t cx, cy, cz;  // the centre as the normal reads it (abc)
    int32_t invRadius;
    int16_t first[GRID_ROWS];  // candidate columns first..last; none when first > last
    int16_t last[GRID_ROWS];
};

// The ray grid, taken from the reference tables once.
int32_t colDx[GRID_COLUMNS];
int32_t rowDy[GRID_ROWS];
int32_t gridDz = 0;
int32_t maxTwoA = 0;
int32_t maxAbsDx = 0;
bool gridRegular = false;  // x = x0 + c x step, z the same everywhere
bool gridReady = false;
// Whether the AVX2 kernels run: the processor has AVX2 and tests have not turned them off
// (see forcePortableKernels1).
bool cpuHasAvx2 = false;
bool portableOnly = false;
bool wide = false;
// Whether the grid is regular and every grid point's twoA and invTwoA are what the AVX2
// trace computes from its direction (see wideTwoA): its precondition.
bool wideGrid = false;

// Per grid row, the candidate columns of all three spheres as up to three disjoint spans.
struct RowSpans {
    int count;
    int16_t first[3];
    int16_t last[3];
};
RowSpans rowSpans[GRID_ROWS];
int32_t rowFloorZ[GRID_ROWS];  // the floor point's z on each row (0 where it is not met)
double rowAMin[GRID_ROWS];     // 2 (fpMul(dy, dy) + 4095): twoA's row part, less its rounding
int32_t rowLight[GRID_ROWS];   // a light floor square's value on each row
int32_t ticks = 0;
int32_t lightX = 0, lightY = 0, lightZ = 0;
int32_t objectB[7];       // the abc y coefficient of each object code
int32_t objectFamily[7];  // the colour family of each object code
uint64_t frameRays = 0;

// The hit grid, one array per field, with room for a four-lane load past the last entry.
constexpr int HIT_STORE = HIT_COUNT + 8;
int32_t samplePx[HIT_STORE];
int32_t samplePz[HIT_STORE];
int32_t sampleNx[HIT_STORE];
int32_t sampleNy[HIT_STORE];
int32_t sampleNz[HIT_STORE];
uint8_t sampleObject[HIT_STORE];

// The hit grid a coarse pass starts from, the same every frame: every entry as its grid
// point's floor or sky hit, with the object codes of the 2 x 2 pass (every entry) and of the
// 4 x 4 pass (the block corners; the entries between them empty).
int32_t backgroundPx[HIT_STORE];
int32_t backgroundPz[HIT_STORE];
uint8_t backgroundObject2[HIT_STORE];
uint8_t backgroundObject4[HIT_STORE];
// The points the 4 x 4 pass starts from: the corners' floor or sky, and between them the
// average a uniform floor block fills in, which depends only on the corners. So a floor fill
// finds its point in place and only sets its object.
int32_t floorFilledPx[HIT_STORE];
int32_t floorFilledPz[HIT_STORE];

// Which of the two starting grids the points hold (2, 4, or 0 for neither), and how many
// bands' sample lists (see Band) hold the entries traced since it was loaded: a new frame of
// the same pass puts back only those.
int loadedGrid = 0;
int loadedBands = 0;

// Per 2 x 2 quad of pixels: the object its four samples share, or QUAD_MIXED; rows
// QUAD_STRIDE apart.
uint8_t quadMode[QUAD_ROWS * QUAD_STRIDE];

// Where the runs of equal modes of a quad row end, as bits: bit q set where quad q + 1 has
// another mode or q is the last quad.
struct RunEnds {
    uint64_t bits[3];
    // The end of the run that starts at quad a (< QUAD_COLUMNS): one past its last quad.
    int after(int a) const {
        for (int w = a / 64;; ++w) {
            const uint64_t rest = w == a / 64 ? bits[w] >> (a % 64) << (a % 64) : bits[w];
            if (rest != 0) return 64 * w + std::countr_zero(rest) + 1;
        }
    }
};

// A uniform floor quad whose four samples hold the values a coarse pass starts from (see
// StartShading) has pixels that depend on the frame only through the floor's phase: a
// pixel is lit when bit 12 of (ticks + pz) ^ px is set, where pz is the same on the whole
// pixel row. So such pixels are the row's light where a fixed pattern, flipped by the
// row's phase bit, is set.
struct StartShading {
    uint8_t pattern[PIXEL_ROWS * PIXEL_COLUMNS];  // 0xFF where bit 12 of the pixel's px is set
    int32_t rowPz[PIXEL_ROWS];                    // the pixel row's pz
    bool ready = false;                           // pz found the same across every pixel row
};
StartShading startShading2, startShading4;  // for the 2 x 2 and 4 x 4 passes
// The one the current pass uses, or null: the AVX2 kernels are off.
const StartShading* startShading = nullptr;
// The points the current pass starts from.
const int32_t* startPx = nullptr;
const int32_t* startPz = nullptr;
// Per hit grid row, the first and last entries traced in this frame with a point other than
// the starting one (first > last: none).
// One cache line a row: the bands write their own rows at once, and nothing else may share
// a line that they write.
struct alignas(64) ChangedEntries {
    int16_t first, last;
};
ChangedEntries rowChanges[HIT_ROWS];

// A pixel a uniform 4 x 4 block shades from a shared sample with that sample's own object.
struct Fixup {
    int pixel;   // offset in the picture
    int sample;  // hit grid entry
    int row;     // pixel row
    uint8_t blockObject;
};

// floor(sqrt(v)) for v > 0, 0 otherwise, as isqrt. The double root of a 32-bit value is
// correctly rounded and never reaches the next integer: for v = n^2 - 1 the true root is
// below n - 1 / (2n), far more than the rounding error for every n up to 46341.
inline int32_t exactIsqrt(int32_t v) {
    return static_cast<int32_t>(std::sqrt(static_cast<double>(std::max(v, 0))));
}

// twoA of direction (x, y, 1.0) as set-up makes it, and its invTwoA for twoA > 0: the double
// quotient of two integers below 2^31 is correctly rounded and so truncates to the integer
// one (the distance to the next integer, at least 1 / twoA, is far above the rounding).
inline int32_t wideTwoA(int32_t x, int32_t y) {
    return wrapShl(wrapAdd(wrapAdd(fpMul(y, y), fpMul(x, x)), FP_ONE), 1);
}
inline int32_t wideInvTwoA(int32_t twoA) {
    return static_cast<int32_t>(16777216.0 / twoA);
}

// The pixels of every quad interpolated from starting samples px and pz as a uniform floor
// quad's are (see shadeFloorQuads).
void buildStartShading(const int32_t* px, const int32_t* pz, StartShading* out) {
    out->ready = true;
    for (int j = 0; j < QUAD_ROWS; ++j) {
        for (int q = 0; q < QUAD_COLUMNS; ++q) {
            const int s = j * HC + q;
            const int other[4] = {s, s + 1, s + HC, s + HC + 1};
            for (int k = 0; k < 4; ++k) {
                const int y = 2 * j + k / 2, x = 2 * q + k % 2;
                const int32_t ix = avg(px[s], px[other[k]]);
                const int32_t iz = avg(pz[s], pz[other[k]]);
                out->pattern[y * S + x] = (ix >> 12 & 1) != 0 ? 0xFF : 0;
                if (q == 0) out->rowPz[y] = iz;
                out->ready = out->ready && iz == out->rowPz[y];
            }
        }
    }
}

void prepareGrid() {
    for (int c = 0; c < G; ++c) colDx[c] = perPixelPrecs.dirs[c].x;
    for (int r = 0; r < GRID_ROWS; ++r) rowDy[r] = perPixelPrecs.dirs[r * G].y;
    gridDz = perPixelPrecs.dirs[0].z;
    const int32_t step = colDx[1] - colDx[0];
    gridRegular = step > 0;
    maxTwoA = 0;
    maxAbsDx = 0;
    for (int r = 0; r < GRID_ROWS; ++r) {
        for (int c = 0; c < G; ++c) {
            const Vec3fp& d = perPixelPrecs.dirs[r * G + c];
            gridRegular = gridRegular && d.x == colDx[0] + c * step && d.y == rowDy[r] &&
                          d.z == gridDz && std::abs(d.x) < 8192 && std::abs(d.y) < 8192 &&
                          std::abs(d.z) < 8192;
            maxTwoA = std::max(maxTwoA, perPixelPrecs.vars[r * G + c].twoA);
        }
    }
    for (int c = 0; c < G; ++c) maxAbsDx = std::max(maxAbsDx, std::abs(colDx[c]));
    wideGrid = gridRegular;
    for (int r = 0; r < GRID_ROWS; ++r) {
        for (int c = 0; c < G; ++c) {
            const PerPixelVars& v = perPixelPrecs.vars[r * G + c];
            const int32_t twoA = wideTwoA(colDx[c], rowDy[r]);
            wideGrid = wideGrid && twoA > 0 && v.twoA == twoA && v.invTwoA == wideInvTwoA(twoA);
        }
    }
    for (int r = 0; r < GRID_ROWS; ++r) {
        const int32_t tp = planeYt[r];
        rowFloorZ[r] = tp > 0 ? fpMul(gridDz, tp) : 0;
        rowAMin[r] = 2.0 * (fpMul(rowDy[r], rowDy[r]) + 4095.0);
        // A light square: bit 12 of (planeTicks + z) XOR x set; its value is the same for
        // every phase.
        rowLight[r] = shadeFloor(FP_ONE, wrapNeg(planeTicks), rowDy[r], plane.abc.y);
    }
    for (int j = 0; j < HIT_ROWS; ++j) {
        for (int i = 0; i < HIT_COLUMNS; ++i) {
            const int e = j * HC + i;
            const int32_t tp = planeYt[2 * j];
            backgroundPx[e] = tp > 0 ? fpMul(colDx[2 * i], tp) : 0;
            backgroundPz[e] = rowFloorZ[2 * j];
            backgroundObject2[e] = tp > 0 ? OBJ_PLANE : OBJ_NOTHING;
            backgroundObject4[e] = j % 2 == 0 && i % 2 == 0 ? backgroundObject2[e] : OBJ_NONE;
        }
    }
    // Between two corners of a row, of a column, or diagonally (H11 from H22 and H00).
    for (int j = 0; j < HIT_ROWS; ++j) {
        for (int i = 0; i < HIT_COLUMNS; ++i) {
            const int e = j * HC + i;
            int a = e, b = e;
            if (j % 2 == 0 && i % 2 == 1) a = e + 1, b = e - 1;
            if (j % 2 == 1 && i % 2 == 0) a = e + HC, b = e - HC;
            if (j % 2 == 1 && i % 2 == 1) a = e + HC + 1, b = e - HC - 1;
            floorFilledPx[e] = avg(backgroundPx[a], backgroundPx[b]);
            floorFilledPz[e] = avg(backgroundPz[a], backgroundPz[b]);
        }
    }
    buildStartShading(backgroundPx, backgroundPz, &startShading2);
    buildStartShading(floorFilledPx, floorFilledPz, &startShading4);
#if RAYTRAC1_AVX2
    cpuHasAvx2 = __builtin_cpu_supports("avx2");
#endif
    gridReady = true;
}

#if RAYTRAC1_AVX2
// candidateColumns' parabola and bound of each row from r0 on, four rows at a time (maxX
// only read when `bounded`); returns the first row it left.
int rowParabolasWide(const SphereTerms* T, int r0, int r1, double v, double D, double q2,
                     bool bounded, int32_t maxX, double* rowQ1, double* rowDisc, bool* rowBounded);
#endif

// The columns of grid row r whose rays can give this sphere a non-negative discriminant.
//
// Within the bounds checked below nothing wraps, b is negative, and with X = fpMul(-cx, dx)
// the only rounded part of b = 2 (X + Y + Z) (Y and Z are the same along the row):
//   disc >= 0  implies  b^2 > a D - 4096           (the two products are floored)
//   |b| < u + v dx with u = 2 - 2 (Y + Z), v = cx / 2048     (X > -cx dx / 4096 - 1)
//   a > 2 (fpMul(dy, dy) + 4095) + dx^2 / 2048                 (the floored dx^2 term)
// so disc >= 0 needs h(dx) = (u + v dx)^2 - D (2 (Fy + 4095) + dx^2 / 2048) + 4096 > 0, a
// parabola open downwards. Its solution, widened by far more than double rounding can move
// it and by one column on each side, holds every column that can meet the sphere.
//
// Rows r0..r1-1 only: each band finds its own rows'.
void candidateColumns(const Object& o, SphereTerms* T, int r0, int r1) {
    const int32_t cx = o.position.x;
    const int32_t cy = o.position.y;
    const int32_t cz = o.position.z;
    const bool bounded = gridRegular && std::abs(cx) < (1 << 17) && std::abs(cy) < (1 << 17) &&
                         std::abs(cz) < (1 << 17) && o.d > 0 &&
                         static_cast<int64_t>(o.d) * maxTwoA < (int64_t{1} << 31);
    const double D = o.d;
    const double v = cx / 2048.0;
    const double q2 = v * v - D / 2048.0;
    const double halfOverQ2 = 0.5 / q2;
    const double toColumn = 1.0 / (colDx[1] - colDx[0]);
    const int64_t maxX = (static_cast<int64_t>(std::abs(cx)) * maxAbsDx >> 12) + 1;
    // First the parabola's discriminant on every row, without branches; then the roots of
    // the rows that have them.
    double rowQ1[GRID_ROWS], rowDisc[GRID_ROWS];
    bool rowBounded[GRID_ROWS];
    int r = r0;
#if RAYTRAC1_AVX2
    // Within the bounds maxX is below 2^18 + 1.
    if (wide) {
        r = rowParabolasWide(T, r0, r1, v, D, q2, bounded && q2 < 0.0,
                             static_cast<int32_t>(bounded ? maxX : 0), rowQ1, rowDisc, rowBounded);
    }
#endif
    for (; r < r1; ++r) {
        const int64_t yz = static_cast<int64_t>(T->by[r]) + T->bz;
        const double u = 2.0 - 2.0 * static_cast<double>(yz);
        const double q1 = 2.0 * u * v;
        const double q0 = u * u - D * rowAMin[r] + 4096.0 + 1048576.0;
        rowQ1[r] = q1;
        rowDisc[r] = q1 * q1 - 4.0 * q2 * q0;
        // b negative on the whole row, and |b| small enough that b^2 does not wrap.
        rowBounded[r] = bounded & (q2 < 0.0) & (yz + maxX < 0) & (2 * (maxX - yz) + 2 < 46340);
    }
    for (r = r0; r < r1; ++r) {
        if (!rowBounded[r]) {
            T->first[r] = 0;
            T->last[r] = G - 1;
        } else if (rowDisc[r] < 0.0) {
            T->first[r] = 1;
            T->last[r] = 0;
        } else {
            // The roots as columns; truncation moves each by less than one, so two more
            // columns on each side keep the one-column margin.
            const double root = std::sqrt(rowDisc[r]);
            const double lo = ((-rowQ1[r] + root) * halfOverQ2 - colDx[0]) * toColumn;
            const double hi = ((-rowQ1[r] - root) * halfOverQ2 - colDx[0]) * toColumn;
            T->first[r] =
                static_cast<int16_t>(std::max(static_cast<int>(std::max(lo, -8.0)) - 2, 0));
            T->last[r] =
                static_cast<int16_t>(std::min(static_cast<int>(std::min(hi, G + 8.0)) + 2, G - 1));
        }
    }
}

// The spheres' candidate columns of grid row r, sorted and merged where they overlap.
void mergeSpans(const SphereTerms* terms, int r) {
    RowSpans& out = rowSpans[r];
    out.count = 0;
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
        if (out.count > 0 && T.first[r] <= out.last[out.count - 1] + 1) {
            out.last[out.count - 1] = std::max(out.last[out.count - 1], T.last[r]);
        } else {
            out.first[out.count] = T.first[r];
            out.last[out.count] = T.last[r];
            ++out.count;
        }
    }
}

#if RAYTRAC1_AVX2
// productsOf eight at a time; returns the first index it left.
int productsWide(int32_t a, const int32_t* x, int n, int32_t* out);
#endif

// out[i] = fpMul(a, x[i]) for i < n, eight (with AVX2) or four at a time.
void productsOf(int32_t a, const int32_t* x, int n, int32_t* out) {
    int i = 0;
#if RAYTRAC1_AVX2
    if (wide) i = productsWide(a, x, n, out);
#endif
    for (; i + 4 <= n; i += 4) {
        const v4i p = vfpMul(splat(a), load4(x + i));
        std::memcpy(out + i, &p, sizeof p);
    }
    for (; i < n; ++i) out[i] = fpMul(a, x[i]);
}

// A band's copy of the frame's sphere terms; moveSpheres1 has placed the spheres. Each band
// makes its own, which costs less than reading one that another core wrote.
void prepareTerms(SphereTerms* terms) {
    for (int k = 0; k < 3; ++k) {
        const Object& o = sphere[k];
        SphereTerms& T = terms[k];
        const int32_t ncx = wrapNeg(o.position.x);
        const int32_t ncy = wrapNeg(o.position.y);
        productsOf(ncx, colDx, G, T.bx);
        productsOf(ncy, rowDy, GRID_ROWS, T.by);
        T.bz = fpMul(wrapNeg(o.position.z), gridDz);
        T.ncx = ncx;
        T.ncy = ncy;
        T.d = o.d;
        T.cx = o.abc.x;
        T.cy = o.abc.y;
        T.cz = o.abc.z;
        T.invRadius = o.invRadius;
    }
}

// The per-frame values every band reads; moveSpheres1 has set planeTicks.
void prepareFrame() {
    if (!gridReady) prepareGrid();
    wide = cpuHasAvx2 && !portableOnly && wideGrid;
    ticks = planeTicks;
    lightX = lightDir0.x;
    lightY = lightDir0.y;
    lightZ = lightDir0.z;
    objectB[OBJ_NONE] = 0;
    objectB[OBJ_NOTHING] = nothing.abc.y;
    objectB[OBJ_PLANE] = plane.abc.y;
    objectFamily[OBJ_NONE] = 0;
    objectFamily[OBJ_NOTHING] = nothing.colorFamily;
    objectFamily[OBJ_PLANE] = plane.colorFamily;
    for (int k = 0; k < 3; ++k) {
        objectB[OBJ_SPHERE0 + k] = sphere[k].abc.y;
        objectFamily[OBJ_SPHERE0 + k] = sphere[k].colorFamily;
    }
}

// A band's sphere terms, with the candidate columns of its grid rows r0..r1-1.
// Their merged spans only on every step-th row from r0 on, the rows the pass traces in full
// (r0 is a multiple of 4).
void prepareRows(SphereTerms* terms, int r0, int r1, int step) {
    prepareTerms(terms);
    for (int k = 0; k < 3; ++k) candidateColumns(sphere[k], &terms[k], r0, r1);
    for (int r = r0; r < r1; r += step) mergeSpans(terms, r);
}

inline uint8_t shadeN(int32_t nx, int32_t ny, int32_t nz, int32_t family) {
    const int32_t L = wrapAdd(wrapAdd(fpMul(lightX, nx), fpMul(lightY, ny)), fpMul(lightZ, nz));
    const int32_t i = std::clamp(L >> 6, 0, 63);
    return static_cast<uint8_t>(wrapAdd(wrapMul(family, 64), i));
}

// A floor pixel lit with the floor's own B, on pixel row `row`.
inline uint8_t shadeF(int32_t px, int32_t pz, int row) {
    const int32_t light = (wrapAdd(ticks, pz) ^ px) >> 12 & 1;
    return static_cast<uint8_t>(-light & rowLight[row]);
}

inline v4i shadeFloorV(v4i px, v4i pz, int32_t light) {
    const v4i lit = ((vadd(splat(ticks), pz) ^ px) >> 12) & 1;
    return -lit & light;
}

inline v4i shadeNormalV(v4i nx, v4i ny, v4i nz, v4i family) {
    const v4i L =
        vadd(vadd(vfpMul(splat(lightX), nx), vfpMul(splat(lightY), ny)), vfpMul(splat(lightZ), nz));
    v4i i = L >> 6;
    i &= ~(i < 0);
    i = select(i > 63, splat(63), i);
    return vadd(i, vshl(family, 6));
}

// Grid points to trace, each with where its result goes: a hit grid entry or a pixel offset.
// The rows and columns have room for an eight-lane load from any listed ray.
template <int CAPACITY>
struct RayList {
    int count = 0;
    int16_t row[CAPACITY + 8];
    int16_t col[CAPACITY + 8];
    int32_t target[CAPACITY];
};

template <int CAPACITY>
inline void addRay(RayList<CAPACITY>* list, int r, int c, int target) {
    list->row[list->count] = static_cast<int16_t>(r);
    list->col[list->count] = static_cast<int16_t>(c);
    list->target[list->count] = target;
    ++list->count;
}

// The picture is worked on in bands of whole 4 x 4 block rows, one band per thread, each
// band always on the same thread. Band b owns the hit grid rows 2 R0 .. 2 R1 - 1 of its block
// rows R0..R1-1 (the last band also row 100), its pixel rows and its quad rows: within a
// step only the owner writes them, so the bands need no locks. While deciding, the band
// above reads the block corners of hit row 2 R0 and the band below those of row 2 R1 - 2,
// so those are not written then, not even with the value they hold.
constexpr int BLOCK_ROWS = PIXEL_ROWS / 4;
constexpr int BLOCK_COLUMNS = PIXEL_COLUMNS / 4;
constexpr int MAX_BANDS = 16;

// Pixels to trace, gathered over a few pixel rows and traced together.
using PixelRays = RayList<4 * PIXEL_COLUMNS>;
// Samples a block row schedules on the grid rows 2 and 4 below its top, listed after those
// on its top row so that the list runs row by row.
using LaterSamples = RayList<2 * PIXEL_COLUMNS>;

struct alignas(64) Band {
    int R0 = 0, R1 = 0;  // block rows
    // The samples this band traces in this frame, in the order listed; kept until the next
    // frame, which puts those entries back first.
    RayList<HIT_COUNT> samples;
    int tracedSamples = 0;  // how many of them are traced already
    // With the AVX2 kernels, the entries among them whose points are not the starting ones
    // (see noteChange); only those need putting back.
    int changed[HIT_COUNT];
    int changedCount = 0;
    bool changesListed = false;  // whether the last frame listed them
    int blockTop = 0;            // the grid row of the block row being decided
    LaterSamples later[2];       // its samples 2 and 4 rows below blockTop
    // The pixels to trace: the mixed quads' top and bottom pixel rows (all pixels: one list).
    PixelRays topRays, bottomRays;
    int mixedBlocks[BLOCK_ROWS * BLOCK_COLUMNS];  // pixel offsets of the blocks
    int mixedCount = 0;
    Fixup fixups[2 * BLOCK_ROWS * BLOCK_COLUMNS];
    int fixupCount = 0;
    uint64_t rays = 0;     // the band's share of the frame's ray count
    SphereTerms terms[3];  // this frame's, with the candidate columns of the band's rows
};
Band bands[MAX_BANDS];
int bandCount = 1;

Crew crew;
int crewThreads = 1;  // the fast engine's threads, the calling one included

// job(b) for every band b, band b always on the same thread.
void forEachBand(void (*job)(int band)) {
    crew.run(
        bandCount, bandCount,
        [](void* context, int b) { (*static_cast<void (**)(int)>(context))(b); }, &job, true);
}

inline void addSampleRay(Band* band, int r, int c, int e) {
    addRay(&band->samples, r, c, e);
}

// The sphere test of traceRay for grid point (r, c): the code of the nearest sphere and its
// distance, or OBJ_NOTHING when no sphere is hit. A sphere outside its candidate columns has
// a negative discriminant, so skipping it changes nothing.
inline uint8_t nearestSphere(const SphereTerms* terms, int r, int c, int32_t* distance) {
    const PerPixelVars& v = perPixelPrecs.vars[r * G + c];
    int32_t best = NO_HIT;
    uint8_t bestObject = OBJ_NOTHING;
    for (int k = 0; k < 3; ++k) {
        const SphereTerms& T = terms[k];
        if (c < T.first[r] || c > T.last[r]) continue;
        const int32_t b = wrapShl(wrapAdd(wrapAdd(T.bx[c], T.by[r]), T.bz), 1);
        const int32_t disc = wrapSub(fpMul(b, b), fpMul(v.twoA, T.d));
        if (disc < 0) continue;
        const int32_t s = wrapShl(exactIsqrt(disc), 6);
        int32_t t = fpMul(wrapSub(wrapNeg(b), s), v.invTwoA);
        if (t <= 0) {
            t = fpMul(wrapSub(s, b), v.invTwoA);
            if (t <= 0) continue;
        }
        // The first sphere takes any hit; later ones only a strictly nearer one.
        if (k == 0 || t < best) {
            best = t;
            bestObject = static_cast<uint8_t>(OBJ_SPHERE0 + k);
        }
    }
    *distance = best;
    return best == NO_HIT ? OBJ_NOTHING : bestObject;
}

inline void sphereNormal(const SphereTerms* terms, int r, int c, uint8_t object, int32_t t,
                         int32_t* nx, int32_t* ny, int32_t* nz) {
    const SphereTerms& T = terms[object - OBJ_SPHERE0];
    *nx = wrapNeg(fpMul(wrapSub(fpMul(colDx[c], t), T.cx), T.invRadius));
    *ny = wrapNeg(fpMul(wrapSub(fpMul(rowDy[r], t), T.cy), T.invRadius));
    *nz = wrapNeg(fpMul(wrapSub(fpMul(gridDz, t), T.cz), T.invRadius));
}

// traceRay's hit for grid point (r, c) into hit grid entry e, from its sphere test.
inline void storeSample(const SphereTerms* terms, int r, int c, int e, uint8_t object, int32_t t) {
    if (object != OBJ_NOTHING) {
        samplePx[e] = fpMul(colDx[c], t);
        samplePz[e] = fpMul(gridDz, t);
        sphereNormal(terms, r, c, object, t, &sampleNx[e], &sampleNy[e], &sampleNz[e]);
        sampleObject[e] = object;
        return;
    }
    const int32_t tp = planeYt[r];
    samplePx[e] = tp > 0 ? fpMul(colDx[c], tp) : 0;
    samplePz[e] = tp > 0 ? rowFloorZ[r] : 0;
    sampleNx[e] = sampleNy[e] = sampleNz[e] = 0;
    sampleObject[e] = tp > 0 ? OBJ_PLANE : OBJ_NOTHING;
}

// shadeHit of grid point (r, c)'s hit, from its sphere test, without storing the hit.
inline uint8_t shadeRay(const SphereTerms* terms, int r, int c, uint8_t object, int32_t t) {
    if (object != OBJ_NOTHING) {
        int32_t nx, ny, nz;
        sphereNormal(terms, r, c, object, t, &nx, &ny, &nz);
        return shadeN(nx, ny, nz, objectFamily[object]);
    }
    const int32_t tp = planeYt[r];
    return tp > 0 ? shadeF(fpMul(colDx[c], tp), rowFloorZ[r], r) : 0;
}

#if RAYTRAC1_AVX2
// The kernels for processors with AVX2, compiled for it and run only where the processor
// reports it (see `wide`). The standard headers and every function that other code calls
// lie outside this section.
#include "raytrace/simd/avx2_begin.h"

using v8i = int32_t __attribute__((vector_size(32)));
using v8u = uint32_t __attribute__((vector_size(32)));
using v16s = int16_t __attribute__((vector_size(32)));
using v16b = uint8_t __attribute__((vector_size(16)));

inline v8i load8(const int32_t* p) {
    v8i v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline v8i splat8(int32_t x) {
    return v8i{x, x, x, x, x, x, x, x};
}
inline v8i add8(v8i a, v8i b) {
    return (v8i)((v8u)a + (v8u)b);
}
inline v8i avg8(v8i a, v8i b) {
    return add8(a, b) >> 1;
}
inline v8i shl8(v8i a, int n) {
    return (v8i)((v8u)a << n);
}
inline v8i fpMul8(v8i a, v8i b) {
    return (v8i)((v8u)a * (v8u)b) >> 12;
}
inline v8i select8(v8i mask, v8i a, v8i b) {
    return (a & mask) | (b & ~mask);
}
// storeInterleaved for eight values a row: sixteen bytes.
inline void storeInterleaved8(uint8_t* out, v8i even, v8i odd) {
    const v16b w = __builtin_convertvector((v16s)(even | shl8(odd, 16)), v16b);
    std::memcpy(out, &w, sizeof w);
}
// shadeF in eight lanes: bit 12 moved to the sign and spread over the lane.
inline v8i shadeFloor8(v8i px, v8i pz, int32_t light) {
    return (shl8(add8(splat8(ticks), pz) ^ px, 19) >> 31) & light;
}
// shadeN in eight lanes, each with its own family.
inline v8i shadeNormalLanes(v8i nx, v8i ny, v8i nz, v8i family) {
    const v8i L = add8(add8(fpMul8(splat8(lightX), nx), fpMul8(splat8(lightY), ny)),
                       fpMul8(splat8(lightZ), nz));
    v8i i = L >> 6;
    i &= ~(i < 0);
    i = i > 63 ? splat8(63) : i;
    return add8(i, shl8(family, 6));
}
inline v8i shadeNormal8(v8i nx, v8i ny, v8i nz, int32_t family) {
    return shadeNormalLanes(nx, ny, nz, splat8(family));
}

// shadeFloorQuads from quad q of the row whose first sample is h, eight quads a step while
// more than four are left and the step stays within the row; returns where it stopped.
int floorQuadsWide(int h, int q, int e, int32_t light0, int32_t light1, uint8_t* top,
                   uint8_t* bottom) {
    for (; e - q > 4 && q + 8 <= QUAD_COLUMNS; q += 8) {
        const int s = h + q;
        const v8i P = load8(samplePx + s), P1 = load8(samplePx + s + 1);
        const v8i Q = load8(samplePx + s + HC), Q1 = load8(samplePx + s + HC + 1);
        const v8i Z = load8(samplePz + s), Z1 = load8(samplePz + s + 1);
        const v8i W = load8(samplePz + s + HC), W1 = load8(samplePz + s + HC + 1);
        storeInterleaved8(top + 2 * q, shadeFloor8(P, Z, light0),
                          shadeFloor8(avg8(P, P1), avg8(Z, Z1), light0));
        storeInterleaved8(bottom + 2 * q, shadeFloor8(avg8(P, Q), avg8(Z, W), light1),
                          shadeFloor8(avg8(P, Q1), avg8(Z, W1), light1));
    }
    return q;
}

// RunEnds of the modes of a quad row, 32 quads a step (the row's padding is read too).
void findRunEnds(const uint8_t* mode, RunEnds* out) {
    static_assert(QUAD_STRIDE >= QUAD_COLUMNS + 1);
    out->bits[0] = out->bits[1] = out->bits[2] = 0;
    for (int q = 0; q < QUAD_COLUMNS; q += 32) {
        __m256i here, next;
        std::memcpy(&here, mode + q, sizeof here);
        std::memcpy(&next, mode + q + 1, sizeof next);
        const auto differ = ~static_cast<uint64_t>(static_cast<uint32_t>(
                                _mm256_movemask_epi8(_mm256_cmpeq_epi8(here, next)))) &
                            0xFFFFFFFFu;
        out->bits[q / 64] |= differ << (q % 64);
    }
    // The row's last quad ends its run; nothing past it counts.
    constexpr int last = QUAD_COLUMNS - 1;
    out->bits[last / 64] &= (uint64_t{2} << (last % 64)) - 1;
    out->bits[last / 64] |= uint64_t{1} << (last % 64);
}

// Quads a..e-1 of quad row j, uniform on the floor with their samples as the pass starts
// them, from the start shading's pattern; 32 pixels a step as long as it stays within the
// row, then one at a time.
void startFloorQuads(int j, int a, int e, uint8_t* top, uint8_t* bottom) {
    using v32b = uint8_t __attribute__((vector_size(32)));
    for (int k = 0; k < 2; ++k) {
        const int y = 2 * j + k;
        uint8_t* out = k == 0 ? top : bottom;
        const auto flip =
            static_cast<uint8_t>((wrapAdd(ticks, startShading->rowPz[y]) >> 12 & 1) * 0xFF);
        const auto light = static_cast<uint8_t>(rowLight[y]);
        const uint8_t* pattern = startShading->pattern + y * S;
        int x = 2 * a;
        for (; x < 2 * e && x + 32 <= S; x += 32) {
            v32b v;
            std::memcpy(&v, pattern + x, sizeof v);
            v = (v ^ flip) & light;
            std::memcpy(out + x, &v, sizeof v);
        }
        for (; x < 2 * e; ++x) out[x] = static_cast<uint8_t>((pattern[x] ^ flip) & light);
    }
}

// shadeSphereQuads' counterpart of floorQuadsWide.
int sphereQuadsWide(int h, int q, int e, int32_t family, uint8_t* top, uint8_t* bottom) {
    for (; e - q > 4 && q + 8 <= QUAD_COLUMNS; q += 8) {
        const int s = h + q;
        const v8i X = load8(sampleNx + s), X1 = load8(sampleNx + s + 1);
        const v8i Y = load8(sampleNy + s), Y1 = load8(sampleNy + s + 1);
        const v8i Z = load8(sampleNz + s), Z1 = load8(sampleNz + s + 1);
        const v8i XB = load8(sampleNx + s + HC), XB1 = load8(sampleNx + s + HC + 1);
        const v8i YB = load8(sampleNy + s + HC), YB1 = load8(sampleNy + s + HC + 1);
        const v8i ZB = load8(sampleNz + s + HC), ZB1 = load8(sampleNz + s + HC + 1);
        storeInterleaved8(top + 2 * q, shadeNormal8(X, Y, Z, family),
                          shadeNormal8(avg8(X, X1), avg8(Y, Y1), avg8(Z, Z1), family));
        storeInterleaved8(bottom + 2 * q,
                          shadeNormal8(avg8(X, XB), avg8(Y, YB), avg8(Z, ZB), family),
                          shadeNormal8(avg8(X, XB1), avg8(Y, YB1), avg8(Z, ZB1), family));
    }
    return q;
}

inline v8i sub8(v8i a, v8i b) {
    return (v8i)((v8u)a - (v8u)b);
}
inline v8i neg8(v8i a) {
    return (v8i)(v8u{} - (v8u)a);
}
inline v8i mul8(v8i a, v8i b) {
    return (v8i)((v8u)a * (v8u)b);
}
int productsWide(int32_t a, const int32_t* x, int n, int32_t* out) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        v8i v;
        std::memcpy(&v, x + i, sizeof v);
        const v8i p = fpMul8(splat8(a), v);
        std::memcpy(out + i, &p, sizeof p);
    }
    return i;
}

int rowParabolasWide(const SphereTerms* T, int r0, int r1, double v, double D, double q2,
                     bool bounded, int32_t maxX, double* rowQ1, double* rowDisc, bool* rowBounded) {
    // The same operations in the same order as the scalar loop, so the same doubles.
    const __m256d two = _mm256_set1_pd(2.0), vLanes = _mm256_set1_pd(v);
    const __m256d d = _mm256_set1_pd(D), fourQ2 = _mm256_set1_pd(4.0 * q2);
    const __m256d c0 = _mm256_set1_pd(4096.0), c1 = _mm256_set1_pd(1048576.0);
    int r = r0;
    for (; r + 4 <= r1; r += 4) {
        __m128i by;
        std::memcpy(&by, T->by + r, sizeof by);
        const __m128i yz = _mm_add_epi32(by, _mm_set1_epi32(T->bz));
        // by and bz are fpMul results, so their sum does not wrap in 32 bits.
        const __m256d u = _mm256_sub_pd(two, _mm256_mul_pd(two, _mm256_cvtepi32_pd(yz)));
        const __m256d q1 = _mm256_mul_pd(_mm256_mul_pd(two, u), vLanes);
        const __m256d q0 = _mm256_add_pd(
            _mm256_add_pd(
                _mm256_sub_pd(_mm256_mul_pd(u, u), _mm256_mul_pd(d, _mm256_loadu_pd(rowAMin + r))),
                c0),
            c1);
        // by and bz are within 2^19 and maxX within 2^18 + 1: nothing below wraps.
        const __m128i mx = _mm_set1_epi32(maxX);
        const __m128i ok = _mm_and_si128(
            _mm_cmplt_epi32(_mm_add_epi32(yz, mx), _mm_setzero_si128()),
            _mm_cmplt_epi32(
                _mm_add_epi32(_mm_slli_epi32(_mm_sub_epi32(mx, yz), 1), _mm_set1_epi32(2)),
                _mm_set1_epi32(46340)));
        const int okBits = bounded ? _mm_movemask_ps(_mm_castsi128_ps(ok)) : 0;
        for (int k = 0; k < 4; ++k) rowBounded[r + k] = (okBits >> k & 1) != 0;
        _mm256_storeu_pd(rowQ1 + r, q1);
        _mm256_storeu_pd(rowDisc + r,
                         _mm256_sub_pd(_mm256_mul_pd(q1, q1), _mm256_mul_pd(fourQ2, q0)));
    }
    return r;
}

// exactIsqrt in eight lanes, from the single-precision root, which takes half the time of two
// double ones. The value and its root are each rounded once to 24 bits, so the truncated root
// r is within 0.005 of the true one (at most 46341) and thus within one of the floored root; r
// is at most 46340 (the root of 2^31 rounds below 46341), so r^2 does not wrap, and one step
// each way corrects it: down where r^2 > v, up where v - r^2 > 2r, that is (r + 1)^2 <= v.
// Checked against exactIsqrt for every value from 0 to 2^31 - 1.
inline v8i isqrt8(v8i v) {
    const v8i w = v & ~(v < 0);
    const v8i r = (v8i)_mm256_cvttps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps((__m256i)w)));
    const v8i square = mul8(r, r);
    const v8i down = square > w;                  // -1 where r is one too big
    const v8i up = sub8(w, square) > add8(r, r);  // -1 where r is one too small
    return sub8(add8(r, down), up);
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
    return add8(q, mul8(q, twoA) > 16777216);  // -1 where q is one too big
}

// isqrt8 and invTwoA8 of v[0..7] into out[0..7], for tests.
void isqrtLanes(const int32_t* v, int32_t* out) {
    const v8i r = isqrt8(load8(v));
    std::memcpy(out, &r, sizeof r);
}
void invTwoALanes(const int32_t* v, int32_t* out) {
    const v8i r = invTwoA8(load8(v));
    std::memcpy(out, &r, sizeof r);
}

// traceRay for up to eight grid points of one grid row: the object code, and the fields
// traceSample stores (zero where it stores zero).
struct RowHits8 {
    v8i object, px, pz, nx, ny, nz;
};

// The rays at columns cols[0..n-1] of grid row r, 3 <= n <= 8. On the regular grid (see
// wideGrid) a ray's direction, twoA and invTwoA follow from its column, so nothing is
// looked up per lane; the lanes past n repeat column cols[0]. A sphere is tested only when
// a lane lies in its candidate columns, and then on every lane: outside them its
// discriminant is negative. Its root is taken only when some lane's discriminant is not. A hit's t
// is an fpMul result, below 2^19 and so below NO_HIT, so the rule "the first sphere takes any hit,
// later ones only a strictly nearer one" is "a sphere takes a hit nearer than the best so far" for
// every sphere.
RowHits8 traceRow8(const SphereTerms* terms, int r, const int16_t* cols, int n) {
    __m128i packed;
    std::memcpy(&packed, cols, sizeof packed);
    const v8i lane{0, 1, 2, 3, 4, 5, 6, 7};
    const v8i c = select8(lane < n, (v8i)_mm256_cvtepi16_epi32(packed), splat8(cols[0]));
    const int lo = laneMin8(c);
    const int hi = laneMax8(c);

    const int32_t dy = rowDy[r];
    const v8i dx = add8(splat8(colDx[0]), mul8(c, splat8(colDx[1] - colDx[0])));
    const v8i twoA = shl8(add8(add8(splat8(fpMul(dy, dy)), fpMul8(dx, dx)), splat8(FP_ONE)), 1);
    v8i inv{};  // once a lane's discriminant is not negative
    bool inverted = false;
    v8i best = splat8(NO_HIT);
    v8i object = splat8(OBJ_NOTHING);
    v8i cx{}, cy{}, cz{}, invRadius{};
    for (int k = 0; k < 3; ++k) {
        const SphereTerms& T = terms[k];
        if (hi < T.first[r] || lo > T.last[r]) continue;
        const v8i b = shl8(add8(add8(fpMul8(splat8(T.ncx), dx), splat8(T.by[r])), splat8(T.bz)), 1);
        const v8i disc = sub8(fpMul8(b, b), fpMul8(twoA, splat8(T.d)));
        if (_mm256_movemask_ps((__m256) ~(disc < 0)) == 0) continue;  // no lane meets it
        if (!inverted) {
            inv = invTwoA8(twoA);
            inverted = true;
        }
        const v8i s = shl8(isqrt8(disc), 6);
        const v8i near = fpMul8(sub8(neg8(b), s), inv);
        const v8i t = select8(near > 0, near, fpMul8(sub8(s, b), inv));
        const v8i take = (disc >= 0) & (t > 0) & (t < best);
        best = select8(take, t, best);
        object = select8(take, splat8(OBJ_SPHERE0 + k), object);
        cx = select8(take, splat8(T.cx), cx);
        cy = select8(take, splat8(T.cy), cy);
        cz = select8(take, splat8(T.cz), cz);
        invRadius = select8(take, splat8(T.invRadius), invRadius);
    }
    const v8i onSphere = object != OBJ_NOTHING;
    const v8i spx = fpMul8(dx, best);
    const v8i spz = fpMul8(splat8(gridDz), best);
    RowHits8 h;
    h.nx = neg8(fpMul8(sub8(spx, cx), invRadius)) & onSphere;
    h.ny = neg8(fpMul8(sub8(fpMul8(splat8(dy), best), cy), invRadius)) & onSphere;
    h.nz = neg8(fpMul8(sub8(spz, cz), invRadius)) & onSphere;
    const int32_t tp = planeYt[r];
    if (tp > 0) {
        h.object = select8(onSphere, object, splat8(OBJ_PLANE));
        h.px = select8(onSphere, spx, fpMul8(dx, splat8(tp)));
        h.pz = select8(onSphere, spz, splat8(rowFloorZ[r]));
    } else {
        h.object = object;
        h.px = spx & onSphere;
        h.pz = spz & onSphere;
    }
    return h;
}

// Entry e, just traced, in rowChanges if its point is not the starting
// one, whatever its object: a uniform 4 x 4 floor block shades its shared samples as floor
// even where they lie on another object.
// It is listed too, for the next frame to put back.
inline void noteChange(Band* band, int e) {
    if (samplePx[e] == startPx[e] && samplePz[e] == startPz[e]) return;
    band->changed[band->changedCount++] = e;
    const int j = e / HC;
    const auto i = static_cast<int16_t>(e - j * HC);
    rowChanges[j].first = std::min(rowChanges[j].first, i);
    rowChanges[j].last = std::max(rowChanges[j].last, i);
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

// traceIntoSamples' loop from ray `from` on: up to eight rays of a grid row at a time, and
// one at a time those in runs of fewer than three on a row.
void traceSamplesWide(Band* band) {
    const SphereTerms* terms = band->terms;
    const RayList<HIT_COUNT>& list = band->samples;
    const int from = band->tracedSamples;
    for (int i = from; i < list.count;) {
        const int n = rowRun(list, i);
        if (n < 3) {
            for (int k = i; k < i + n; ++k) {
                const int r = list.row[k], c = list.col[k];
                int32_t t;
                const uint8_t object = nearestSphere(terms, r, c, &t);
                storeSample(terms, r, c, list.target[k], object, t);
                noteChange(band, list.target[k]);
            }
        } else {
            const RowHits8 h = traceRow8(terms, list.row[i], list.col + i, n);
            for (int l = 0; l < n; ++l) {
                const int e = list.target[i + l];
                samplePx[e] = h.px[l];
                samplePz[e] = h.pz[l];
                sampleNx[e] = h.nx[l];
                sampleNy[e] = h.ny[l];
                sampleNz[e] = h.nz[l];
                sampleObject[e] = static_cast<uint8_t>(h.object[l]);
                noteChange(band, e);
            }
        }
        i += n;
    }
}

// traceIntoPixels' loop, shadeHit of every listed ray into its pixel; as above.
void tracePixelsWide(const SphereTerms* terms, const PixelRays& list, uint8_t* pixels) {
    const v8i family0 = splat8(objectFamily[OBJ_SPHERE0]);
    const v8i family1 = splat8(objectFamily[OBJ_SPHERE0 + 1]);
    const v8i family2 = splat8(objectFamily[OBJ_SPHERE0 + 2]);
    for (int i = 0; i < list.count;) {
        const int n = rowRun(list, i);
        const int r = list.row[i];
        if (n < 3) {
            for (int k = i; k < i + n; ++k) {
                const int c = list.col[k];
                int32_t t;
                const uint8_t object = nearestSphere(terms, r, c, &t);
                pixels[list.target[k]] = shadeRay(terms, r, c, object, t);
            }
        } else {
            const RowHits8 h = traceRow8(terms, r, list.col + i, n);
            const v8i family = select8(h.object == OBJ_SPHERE0, family0,
                                       select8(h.object == OBJ_SPHERE0 + 1, family1, family2));
            const v8i lit = ((add8(splat8(ticks), h.pz) ^ h.px) >> 12) & 1;
            const v8i shade =
                select8(h.object >= OBJ_SPHERE0, shadeNormalLanes(h.nx, h.ny, h.nz, family),
                        -lit & (h.object == OBJ_PLANE) & rowLight[r]);
            for (int l = 0; l < n; ++l) pixels[list.target[i + l]] = static_cast<uint8_t>(shade[l]);
        }
        i += n;
    }
}

#include "raytrace/simd/avx2_end.h"
#endif  // RAYTRAC1_AVX2

// The band's listed samples not yet traced, into their hit grid entries.
void traceIntoSamples(Band* band) {
    RayList<HIT_COUNT>& list = band->samples;
#if RAYTRAC1_AVX2
    if (wide) {
        traceSamplesWide(band);
        band->tracedSamples = list.count;
        return;
    }
#endif
    for (int i = band->tracedSamples; i < list.count; ++i) {
        const int r = list.row[i], c = list.col[i];
        int32_t t;
        const uint8_t object = nearestSphere(band->terms, r, c, &t);
        storeSample(band->terms, r, c, list.target[i], object, t);
    }
    band->tracedSamples = list.count;
}

// Every ray of the list traced and shaded as shadeHit does, into its pixel; the list is
// emptied.
void traceIntoPixels(const SphereTerms* terms, PixelRays* list, uint8_t* pixels) {
#if RAYTRAC1_AVX2
    if (wide) {
        tracePixelsWide(terms, *list, pixels);
        list->count = 0;
        return;
    }
#endif
    for (int i = 0; i < list->count; ++i) {
        const int r = list->row[i], c = list->col[i];
        int32_t t;
        const uint8_t object = nearestSphere(terms, r, c, &t);
        pixels[list->target[i]] = shadeRay(terms, r, c, object, t);
    }
    list->count = 0;
}

// shadeHit of hit grid entry i on pixel row `row`. Both shadings are computed and one is
// picked without a branch: on the edge of an object, where this runs, either is as likely.
inline uint8_t shadeSample(int i, int row) {
    const uint8_t object = sampleObject[i];
    const uint8_t sphereShade = shadeN(sampleNx[i], sampleNy[i], sampleNz[i], objectFamily[object]);
    const uint8_t floorShade = shadeF(samplePx[i], samplePz[i], row);
    const auto onSphere = static_cast<uint8_t>(-static_cast<int>(object >= OBJ_SPHERE0));
    const auto onFloor = static_cast<uint8_t>(-static_cast<int>(object == OBJ_PLANE));
    return static_cast<uint8_t>((sphereShade & onSphere) | (floorShade & onFloor));
}

// Without branches: which way it goes is hard to predict at an object's edge.
inline bool agree(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return ((a ^ b) | (c ^ d) | (a ^ c)) == 0;
}

// Entry `to` filled from entries a and b for the block's object. A fill writes what its
// object's shading reads, the point of a floor sample and the normal of a sphere sample:
// only a block or quad of the same object reads a filled sample (any other block sharing it
// also shares the two corners it was filled from), so the other fields are never read.
//
// A floor fill's point is already in place: the corners of a uniform floor block are floor
// samples, which do not depend on the frame, and the 4 x 4 pass starts from their averages
// (floorFilledPx); an entry a block fills has not been traced in this frame.
inline void fillSample(int to, int a, int b, uint8_t object) {
    if (object >= OBJ_SPHERE0) {
        sampleNx[to] = avg(sampleNx[a], sampleNx[b]);
        sampleNy[to] = avg(sampleNy[a], sampleNy[b]);
        sampleNz[to] = avg(sampleNz[a], sampleNz[b]);
    }
    sampleObject[to] = object;
}

// Schedules hit grid entry e, grid point (r, c), for tracing unless it holds a sample.
inline void schedule(Band* band, int r, int c, int e) {
    if (sampleObject[e] != OBJ_NONE) return;
    sampleObject[e] = OBJ_PENDING;
    if (r == band->blockTop) {
        addSampleRay(band, r, c, e);
    } else {
        addRay(&band->later[(r - band->blockTop) / 2 - 1], r, c, e);
    }
    ++band->rays;
}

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

// The sample in the middle of the bottom edge of the 4 x 4 block at pixel (c, r), its H12,
// as that block leaves it: nothing else touches it before the block below, and what the
// block does to it depends only on its corners. So the band of the block below can set it
// up before the block above has been decided.
inline void bottomEdgeSample(Band* band, int r, int c) {
    const int i = (r / 2) * HC + c / 2;
    const int H20 = i + 2, H02 = i + 2 * HC, H12 = i + 2 * HC + 1, H22 = i + 2 * HC + 2;
    const uint8_t O = sampleObject[i];
    if (!agree(O, sampleObject[H20], sampleObject[H02], sampleObject[H22])) {
        schedule(band, r + 4, c + 2, H12);
    } else if (O != OBJ_NOTHING) {
        fillSample(H12, H22, H02, O);
    }
}

// The 4 x 4 block at pixel (c, r), as handleRender4x4 decides it: a uniform block fills its
// inner samples and gives its quads its object, a mixed one schedules the inner samples no
// neighbour supplied (its quads get their modes once those are traced). Its H12 is
// bottomEdgeSample's.
void decideBlock4x4(Band* band, int r, int c) {
    const int i = (r / 2) * HC + c / 2;
    const int H10 = i + 1, H20 = i + 2, H01 = i + HC, H11 = i + HC + 1, H21 = i + HC + 2;
    const int H02 = i + 2 * HC, H12 = i + 2 * HC + 1, H22 = i + 2 * HC + 2;
    const uint8_t O = sampleObject[i];

    if (agree(O, sampleObject[H20], sampleObject[H02], sampleObject[H22])) {
        uint8_t* mode = quadMode + (r / 2) * QUAD_STRIDE + c / 2;
        mode[0] = mode[1] = mode[QUAD_STRIDE] = mode[QUAD_STRIDE + 1] = O;
        if (O == OBJ_NOTHING) return;
        const uint8_t h10 = sampleObject[H10];
        const uint8_t h01 = sampleObject[H01];
        if (O >= OBJ_SPHERE0) {
            if (h10 == OBJ_NONE) fillSample(H10, H20, i, O);
            if (h01 == OBJ_NONE) fillSample(H01, H02, i, O);
            fillSample(H11, H22, i, O);
            fillSample(H21, H22, H20, O);
        }
        // The floor's fills are already in place (see fillSample): only their objects, set
        // without branches, which here would go either way.
        sampleObject[H10] = h10 == OBJ_NONE ? O : h10;
        sampleObject[H01] = h01 == OBJ_NONE ? O : h01;
        sampleObject[H11] = sampleObject[H21] = O;
        // Pixels (2, 0) and (0, 2) take a supplied shared sample's own object, which the
        // block above or to the left may have traced onto another one. (A sample a uniform
        // neighbour filled shares two of this block's corners, so it is on O.)
        if (h10 != OBJ_NONE && h10 != O) {
            band->fixups[band->fixupCount++] = {r * S + c + 2, H10, r, O};
        }
        if (h01 != OBJ_NONE && h01 != O) {
            band->fixups[band->fixupCount++] = {(r + 2) * S + c, H01, r + 2, O};
        }
        return;
    }

    (void)H12;
    schedule(band, r, c + 2, H10);
    schedule(band, r + 2, c, H01);
    schedule(band, r + 2, c + 4, H21);
    schedule(band, r + 2, c + 2, H11);
    band->mixedBlocks[band->mixedCount++] = r * S + c;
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
    uint64_t eight;
    std::memcpy(&eight, e, sizeof eight);
    constexpr uint64_t EVEN_BYTES = 0x00FF00FF00FF00FFu;
    return (eight & EVEN_BYTES) == object * 0x0001000100010001u && e[8] == object;
}

// Four uniform floor blocks in a row, from pixel (c, r), when no shared sample of theirs is on
// another object: what decideBlock4x4 does for each of them, which comes down to object codes
// (the fills are in place, see fillSample). False, doing nothing, when they are not such.
bool floorBlocks4(int r, int c, bool ownsBottom) {
    constexpr uint64_t PLANE8 = OBJ_PLANE * 0x0101010101010101u;
    constexpr uint64_t EVEN_BYTES = 0x00FF00FF00FF00FFu;
    uint8_t* top = sampleObject + (r / 2) * HC + c / 2;
    uint8_t* mid = top + HC;
    uint8_t* bottom = mid + HC;
    uint64_t above;
    std::memcpy(&above, top, sizeof above);
    // Corners on the floor; shared samples from above and the left empty or on the floor.
    const bool floorCorners = (above & EVEN_BYTES) == (PLANE8 & EVEN_BYTES) &&
                              top[8] == OBJ_PLANE && cornersAre(bottom, OBJ_PLANE);
    const bool sharedOnFloor =
        (above & ~EVEN_BYTES & ~PLANE8) == 0 && (mid[0] == OBJ_NONE || mid[0] == OBJ_PLANE);
    if (!floorCorners || !sharedOnFloor) return false;
    // The shared samples above (not the corners, which the band above reads), the middle row
    // and, unless the band below sets them (see bottomEdges), the bottom edge.
    top[1] = top[3] = top[5] = top[7] = OBJ_PLANE;
    std::memcpy(mid, &PLANE8, sizeof PLANE8);
    mid[8] = OBJ_PLANE;
    if (ownsBottom) bottom[1] = bottom[3] = bottom[5] = bottom[7] = OBJ_PLANE;
    uint8_t* mode = quadMode + (r / 2) * QUAD_STRIDE + c / 2;
    std::memcpy(mode, &PLANE8, sizeof PLANE8);
    std::memcpy(mode + QUAD_STRIDE, &PLANE8, sizeof PLANE8);
    return true;
}

// Bytes p[0..n-1] set to v, 32 at a time with the last 32 overlapping the ones before, or
// eight at a time for fewer (for the short runs here, where memset costs more). Each store
// is placed at min(i, n - 32) so that the compiler does not turn the loop back into memset.
inline void fillBytes(uint8_t* p, int n, uint8_t v) {
    using v32b = uint8_t __attribute__((vector_size(32)));
    if (n >= 32) {
        const v32b w = v32b{} + v;
        for (int i = 0; i < n; i += 32) std::memcpy(p + std::min(i, n - 32), &w, sizeof w);
    } else if (n >= 8) {
        const uint64_t eight = v * 0x0101010101010101u;
        for (int i = 0; i < n; i += 8) std::memcpy(p + std::min(i, n - 8), &eight, sizeof eight);
    } else {
        for (int i = 0; i < n; ++i) p[i] = v;
    }
}

// Blocks b..e-1 of the block row at pixel row r, uniform on the floor, whose shared samples
// above and to the left are empty or on the floor, and which set their bottom edges: what
// decideBlock4x4 and bottomEdgeSample do for each, which comes down to object codes (see
// floorBlocks4). An edge is set whole, its corners (on the floor) included, unless another
// band reads its corners meanwhile (`shared`, see Band).
void floorRun(int r, int b, int e, bool sharedTop, bool sharedBottom) {
    uint8_t* top = sampleObject + (r / 2) * HC;
    uint8_t* mid = top + HC;
    uint8_t* bottom = mid + HC;
    auto edge = [b, e](uint8_t* row, bool shared) {
        if (shared) {
            for (int k = b; k < e; ++k) row[2 * k + 1] = OBJ_PLANE;
        } else {
            fillBytes(row + 2 * b + 1, 2 * (e - b) - 1, OBJ_PLANE);
        }
    };
    edge(top, sharedTop);
    edge(bottom, sharedBottom);
    fillBytes(mid + 2 * b, 2 * (e - b) + 1, OBJ_PLANE);
    uint8_t* mode = quadMode + (r / 2) * QUAD_STRIDE;
    fillBytes(mode + 2 * b, 2 * (e - b), OBJ_PLANE);
    fillBytes(mode + QUAD_STRIDE + 2 * b, 2 * (e - b), OBJ_PLANE);
}

// The inner samples of the middle row of the blocks b..e-1 of the block row whose top row
// starts at hit grid entry `row`, uniform on sphere O: entry p of the middle row, for p from
// 2b + 1 to 2e, is the average of bottom p + 1 and top p - 1 where p is odd (the block's
// centre, H11), and of bottom p and top p where p is even (its right edge, H21); as
// fillSample, four entries at a time. The corners they read are never filled.
void fillMiddles(int row, int b, int e, uint8_t object) {
    const int top = row, mid = row + HC, bottom = row + 2 * HC;
    const int end = 2 * e + 1;
    int p = 2 * b + 1;
    const v4i odd{-1, 0, -1, 0};  // lanes at odd p
    auto fill = [&](int32_t* n) {
        const v4i a = select(odd, load4(n + bottom + p + 1), load4(n + bottom + p));
        const v4i c = select(odd, load4(n + top + p - 1), load4(n + top + p));
        const v4i m = vavg(a, c);
        std::memcpy(n + mid + p, &m, sizeof m);
    };
    for (; p + 4 <= end; p += 4) {
        fill(sampleNx);
        fill(sampleNy);
        fill(sampleNz);
    }
    for (; p < end; ++p) {
        const int o = p % 2;
        fillSample(mid + p, bottom + p + o, top + p - o, object);
    }
    fillBytes(sampleObject + mid + 2 * b + 1, 2 * (e - b), object);
}

// Blocks b..e-1 of the block row at pixel row r, uniform on one sphere, which set their
// bottom edges: decideBlock4x4 and bottomEdgeSample for each in turn. A block after the
// first finds its shared sample to the left filled by the one before, on its sphere.
void sphereRun(Band* band, int r, int b, int e) {
    const int row = (r / 2) * HC;
    const uint8_t O = sampleObject[row + 2 * b];
    uint8_t* mode = quadMode + (r / 2) * QUAD_STRIDE;
    fillBytes(mode + 2 * b, 2 * (e - b), O);
    fillBytes(mode + QUAD_STRIDE + 2 * b, 2 * (e - b), O);
    // A shared sample filled or, supplied on another object, noted for its pixel.
    auto shared = [band, O](int h, int from, int corner, int pixel, int pixelRow) {
        const uint8_t own = sampleObject[h];
        if (own == OBJ_NONE) {
            fillSample(h, from, corner, O);
        } else if (own != O) {
            band->fixups[band->fixupCount++] = {pixel, h, pixelRow, O};
        }
    };
    for (int k = b; k < e; ++k) {
        const int c = 4 * k;
        const int i = row + 2 * k;
        const int H20 = i + 2, H02 = i + 2 * HC, H22 = i + 2 * HC + 2;
        shared(i + 1, H20, i, r * S + c + 2, r);
        if (k == b) shared(i + HC, H02, i, (r + 2) * S + c, r + 2);
        fillSample(i + 2 * HC + 1, H22, H02, O);
    }
    fillMiddles(row, b, e, O);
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

#if RAYTRAC1_AVX2
#include "raytrace/simd/avx2_begin.h"

using v16u = uint16_t __attribute__((vector_size(32)));

inline v16u load16(const uint8_t* p) {
    v16u v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The blocks of the block row at pixel row r whose four corners see nothing (`sky`), those
// whose four corners are on the floor with their shared sample above empty or on the floor
// (`floor`) and those whose four corners are on one sphere (`round`), as bits (block b is bit b of
// the two words), sixteen blocks at a time: each 16-bit lane holds a corner (low byte) and the
// sample right of it (high byte). Reads the whole top and bottom rows and the first entry after
// each, so only where no other band writes them.
void classifyBlocks(int r, uint64_t* sky, uint64_t* floor, uint64_t* round) {
    const uint8_t* top = sampleObject + (r / 2) * HC;
    const uint8_t* bottom = top + 2 * HC;
    sky[0] = sky[1] = floor[0] = floor[1] = round[0] = round[1] = 0;
    const v16u low = v16u{} + 0xFF;
    for (int b = 0; b < BLOCK_COLUMNS; b += 16) {
        const v16u t0 = load16(top + 2 * b), t2 = load16(top + 2 * b + 2);
        const v16u u0 = load16(bottom + 2 * b), u2 = load16(bottom + 2 * b + 2);
        const v16u a = t0 & low, c = t2 & low, d = u0 & low, e = u2 & low;
        const v16u shared = t0 >> 8;
        const auto isSky =
            (a == OBJ_NOTHING) & (c == OBJ_NOTHING) & (d == OBJ_NOTHING) & (e == OBJ_NOTHING);
        const auto isFloor = (a == OBJ_PLANE) & (c == OBJ_PLANE) & (d == OBJ_PLANE) &
                             (e == OBJ_PLANE) & ((shared == OBJ_NONE) | (shared == OBJ_PLANE));
        // Bytes: sky of blocks 0-7, floor 0-7, sky 8-15, floor 8-15.
        const auto m = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_packs_epi16((__m256i)isSky, (__m256i)isFloor)));
        const uint64_t skyBits = (m & 0xFF) | (m >> 8 & 0xFF00);
        const uint64_t floorBits = (m >> 8 & 0xFF) | (m >> 16 & 0xFF00);
        sky[b / 64] |= skyBits << (b % 64);
        floor[b / 64] |= floorBits << (b % 64);
        const auto isRound = (a == c) & (a == d) & (a == e) & ((v16s)a >= OBJ_SPHERE0);
        const auto n = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_packs_epi16((__m256i)isRound, (__m256i)isRound)));
        round[b / 64] |= static_cast<uint64_t>((n & 0xFF) | (n >> 8 & 0xFF00)) << (b % 64);
    }
}

// decideBlocks4x4's loop over a block row that sets its bottom edge: runs of blocks that see
// only the sky change nothing, runs of floor blocks whose first one's shared sample to the
// left is empty or on the floor are floorRun (each sets the next one's), the others are
// decided one by one.
void decideRowWide(Band* band, int r) {
    // The band above reads the corners of the band's first row; the band below, those of
    // the grid row two above the band's end (see bottomEdges).
    const bool sharedTop = r == 4 * band->R0 && band->R0 > 0;
    const bool sharedBottom = r + 4 == 4 * band->R1 - 4 && band->R1 < BLOCK_ROWS;
    uint64_t sky[2], floor[2], round[2];
    classifyBlocks(r, sky, floor, round);
    const uint8_t* mid = sampleObject + (r / 2 + 1) * HC;
    for (int b = 0; b < BLOCK_COLUMNS;) {
        if (bitAt(sky, b)) {
            b += onesFrom(sky, b);
        } else if (bitAt(round, b)) {
            // Neighbours share two corners, so a run is on one sphere.
            const int e = std::min(b + onesFrom(round, b), BLOCK_COLUMNS);
            sphereRun(band, r, b, e);
            b = e;
        } else if (bitAt(floor, b) && (mid[2 * b] == OBJ_NONE || mid[2 * b] == OBJ_PLANE)) {
            const int e = std::min(b + onesFrom(floor, b), BLOCK_COLUMNS);
            floorRun(r, b, e, sharedTop, sharedBottom);
            b = e;
        } else {
            decideBlock4x4(band, r, 4 * b);
            bottomEdgeSample(band, r, 4 * b);
            ++b;
        }
    }
}

#include "raytrace/simd/avx2_end.h"
#endif  // RAYTRAC1_AVX2

// The modes of a mixed block's quads, from its traced samples.
void mixedBlockModes(int pixel) {
    const int r = pixel / S, c = pixel % S;
    const uint8_t* top = sampleObject + (r / 2) * HC + c / 2;
    uint8_t* mode = quadMode + (r / 2) * QUAD_STRIDE + c / 2;
    // The block's nine samples, read once.
    const uint8_t s[3][3] = {{top[0], top[1], top[2]},
                             {top[HC], top[HC + 1], top[HC + 2]},
                             {top[2 * HC], top[2 * HC + 1], top[2 * HC + 2]}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            const uint8_t a = s[y][x];
            const bool same = agree(a, s[y][x + 1], s[y + 1][x], s[y + 1][x + 1]);
            mode[y * QUAD_STRIDE + x] = same ? a : QUAD_MIXED;
        }
    }
}

// shadeFloorQuads from the samples.
void interpolateFloorQuads(int j, int a, int e, uint8_t* top, uint8_t* bottom) {
    const int h = j * HC;
    const int32_t light0 = rowLight[2 * j];
    const int32_t light1 = rowLight[2 * j + 1];
    int q = a;
#if RAYTRAC1_AVX2
    if (wide) q = floorQuadsWide(h, q, e, light0, light1, top, bottom);
#endif
    for (; q < e && q + 4 <= QUAD_COLUMNS; q += 4) {
        const int s = h + q;
        const v4i P = load4(samplePx + s), P1 = load4(samplePx + s + 1);
        const v4i Q = load4(samplePx + s + HC), Q1 = load4(samplePx + s + HC + 1);
        const v4i Z = load4(samplePz + s), Z1 = load4(samplePz + s + 1);
        const v4i W = load4(samplePz + s + HC), W1 = load4(samplePz + s + HC + 1);
        storeInterleaved(top + 2 * q, shadeFloorV(P, Z, light0),
                         shadeFloorV(vavg(P, P1), vavg(Z, Z1), light0));
        storeInterleaved(bottom + 2 * q, shadeFloorV(vavg(P, Q), vavg(Z, W), light1),
                         shadeFloorV(vavg(P, Q1), vavg(Z, W1), light1));
    }
    for (; q < e; ++q) {
        const int s = h + q;
        const int32_t px = samplePx[s], pz = samplePz[s];
        top[2 * q] = shadeF(px, pz, 2 * j);
        top[2 * q + 1] = shadeF(avg(px, samplePx[s + 1]), avg(pz, samplePz[s + 1]), 2 * j);
        bottom[2 * q] = shadeF(avg(px, samplePx[s + HC]), avg(pz, samplePz[s + HC]), 2 * j + 1);
        bottom[2 * q + 1] =
            shadeF(avg(px, samplePx[s + HC + 1]), avg(pz, samplePz[s + HC + 1]), 2 * j + 1);
    }
}

// Quads a..e-1 of quad row j, uniform on the floor, into the pixel rows `top` and `bottom`:
// eight (with AVX2) or four at a time, then one at a time. A step of several quads may
// run past e, whose quads the runs after it overwrite, but never past the row.
void shadeFloorQuads(int j, int a, int e, uint8_t* top, uint8_t* bottom) {
#if RAYTRAC1_AVX2
    if (startShading != nullptr) {
        // The quads that read a changed sample of hit row j or j + 1 (see rowChanges) are
        // interpolated; the others, before and after them, come from the pattern.
        const int lo = std::max<int>(std::min(rowChanges[j].first, rowChanges[j + 1].first) - 1, a);
        const int hi = std::min<int>(std::max(rowChanges[j].last, rowChanges[j + 1].last) + 1, e);
        if (lo >= hi) {
            startFloorQuads(j, a, e, top, bottom);
            return;
        }
        startFloorQuads(j, a, lo, top, bottom);
        interpolateFloorQuads(j, lo, hi, top, bottom);
        startFloorQuads(j, hi, e, top, bottom);
        return;
    }
#endif
    interpolateFloorQuads(j, a, e, top, bottom);
}

// Quads a..e-1 of quad row j, uniform on one sphere of the given family; as above.
void shadeSphereQuads(int j, int a, int e, int32_t family, uint8_t* top, uint8_t* bottom) {
    const int h = j * HC;
    const v4i F = splat(family);
    int q = a;
#if RAYTRAC1_AVX2
    if (wide) q = sphereQuadsWide(h, q, e, family, top, bottom);
#endif
    for (; q < e && q + 4 <= QUAD_COLUMNS; q += 4) {
        const int s = h + q;
        const v4i X = load4(sampleNx + s), X1 = load4(sampleNx + s + 1);
        const v4i Y = load4(sampleNy + s), Y1 = load4(sampleNy + s + 1);
        const v4i Z = load4(sampleNz + s), Z1 = load4(sampleNz + s + 1);
        const v4i XB = load4(sampleNx + s + HC), XB1 = load4(sampleNx + s + HC + 1);
        const v4i YB = load4(sampleNy + s + HC), YB1 = load4(sampleNy + s + HC + 1);
        const v4i ZB = load4(sampleNz + s + HC), ZB1 = load4(sampleNz + s + HC + 1);
        storeInterleaved(top + 2 * q, shadeNormalV(X, Y, Z, F),
                         shadeNormalV(vavg(X, X1), vavg(Y, Y1), vavg(Z, Z1), F));
        storeInterleaved(bottom + 2 * q, shadeNormalV(vavg(X, XB), vavg(Y, YB), vavg(Z, ZB), F),
                         shadeNormalV(vavg(X, XB1), vavg(Y, YB1), vavg(Z, ZB1), F));
    }
    for (; q < e; ++q) {
        const int s = h + q;
        auto mid = [s, family](int o) {
            return shadeN(avg(sampleNx[s], sampleNx[s + o]), avg(sampleNy[s], sampleNy[s + o]),
                          avg(sampleNz[s], sampleNz[s + o]), family);
        };
        top[2 * q] = shadeN(sampleNx[s], sampleNy[s], sampleNz[s], family);
        top[2 * q + 1] = mid(1);
        bottom[2 * q] = mid(HC);
        bottom[2 * q + 1] = mid(HC + 1);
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
void shadeMixedQuads(int j, int a, int e, uint8_t* top, Band* band) {
    const int r = 2 * j;
    PixelRays& upper = band->topRays;
    PixelRays& lower = band->bottomRays;
    int nu = upper.count, nl = lower.count;
    auto list = [](PixelRays& rays, int n, int y, int x) {
        rays.row[n] = static_cast<int16_t>(y);
        rays.col[n] = static_cast<int16_t>(x);
        rays.target[n] = y * S + x;
    };
    for (int q = a; q < e; ++q) {
        const int c = 2 * q;
        top[c] = shadeSample(j * HC + q, r);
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
        uint64_t next;
        std::memcpy(&next, mode + e, sizeof next);
        const uint64_t differ = next ^ m;
        if (differ != 0) return std::min(e + std::countr_zero(differ) / 8, QUAD_COLUMNS);
        e += 8;
        if (e >= QUAD_COLUMNS) return QUAD_COLUMNS;
    }
}

// The quads of quad rows j0..j1-1 by their modes, runs of equal modes together, then the
// traced pixels of the mixed quads; returns the number of those.
uint64_t shadeQuads(Band* band, uint8_t* pixels, int j0, int j1) {
    uint64_t traced = 0;
    // Traces the listed pixels, each list row after row.
    auto traceListed = [band, pixels, &traced] {
        traced += static_cast<uint64_t>(band->topRays.count + band->bottomRays.count);
        traceIntoPixels(band->terms, &band->topRays, pixels);
        traceIntoPixels(band->terms, &band->bottomRays, pixels);
    };
    for (int j = j0; j < j1; ++j) {
        const uint8_t* mode = quadMode + j * QUAD_STRIDE;
        uint8_t* top = pixels + 2 * j * S;
        uint8_t* bottom = top + S;
        RunEnds ends;
#if RAYTRAC1_AVX2
        if (wide) findRunEnds(mode, &ends);
#endif
        for (int a = 0; a < QUAD_COLUMNS;) {
            const uint8_t m = mode[a];
            const int e = wide ? ends.after(a) : runEnd(mode, a);
            if (m == QUAD_MIXED) {
                shadeMixedQuads(j, a, e, top, band);
            } else if (m >= OBJ_SPHERE0) {
                shadeSphereQuads(j, a, e, objectFamily[m], top, bottom);
            } else if (m == OBJ_PLANE) {
                shadeFloorQuads(j, a, e, top, bottom);
            } else {
                shadeEmptyQuads(a, e, top, bottom);
            }
            a = e;
        }
        // Room for the next row's (two pixels a quad in the bottom list).
        if (band->bottomRays.count > 2 * PIXEL_COLUMNS) traceListed();
    }
    traceListed();
    return traced;
}

void applyFixups(const Band& band, uint8_t* pixels) {
    for (int f = 0; f < band.fixupCount; ++f) {
        const Fixup& x = band.fixups[f];
        const uint8_t own = sampleObject[x.sample];
        if (own == x.blockObject) continue;
        if (x.blockObject >= OBJ_SPHERE0) {
            pixels[x.pixel] = shadeN(sampleNx[x.sample], sampleNy[x.sample], sampleNz[x.sample],
                                     objectFamily[own]);
        } else {
            pixels[x.pixel] =
                shadeFloor(samplePx[x.sample], samplePz[x.sample], rowDy[x.row], objectB[own]);
        }
    }
}

uint8_t* framePixels = nullptr;  // the picture of the frame being rendered

// Every pixel traced: each row first as the floor or the sky, then the columns a sphere can
// cover traced in full.
void renderEveryPixel(int b) {
    Band& band = bands[b];
    prepareRows(band.terms, 4 * band.R0, 4 * band.R1, 1);
    PixelRays& rays = band.topRays;
    for (int r = 4 * band.R0; r < 4 * band.R1; ++r) {
        uint8_t* row = framePixels + r * S;
        const int32_t tp = planeYt[r];
        if (tp > 0) {
            const v4i Z = splat(rowFloorZ[r]);
            const v4i T = splat(tp);
            for (int c = 0; c < PIXEL_COLUMNS; c += 8) {
                const v4i a = load4(colDx + c), b4 = load4(colDx + c + 4);
                const v4i even = __builtin_shufflevector(a, b4, 0, 2, 4, 6);
                const v4i odd = __builtin_shufflevector(a, b4, 1, 3, 5, 7);
                storeInterleaved(row + c, shadeFloorV(vfpMul(even, T), Z, rowLight[r]),
                                 shadeFloorV(vfpMul(odd, T), Z, rowLight[r]));
            }
        } else {
            fillBytes(row, PIXEL_COLUMNS, 0);
        }
        const RowSpans& spans = rowSpans[r];
        for (int n = 0; n < spans.count; ++n) {
            const int last = std::min<int>(spans.last[n], PIXEL_COLUMNS - 1);
            for (int c = spans.first[n]; c <= last; ++c) addRay(&rays, r, c, r * S + c);
        }
        if (rays.count > 3 * PIXEL_COLUMNS) traceIntoPixels(band.terms, &rays, framePixels);
    }
    traceIntoPixels(band.terms, &rays, framePixels);
    band.rays = PIXEL_COLUMNS * 4 * (band.R1 - band.R0);
}

// The grid the coarse pass of the frame starts from (step 2 or 4).
int coarseStep = 4;

// The band's part of the coarse pass: every step-th grid point of its rows traced into the
// hit grid. Its rows start as the floor or the sky of every grid point (with step 4 the
// entries between the traced ones empty), then the columns a sphere can cover are traced.
// A corner's normal is read only when it is on a sphere, and then it is traced.
void traceCoarse(int b) {
    Band& band = bands[b];
    const int step = coarseStep;
    // The entries the band traced in the last frame back as they start (the layout is the
    // same, see resetSamples, so they lie in the band's rows): those whose points changed
    // where the last frame listed them, else all.
    const int* restore = band.changesListed ? band.changed : band.samples.target;
    const int restoreCount = band.changesListed ? band.changedCount : band.samples.count;
    for (int n = 0; n < restoreCount; ++n) {
        const int e = restore[n];
        samplePx[e] = startPx[e];
        samplePz[e] = startPz[e];
    }
    band.samples.count = 0;
    band.changedCount = 0;
    band.changesListed = wide;
    band.tracedSamples = 0;
    band.mixedCount = 0;
    band.fixupCount = 0;
    const int lastRow = b == bandCount - 1 ? GRID_ROWS : 4 * band.R1;
    prepareRows(band.terms, 4 * band.R0, lastRow, step);
    const int firstEntry = 2 * band.R0 * HC;
    const int endEntry = b == bandCount - 1 ? HIT_COUNT : 2 * band.R1 * HC;
    std::memcpy(sampleObject + firstEntry,
                (step == 2 ? backgroundObject2 : backgroundObject4) + firstEntry,
                endEntry - firstEntry);
    for (int j = firstEntry / HC; j < endEntry / HC; ++j) {
        rowChanges[j] = {HC, -1};
    }
    band.rays = 0;
    for (int r = 4 * band.R0; r < lastRow; r += step) {
        const int base = (r / 2) * HC;
        band.rays += (G + step - 1) / step;
        const RowSpans& spans = rowSpans[r];
        for (int n = 0; n < spans.count; ++n) {
            for (int c = (spans.first[n] + step - 1) / step * step; c <= spans.last[n]; c += step) {
                addSampleRay(&band, r, c, base + c / 2);
            }
        }
    }
    traceIntoSamples(&band);
}

// The band's quads, 2 x 2 pass: modes from the samples, then shading.
void shadeBlocks2x2(int b) {
    Band& band = bands[b];
    const int j0 = 2 * band.R0, j1 = 2 * band.R1;
    for (int j = j0; j < j1; ++j) {
        for (int q = 0; q < QUAD_COLUMNS; ++q) {
            const int h = j * HC + q;
            const uint8_t a = sampleObject[h];
            quadMode[j * QUAD_STRIDE + q] =
                agree(a, sampleObject[h + 1], sampleObject[h + HC], sampleObject[h + HC + 1])
                    ? a
                    : QUAD_MIXED;
        }
    }
    band.rays += shadeQuads(&band, framePixels, j0, j1);
}

// bottomEdgeSample for every block of the block row at pixel row r, four blocks at once
// where their corners all see nothing (nothing to do) or all the floor (whose fill is in
// place, see fillSample).
void bottomEdges(Band* band, int r) {
    const uint8_t* top = sampleObject + (r / 2) * HC;
    uint8_t* bottom = sampleObject + (r / 2 + 2) * HC;
    for (int c = 0; c < PIXEL_COLUMNS; c += 16) {
        const uint8_t* t = top + c / 2;
        uint8_t* b = bottom + c / 2;
        if (cornersAre(t, OBJ_NOTHING) && cornersAre(b, OBJ_NOTHING)) continue;
        if (cornersAre(t, OBJ_PLANE) && cornersAre(b, OBJ_PLANE)) {
            b[1] = b[3] = b[5] = b[7] = OBJ_PLANE;
            continue;
        }
        for (int k = 0; k < 16; k += 4) bottomEdgeSample(band, r, c + k);
    }
}

// The band's 4 x 4 blocks decided in the reference's order, each block row after the
// bottom edges of the row above; then the samples they scheduled traced.
void decideBlocks4x4(int b) {
    Band& band = bands[b];
    // A block whose corners all see nothing changes nothing but its quads' modes, which
    // start as nothing; four such blocks in a row are passed over at once.
    std::memset(quadMode + 2 * band.R0 * QUAD_STRIDE, OBJ_NOTHING,
                2 * (band.R1 - band.R0) * QUAD_STRIDE);
    // The band's first row takes its top edge from the corners of the band above's last
    // row, whose bottom edge that band leaves alone; the other rows' edges are set by the
    // blocks above them, as in the reference.
    if (band.R0 > 0) {
        band.blockTop = 4 * band.R0 - 4;
        bottomEdges(&band, band.blockTop);
        listLaterSamples(&band);
    }
    for (int R = band.R0; R < band.R1; ++R) {
        const int r = 4 * R;
        band.blockTop = r;
        const bool ownsBottom = R + 1 < band.R1 || R + 1 == BLOCK_ROWS;
#if RAYTRAC1_AVX2
        if (wide && ownsBottom) {
            decideRowWide(&band, r);
            listLaterSamples(&band);
            continue;
        }
#endif
        const uint8_t* top = sampleObject + (r / 2) * HC;
        const uint8_t* bottom = top + 2 * HC;
        for (int c = 0; c < PIXEL_COLUMNS;) {
            if (c + 16 <= PIXEL_COLUMNS && ownCornersAre(top + c / 2, OBJ_NOTHING) &&
                (ownsBottom ? ownCornersAre(bottom + c / 2, OBJ_NOTHING)
                            : cornersAre(bottom + c / 2, OBJ_NOTHING))) {
                c += 16;
                continue;
            }
            if (c + 16 <= PIXEL_COLUMNS && floorBlocks4(r, c, ownsBottom)) {
                c += 16;
                continue;
            }
            decideBlock4x4(&band, r, c);
            if (ownsBottom) bottomEdgeSample(&band, r, c);
            c += 4;
        }
        listLaterSamples(&band);
    }
    traceIntoSamples(&band);
}

// The band's quads, 4 x 4 pass: the mixed blocks' modes, the shading, and the pixels that
// take a shared sample's own object.
void shadeBlocks4x4(int b) {
    Band& band = bands[b];
    for (int k = 0; k < band.mixedCount; ++k) mixedBlockModes(band.mixedBlocks[k]);
    band.rays += shadeQuads(&band, framePixels, 2 * band.R0, 2 * band.R1);
    applyFixups(band, framePixels);
}

// Splits the block rows into n bands of about equal work, the same for every frame: the
// rows where a sphere can be seen (pixel rows 44..155 for every position) cost more.
void layBands(int n) {
    int cost[BLOCK_ROWS];
    int total = 0;
    for (int R = 0; R < BLOCK_ROWS; ++R) {
        cost[R] = R >= 11 && R < 39 ? 3 : 1;
        total += cost[R];
    }
    bandCount = n;
    int R = 0, sum = 0;
    for (int b = 0; b < n; ++b) {
        bands[b].R0 = R;
        // At least one row, and one left for each band after this one.
        const int goal = total * (b + 1) / n;
        do {
            sum += cost[R++];
        } while (R < BLOCK_ROWS - (n - 1 - b) && sum < goal);
        if (b == n - 1) R = BLOCK_ROWS;
        bands[b].R1 = R;
    }
}

// The hit grid at the start of a coarse pass with this step. The bands put back the entries
// they traced in the last frame of this step and layout; otherwise everything starts afresh.
void resetSamples(int step) {
    if (step != loadedGrid || bandCount != loadedBands) {
        std::memcpy(samplePx, step == 2 ? backgroundPx : floorFilledPx, sizeof samplePx);
        std::memcpy(samplePz, step == 2 ? backgroundPz : floorFilledPz, sizeof samplePz);
        for (Band& band : bands) band.samples.count = band.changedCount = 0;
        loadedGrid = step;
        loadedBands = bandCount;
    }
    coarseStep = step;
    startPx = step == 2 ? backgroundPx : floorFilledPx;
    startPz = step == 2 ? backgroundPz : floorFilledPz;
    const StartShading* shading = step == 2 ? &startShading2 : &startShading4;
    startShading = wide && shading->ready ? shading : nullptr;
}

void render(int32_t subdiv) {
    layBands(std::clamp(crewThreads, 1, MAX_BANDS));
    if (subdiv == 1) {
        forEachBand(renderEveryPixel);
    } else if (subdiv == 2) {
        resetSamples(2);
        forEachBand(traceCoarse);
        forEachBand(shadeBlocks2x2);
    } else {
        resetSamples(4);
        forEachBand(traceCoarse);
        forEachBand(decideBlocks4x4);
        forEachBand(shadeBlocks4x4);
    }
    for (int b = 0; b < bandCount; ++b) frameRays += bands[b].rays;
}

}  // namespace

void setFastThreads1(int threads) {
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    crewThreads = std::min(threads, MAX_BANDS);
}

void raytraceRun1Fast(Screen* screen, int32_t time, int32_t subdiv) {
    moveSpheres1(time);  // the reference's hit grid is not used
    prepareFrame();
    frameRays = 0;
    framePixels = screen->pixels;
    render(subdiv);
    tracedRays += frameRays;
}

void forcePortableKernels1(bool on) {
    portableOnly = on;
}

int32_t fastIsqrt(int32_t v) {
    return exactIsqrt(v);
}

void fastIsqrt8(const int32_t* v, int32_t* out) {
#if RAYTRAC1_AVX2
    if (!portableOnly && __builtin_cpu_supports("avx2")) {
        isqrtLanes(v, out);
        return;
    }
#endif
    for (int i = 0; i < 8; ++i) out[i] = exactIsqrt(v[i]);
}

void fastInvTwoA8(const int32_t* twoA, int32_t* out) {
#if RAYTRAC1_AVX2
    if (!portableOnly && __builtin_cpu_supports("avx2")) {
        invTwoALanes(twoA, out);
        return;
    }
#endif
    for (int i = 0; i < 8; ++i) out[i] = wideInvTwoA(twoA[i]);
}

void fastCandidateColumns(int k, int r, int* first, int* last) {
    // The band whose rows hold r has its candidate columns.
    int b = 0;
    while (b + 1 < bandCount && r >= 4 * bands[b].R1) ++b;
    *first = bands[b].terms[k].first[r];
    *last = bands[b].terms[k].last[r];
}

}  // namespace raytrac1
