// The fast engine's records, shared by its stages (prepare, trace, blocks, quads, engine).
// The engine holds one of each (engine.cpp); every function takes the records it reads as
// const references and those it writes as references or pointers, so a band's writes show
// in its signature.
//
// Every fixed-point value a trace, fill or shade produces is an fpMul result or an average of
// them, so it lies within +-2^19: a sum of two never wraps, and the average of a value with
// itself is that value. Interpolation uses this to treat a sample as the average of a pair.
#pragma once

#include <bit>
#include <cstdint>

#include "raytrace/raytrac1_internal.h"

// Whether the AVX2 kernels are built (x86-64 only; elsewhere the portable ones alone). They run
// only where the processor reports AVX2 (see FrameTerms::wide).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RAYTRAC1_AVX2 1
#else
#define RAYTRAC1_AVX2 0
#endif

namespace raytrac1::fast {

constexpr int hitCount = HIT_COLUMNS * HIT_ROWS;
// The hit grid's arrays, with room for an eight-lane load past the last entry.
constexpr int hitStore = hitCount + 8;
constexpr int quadColumns = PIXEL_COLUMNS / 2;
// Quad rows lie this far apart, so that reading eight modes past the end of a row reads
// padding, not the next row, which another part of the picture may be writing.
constexpr int quadStride = quadColumns + 8;
constexpr int quadRows = PIXEL_ROWS / 2;
constexpr int blockRows = PIXEL_ROWS / 4;
constexpr int blockColumns = PIXEL_COLUMNS / 4;
constexpr int maxBands = 16;
// The rows that are not plain (see StartGrids) whose blocks can be drawn without deciding
// them, and the samples such rows' blocks may leave moved.
constexpr int maxTables = 4;
constexpr int maxMoved = 8 * maxTables * blockColumns;

// Object codes of the hit grid; equal codes mean the same object, as equal pointers do in the
// reference.
constexpr uint8_t objNone = 0;  // not traced or filled in this frame
constexpr uint8_t objNothing = 1;
constexpr uint8_t objPlane = 2;
constexpr uint8_t objSphere0 = 3;    // sphere k is objSphere0 + k
constexpr uint8_t objPending = 6;    // scheduled for tracing in this frame
constexpr uint8_t quadMixed = 0xFF;  // a quad whose corners disagree
constexpr int objectCodes = 7;

// The ray grid, taken from the reference tables at set-up, and what follows from it per row.
struct Grid {
    bool ready = false;
    int32_t colDx[GRID_COLUMNS];
    int32_t rowDy[GRID_ROWS];
    int32_t dz = 0;
    int32_t maxTwoA = 0;
    int32_t maxAbsDx = 0;
    bool regular = false;  // x = x0 + c x step, z the same everywhere
    // Whether the grid is regular and every grid point's twoA and invTwoA are what the AVX2
    // trace computes from its direction (see wideTwoA): its precondition.
    bool wideReady = false;
    bool cpuHasAvx2 = false;
    int32_t rowFloorZ[GRID_ROWS];  // the floor point's z on each row (0 where it is not met)
    double rowAMin[GRID_ROWS];     // 2 (fpMul(dy, dy) + 4095): twoA's row part, less its rounding
    int32_t rowLight[GRID_ROWS];   // a light floor square's value on each row
};

// A uniform floor quad whose four samples hold the values a coarse pass starts from (see
// StartGrids) has pixels that depend on the frame only through the floor's phase: a pixel
// is lit when bit 12 of (ticks + pz) ^ px is set, where pz is the same on the whole pixel
// row. So such pixels are the row's light where a fixed pattern, flipped by the row's
// phase bit, is set.
struct StartShading {
    uint8_t pattern[PIXEL_ROWS * PIXEL_COLUMNS];  // 0xFF where bit 12 of the pixel's px is set
    int32_t rowPz[PIXEL_ROWS];                    // the pixel row's pz
    bool ready = false;                           // pz found the same across every pixel row
};

// The hit grids a coarse pass starts from, the same every frame, made at set-up.
struct StartGrids {
    // Every entry as its grid point's floor or sky hit, with the object codes of the 2 x 2
    // pass (every entry) and of the 4 x 4 pass (the block corners; the entries between them
    // empty).
    int32_t backgroundPx[hitStore];
    int32_t backgroundPz[hitStore];
    uint8_t backgroundObject2[hitStore];
    uint8_t backgroundObject4[hitStore];
    // The points the 4 x 4 pass starts from: the corners' floor or sky, and between them the
    // average a uniform floor block fills in, which depends only on the corners. So a floor
    // fill finds its point in place and only sets its object.
    int32_t floorFilledPx[hitStore];
    int32_t floorFilledPz[hitStore];
    StartShading shading2, shading4;  // for the 2 x 2 and 4 x 4 passes
    // Block rows whose blocks, and the blocks above them, have every grid point on the floor
    // (plainFloor) or every one in the sky: with no sphere near, such a block is uniform, its
    // samples keep their starting points and its pixels are the start shading's pattern or 0.
    bool plainRow[blockRows];
    bool plainFloor[blockRows];
    // The 4 x 4 pass worked out with no sphere at all (background.cpp), for the blocks that
    // no sphere comes near. Each sample's object code once the block that decides it first
    // is done (see startObjects4).
    uint8_t finalObject4[hitStore];
    // The samples whose points that block leaves other than the starting ones, with them.
    struct Moved {
        int entry;
        int32_t px, pz;
        int16_t R, C;  // the block
    };
    Moved moved[maxMoved];
    int movedCount = 0;
    // The rays the blocks of each row trace, as sums: entry C holds those of blocks 0..C-1.
    int32_t raysBefore[blockRows][blockColumns + 1];
    // The pixels of the rows that are not plain, each row's as the floor point it shows and
    // its light (0 in the sky): lit where bit 12 of (ticks + pz) ^ px is set.
    struct Table {
        int32_t px[4 * PIXEL_COLUMNS];
        int32_t pz[4 * PIXEL_COLUMNS];
        int32_t light[4 * PIXEL_COLUMNS];
    };
    Table tables[maxTables];
    int8_t tableOf[blockRows];  // a row's table, or -1 (then its blocks are always active)
};

// What every band reads in a frame, set before the bands start.
struct FrameTerms {
    // Whether the AVX2 kernels run: the processor has them, the grid suits them and the
    // portable ones are not forced.
    bool wide = false;
    int32_t ticks = 0;
    int32_t lightX = 0, lightY = 0, lightZ = 0;
    int32_t objectB[objectCodes] = {};       // the abc y coefficient of each object code
    int32_t objectFamily[objectCodes] = {};  // the colour family of each object code
    uint8_t* pixels = nullptr;               // the picture
    int coarseStep = 4;                      // the coarse pass's grid step, 2 or 4
    // The points the coarse pass starts from, and their pattern where the AVX2 kernels
    // shade from it (else null).
    const int32_t* startPx = nullptr;
    const int32_t* startPz = nullptr;
    const StartShading* startShading = nullptr;
    // In the 4 x 4 pass where the start shading holds (else null): the starting grids, whose
    // plain rows' blocks far from every sphere are not decided but drawn from the pattern
    // (see Band::activeFirst).
    const StartGrids* cleanStart = nullptr;
};

// Per hit grid row, the first and last entries traced in this frame with a point other than
// the starting one (first > last: none). One cache line a row: the bands write their own
// rows at once, and nothing else may share a line that they write.
struct alignas(64) ChangedEntries {
    int16_t first, last;
};

// The hit grid: what shading reads (point x and z, the normal, an object code), one array per
// field. A traced sample is written whole, with the zero of a fresh grid in the fields the
// reference leaves alone (a floor hit's normal, a miss's point); a fill writes the fields
// its object's shading reads, and a floor fill finds them in place: the 4 x 4 pass starts
// from the floor's averages (see fillSample). Band b writes only its own rows (see Band).
struct HitGrid {
    int32_t px[hitStore];
    int32_t pz[hitStore];
    int32_t nx[hitStore];
    int32_t ny[hitStore];
    int32_t nz[hitStore];
    uint8_t object[hitStore];
    ChangedEntries rowChanges[HIT_ROWS];
    // Which of the two starting grids the points hold (2, 4, or 0 for neither), and how
    // many bands' sample lists hold the entries traced since it was loaded: a new frame of
    // the same pass puts back only those.
    int loadedGrid = 0;
    int loadedBands = 0;
};

// Per 2 x 2 quad of pixels: the object its four samples share, or quadMixed; rows
// quadStride apart.
struct QuadModes {
    uint8_t mode[quadRows * quadStride];
};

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
    // Candidate columns first..last; none when first > last. Room for an eight-row load
    // from any row.
    int16_t first[GRID_ROWS + 8];
    int16_t last[GRID_ROWS + 8];
};

