// The fast engine of the fixed-point renderer: the same frame, byte for byte and ray for ray,
// as the reference steps in raytrac1.cpp, computed with less work. Its stages:
//
// - prepare.cpp: the ray grid's tables and the starting grids at set-up; per frame the
//   spheres' terms and, per grid row, the columns a sphere can cover.
// - trace.cpp: rays traced into the hit grid or into pixels; the coarse passes and the pass
//   that traces every pixel.
// - blocks.cpp: the 4 x 4 pass's blocks decided in the reference's order.
// - quads.cpp: pixels shaded 2 x 2 quad by quad.
// Each has its AVX2 kernels in a file of its own (*_avx2.cpp), run where the processor has
// AVX2; the portable steps give the same bytes and stay in use elsewhere.
//
// On several threads the picture is split into bands of whole 4 x 4 block rows, one band a
// thread (see Band), each deciding its own blocks independent of the others. The coarse pass,
// the decisions and the shading are three steps, all bands in each.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "raytrace/pool/helper_pool.h"
#include "raytrace/raytrac1_fast/samples.h"

namespace raytrac1 {
namespace {

using namespace fast;

// Everything the engine keeps from frame to frame.
struct Engine {
    Grid grid;
    StartGrids start;
    FrameTerms frame;
    HitGrid hits;
    QuadModes quads;
    Bands bands;
    int threads = 1;  // the calling one included
    bool portableOnly = false;
    // A frame's steps take tens of microseconds each, so the helpers spin between them.
    pool::HelperPool helpers{pool::HelperPool::Idle::spinThenSleep};
    uint64_t steps = 0;  // steps run on several threads
    // Per band, the last step that ran it: a band is run by whoever moves it to the step.
    std::atomic<uint64_t> bandStep[maxBands] = {};
};
Engine engine;

// run(b) for every band b, each once. Band b > 0 belongs to helper b - 1 and band 0 to the
// calling thread, so that a band's data stays on one core from step to step; the caller
// then takes any band whose helper has not claimed it yet (a helper late, or one that could
// not be started).
template <class Step>
void forEachBand(Engine& e, const Step& run) {
    const int n = e.bands.count;
    if (n == 1) {
        run(0);
        return;
    }
    struct Context {
        Engine& e;
        const Step& run;
        uint64_t step;
        void claim(int b) const {
            uint64_t last = e.bandStep[b].load(std::memory_order_relaxed);
            if (last != step &&
                e.bandStep[b].compare_exchange_strong(last, step, std::memory_order_acq_rel)) {
                run(b);
            }
        }
    } context{e, run, ++e.steps};
    // One pointer captured: the function holds it without allocating.
    const std::function<void(int)> helper = [c = &context](int h) { c->claim(h + 1); };
    e.helpers.start(n - 1, &helper);
    for (int b = 0; b < n; ++b) context.claim(b);
    e.helpers.finish();
}

// Splits the block rows into n bands of about equal work, the same for every frame: the
// rows where a sphere can be seen (pixel rows 44..155 for every position) cost more.
void layBands(Bands* bands, int n) {
    int cost[blockRows];
    int total = 0;
    for (int R = 0; R < blockRows; ++R) {
        cost[R] = R >= 11 && R < 39 ? 3 : 1;
        total += cost[R];
    }
    bands->count = n;
    int R = 0, sum = 0;
    for (int b = 0; b < n; ++b) {
        Band& band = bands->band[b];
        band.R0 = R;
        // At least one row, and one left for each band after this one.
        const int goal = total * (b + 1) / n;
        do {
            sum += cost[R++];
        } while (R < blockRows - (n - 1 - b) && sum < goal);
        if (b == n - 1) R = blockRows;
        band.R1 = R;
        band.last = b == n - 1;
    }
}

// The hit grid at the start of a coarse pass with this step. The bands put back the entries
// they traced in the last frame of this step and layout; otherwise everything starts afresh.
void resetSamples(const StartGrids& start, int step, HitGrid* hits, Bands* bands,
                  FrameTerms* frame) {
    if (step != hits->loadedGrid || bands->count != hits->loadedBands) {
        std::memcpy(hits->px, step == 2 ? start.backgroundPx : start.floorFilledPx,
                    sizeof hits->px);
        std::memcpy(hits->pz, step == 2 ? start.backgroundPz : start.floorFilledPz,
                    sizeof hits->pz);
        for (Band& band : bands->band) {
            band.samples.count = band.changedCount = 0;
            band.objectsKnown = false;
        }
        hits->loadedGrid = step;
        hits->loadedBands = bands->count;
    }
    frame->coarseStep = step;
    frame->startPx = step == 2 ? start.backgroundPx : start.floorFilledPx;
    frame->startPz = step == 2 ? start.backgroundPz : start.floorFilledPz;
    const StartShading* shading = step == 2 ? &start.shading2 : &start.shading4;
    frame->startShading = frame->wide && shading->ready ? shading : nullptr;
    frame->cleanStart = step == 4 && shading->ready ? &start : nullptr;
}

// The frame's picture from the frame's terms; returns its ray count.
uint64_t render(Engine& e, int32_t subdiv) {
    layBands(&e.bands, std::clamp(e.threads, 1, maxBands));
    const Grid& grid = e.grid;
    const FrameTerms& frame = e.frame;
    Band* band = e.bands.band;
    if (subdiv == 1) {
        forEachBand(e, [&](int b) { renderEveryPixel(grid, frame, &band[b]); });
    } else if (subdiv == 2) {
        resetSamples(e.start, 2, &e.hits, &e.bands, &e.frame);
        forEachBand(e, [&](int b) { traceCoarse(grid, frame, e.start, &e.hits, &band[b]); });
        forEachBand(e, [&](int b) { shadeBlocks2x2(grid, frame, e.hits, &e.quads, &band[b]); });
    } else {
        resetSamples(e.start, 4, &e.hits, &e.bands, &e.frame);
        forEachBand(e, [&](int b) { traceCoarse(grid, frame, e.start, &e.hits, &band[b]); });
        forEachBand(e, [&](int b) { decideBlocks4x4(grid, frame, &e.hits, &e.quads, &band[b]); });
        forEachBand(e, [&](int b) { shadeBlocks4x4(grid, frame, e.hits, &e.quads, &band[b]); });
    }
    uint64_t rays = 0;
    for (int b = 0; b < e.bands.count; ++b) rays += band[b].rays;
    return rays;
}

}  // namespace

void setFastThreads1(int threads) {
    if (threads <= 0) threads = pool::usableCores();
    engine.threads = std::min(threads, maxBands);
}

void raytraceRun1Fast(Screen* screen, int32_t time, int32_t subdiv) {
    moveSpheres1(time);  // the reference's hit grid is not used
    if (!engine.grid.ready) prepareGrid(&engine.grid, &engine.start);
    prepareFrame(engine.grid, engine.portableOnly, &engine.frame);
    engine.frame.pixels = screen->pixels;
    tracedRays += render(engine, subdiv);
}

void forcePortableKernels1(bool on) {
    engine.portableOnly = on;
}

int32_t fastIsqrt(int32_t v) {
    return exactIsqrt(v);
}

void fastIsqrt8(const int32_t* v, int32_t* out) {
#if RAYTRAC1_AVX2
    if (!engine.portableOnly && __builtin_cpu_supports("avx2")) {
        isqrtLanes(v, out);
        return;
    }
#endif
    for (int i = 0; i < 8; ++i) out[i] = exactIsqrt(v[i]);
}

void fastInvTwoA8(const int32_t* twoA, int32_t* out) {
#if RAYTRAC1_AVX2
    if (!engine.portableOnly && __builtin_cpu_supports("avx2")) {
        invTwoALanes(twoA, out);
        return;
    }
#endif
    for (int i = 0; i < 8; ++i) out[i] = wideInvTwoA(twoA[i]);
}

void fastCandidateColumns(int k, int r, int* first, int* last) {
    // The band whose rows hold r has its candidate columns.
    const Bands& bands = engine.bands;
    int b = 0;
    while (b + 1 < bands.count && r >= 4 * bands.band[b].R1) ++b;
    *first = bands.band[b].terms[k].first[r];
    *last = bands.band[b].terms[k].last[r];
}

}  // namespace raytrac1
