// One 320 x 200 frame of the fixed-point renderer per iteration, with each engine at each
// refinement level; "fps" is the frames per second that gives, "rays" the rays per frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "raytrace/raytrac1.h"
#include "raytrace/raytrac1_internal.h"

namespace {

using RunFrame = void (*)(Screen*, int32_t, int32_t);

void renderFrames(benchmark::State& state, RunFrame run) {
    static bool ready = false;
    if (!ready) {
        raytraceInit1();
        ready = true;
    }
    const auto level = static_cast<int32_t>(state.range(0));
    std::vector<uint8_t> pixels(raytrac1::PIXEL_COLUMNS * raytrac1::PIXEL_ROWS);
    Screen screen{raytrac1::PIXEL_COLUMNS, raytrac1::PIXEL_ROWS, 8, pixels.data()};
    const uint64_t raysBefore = raytrac1::tracedRays;
    for (auto _ : state) {
        run(&screen, 0, level);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    const auto frames = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["rays"] = static_cast<double>(raytrac1::tracedRays - raysBefore) / frames;
}

void BM_Fixed320x200Faithful(benchmark::State& state) {
    renderFrames(state, raytrac1::raytraceRun1Faithful);
}
// The fast engine on range(1) threads (0: all cores).
void BM_Fixed320x200Fast(benchmark::State& state) {
    raytrac1::setFastThreads1(static_cast<int>(state.range(1)));
    renderFrames(state, raytrac1::raytraceRun1Fast);
    raytrac1::setFastThreads1(1);
}

// The fast engine on one thread with its portable kernels only, where AVX2 ones exist.
void BM_Fixed320x200FastPortable(benchmark::State& state) {
    raytrac1::forcePortableKernels1(true);
    renderFrames(state, raytrac1::raytraceRun1Fast);
    raytrac1::forcePortableKernels1(false);
}

BENCHMARK(BM_Fixed320x200Faithful)->ArgName("level")->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_Fixed320x200Fast)
    ->ArgNames({"level", "threads"})
    ->ArgsProduct({{1, 2, 4}, {1, 2, 4, 8, 0}});
BENCHMARK(BM_Fixed320x200FastPortable)->ArgName("level")->Arg(1)->Arg(2)->Arg(4);

}  // namespace