// Per grid row, the candidate columns of all three spheres as up to three disjoint spans.
struct RowSpans {
    int count;
    int16_t first[3];
    int16_t last[3];
};

// Grid points to trace, each with where its result goes: a hit grid entry or a pixel offset.
// The rows and columns have room for an eight-lane load from any listed ray, and all three
// for an entry written past the last before it is known to be kept.
template <int CAPACITY>
struct RayList {
    int count = 0;
    int16_t row[CAPACITY + 8];
    int16_t col[CAPACITY + 8];
    int32_t target[CAPACITY + 8];
};

template <int CAPACITY>
inline void addRay(RayList<CAPACITY>* list, int r, int c, int target) {
    list->row[list->count] = static_cast<int16_t>(r);
    list->col[list->count] = static_cast<int16_t>(c);
    list->target[list->count] = target;
    ++list->count;
}

// Pixels to trace, gathered over a few pixel rows and traced together.
using PixelRays = RayList<4 * PIXEL_COLUMNS>;
// Samples a block row schedules on the grid rows 2 and 4 below its top, listed after those
// on its top row so that the list runs row by row.
using LaterSamples = RayList<2 * PIXEL_COLUMNS>;

// A pixel a uniform 4 x 4 block shades from a shared sample with that sample's own object.
struct Fixup {
    int pixel;   // offset in the picture
    int sample;  // hit grid entry
    int row;     // pixel row
    uint8_t blockObject;
};

// The picture is worked on in bands of whole 4 x 4 block rows, one band per thread, each
// band always on the same thread. Band b owns the hit grid rows 2 R0 .. 2 R1 - 1 of its block
// rows R0..R1-1 (the last band also row 100), its pixel rows and its quad rows: within a
// step only the owner writes them, so the bands need no locks. While deciding, the band
// above reads the block corners of hit row 2 R0 and the band below those of row 2 R1 - 2,
// so those are not written then, not even with the value they hold.
//
// A block row depends on the one above only through the samples in the middle of their
// shared edge, and what the block above leaves there depends only on its corners; so a band
// sets up its top edge from the coarse corners above it and decides its own blocks in the
// reference's order, independent of the other bands.
struct alignas(64) Band {
    int R0 = 0, R1 = 0;  // block rows
    bool last = false;   // the picture's last band, which also owns hit grid row 100
    // The samples this band traces in this frame, in the order listed; kept until the next
    // frame, which puts those entries back first.
    RayList<hitCount> samples;
    int tracedSamples = 0;  // how many of them are traced already
    // With the AVX2 kernels, the entries among them whose points are not the starting ones
    // (see noteChange); only those need putting back.
    int changed[hitCount];
    int changedCount = 0;
    bool changesListed = false;  // whether the last frame listed them
    int blockTop = 0;            // the grid row of the block row being decided
    LaterSamples later[2];       // its samples 2 and 4 rows below blockTop
    // The pixels to trace: the mixed quads' top and bottom pixel rows (all pixels: one list).
    PixelRays topRays, bottomRays;
    int mixedBlocks[blockRows * blockColumns];  // pixel offsets of the blocks
    int mixedCount = 0;
    Fixup fixups[2 * blockRows * blockColumns];
    int fixupCount = 0;
    uint64_t rays = 0;             // the band's share of the frame's ray count
    SphereTerms terms[3];          // this frame's, with the candidate columns of the band's rows
    RowSpans rowSpans[GRID_ROWS];  // merged candidate columns of the band's traced rows
    // Per block row from R0 - 1 to R1 - 1, the blocks activeFirst..activeEnd-1 that the 4 x 4
    // pass decides and shades; the others are plain blocks whose grid points, and those of
    // the blocks above and to the left (whose kinds and shared samples they take), lie in no
    // sphere's candidate columns, so they are drawn as with no sphere at all.
    int16_t activeFirst[blockRows];
    int16_t activeEnd[blockRows];
    // The last 4 x 4 frame's, and whether the band's object codes are as it left them, so
    // that only what its active blocks changed need go back (see startObjects4).
    int16_t lastFirst[blockRows];
    int16_t lastEnd[blockRows];
    bool objectsKnown = false;
};

// The bands of the current layout.
struct Bands {
    Band band[maxBands];
    int count = 1;
};

// ---- prepare.cpp: set-up and per-frame terms ----

// The grid and the starting grids from the reference's tables (raytraceInit1's).
void prepareGrid(Grid* grid, StartGrids* start);
// The frame's terms; moveSpheres1 has placed the spheres and set planeTicks.
void prepareFrame(const Grid& grid, bool portableOnly, FrameTerms* frame);
// The band's sphere terms, with the candidate columns of its grid rows r0..r1-1 and their
// merged spans on every step-th row from r0 on, the rows the pass traces in full; the
// candidate columns also of the `margin` rows before r0 and after r1 - 1 (within the grid).
void prepareRows(const Grid& grid, const FrameTerms& frame, Band* band, int r0, int r1, int step,
                 int margin = 0);
// The band's active blocks (Band::activeFirst) from its candidate columns, for the 4 x 4 pass;
// every block where the frame has no cleanStart.
void activeBlocks(const FrameTerms& frame, Band* band);

// ---- background.cpp: the 4 x 4 pass with no sphere, at set-up ----

// StartGrids' plain rows and what the 4 x 4 pass leaves with no sphere, from its starting
// grids.
void buildBackground(const Grid& grid, StartGrids* start);

// ---- trace.cpp: rays into the hit grid or into pixels ----

// The band's listed samples not yet traced, into their hit grid entries.
void traceIntoSamples(const Grid& grid, const FrameTerms& frame, HitGrid* hits, Band* band);
// Every ray of the list traced and shaded as shadeHit does, into its pixel; the list is
// emptied.
void traceIntoPixels(const Grid& grid, const FrameTerms& frame, const SphereTerms* terms,
                     PixelRays* list, uint8_t* pixels);
// The band's part of a frame that traces every pixel: each row first as the floor or the
// sky, then the columns a sphere can cover traced in full.
void renderEveryPixel(const Grid& grid, const FrameTerms& frame, Band* band);
// The band's part of a coarse pass: every step-th grid point of its rows traced into the hit
// grid. Its rows start as the floor or the sky of every grid point (with step 4 the entries
// between the traced ones empty), then the columns a sphere can cover are traced. A corner's
// normal is read only when it is on a sphere, and then it is traced.
void traceCoarse(const Grid& grid, const FrameTerms& frame, const StartGrids& start, HitGrid* hits,
                 Band* band);

// ---- blocks.cpp: the 4 x 4 pass's decisions ----

// The band's 4 x 4 blocks decided in the reference's order; then the samples they scheduled
// traced.
void decideBlocks4x4(const Grid& grid, const FrameTerms& frame, HitGrid* hits, QuadModes* quads,
                     Band* band);

// ---- quads.cpp: shading quad by quad ----

// The quads of quad rows j0..j1-1 by their modes, then the traced pixels of the mixed
// quads; returns the number of those.
uint64_t shadeQuads(const Grid& grid, const FrameTerms& frame, const HitGrid& hits,
                    const QuadModes& quads, Band* band, int j0, int j1);
// The band's quads, 2 x 2 pass: modes from the samples, then shading.
void shadeBlocks2x2(const Grid& grid, const FrameTerms& frame, const HitGrid& hits,
                    QuadModes* quads, Band* band);
// The band's quads, 4 x 4 pass: the mixed blocks' modes, the shading, and the pixels that
// take a shared sample's own object.
void shadeBlocks4x4(const Grid& grid, const FrameTerms& frame, const HitGrid& hits,
                    QuadModes* quads, Band* band);

// Where the runs of equal modes of a quad row end, as bits: bit q set where quad q + 1 has
// another mode or q is the last quad.
struct RunEnds {
    uint64_t bits[3];
    // The runs are walked in order: from(a), then next() for each run, which returns one
    // past its last quad. The last quad's bit is always set, so a run always ends.
    int word = 0;
    uint64_t rest = 0;  // the bits of `word` not yet passed
    void from(int a) {
        word = a / 64;
        rest = bits[word] & ~uint64_t{0} << (a % 64);
    }
    int next() {
        while (rest == 0) rest = bits[++word];
        const int end = 64 * word + std::countr_zero(rest) + 1;
        rest &= rest - 1;
        return end;
    }
};

// A sphere's terms of candidateColumns' parabola (see prepare.cpp), the same on every row.
struct RowParabola {
    double v, D, q2, halfOverQ2, toColumn, column0;
};

// ---- the AVX2 kernels (prepare_avx2.cpp, trace_avx2.cpp, blocks_avx2.cpp, quads_avx2.cpp),
// called only where FrameTerms::wide holds ----
#if RAYTRAC1_AVX2
// candidateColumns' rows from r0 on, four at a time, into T's first and last (maxX only read
// when `bounded`); returns the first row it left.
int candidateRowsWide(const Grid& grid, const RowParabola& p, bool bounded, int32_t maxX, int r0,
                      int r1, SphereTerms* T);
// productsOf eight at a time; returns the first index it left.
int productsWide(int32_t a, const int32_t* x, int n, int32_t* out);

void traceSamplesWide(const Grid& grid, const FrameTerms& frame, HitGrid* hits, Band* band);
void tracePixelsWide(const Grid& grid, const FrameTerms& frame, const SphereTerms* terms,
                     const PixelRays& list, uint8_t* pixels);
// The AVX2 trace's root and reciprocal of v[0..7] into out[0..7], for tests.
void isqrtLanes(const int32_t* v, int32_t* out);
void invTwoALanes(const int32_t* v, int32_t* out);

// decideBlocks4x4's loop over blocks b0..b1-1 of a block row that sets its bottom edge.
void decideRowWide(HitGrid* hits, QuadModes* quads, Band* band, int r, int b0, int b1);

void findRunEnds(const uint8_t* mode, RunEnds* out);
int floorQuadsWide(const FrameTerms& frame, const HitGrid& hits, int h, int q, int e,
                   int32_t light0, int32_t light1, uint8_t* top, uint8_t* bottom);
void startFloorQuads(const Grid& grid, const FrameTerms& frame, int j, int a, int e, uint8_t* top,
                     uint8_t* bottom);
// Pixels x0..x1-1 of a table's pixel row (StartGrids::Table) in eight lanes.
void tablePixelsWide(const FrameTerms& frame, const int32_t* px, const int32_t* pz,
                     const int32_t* light, int x0, int x1, uint8_t* row);
// patternPixels (lane_shading.h) compiled for AVX2.
void patternPixelsWide(const uint8_t* pattern, uint8_t flip, uint8_t light, int x0, int x1,
                       uint8_t* row);
int sphereQuadsWide(const FrameTerms& frame, const HitGrid& hits, int h, int q, int e,
                    int32_t family, uint8_t* top, uint8_t* bottom);
#endif

}  // namespace raytrac1::fast
