// The floating-point renderer: the program's set-up and frame at 320 x 200 and 1280 x 1024,
// both engines at 320 x 200, 1280 x 1024 and 3840 x 2160, and the fast engine's SSE2
// kernels at 1280 x 1024.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "raytrace/progress.h"
#include "raytrace/raytrac0.h"
#include "raytrace/raytrac0_internal.h"

void signalSomething() {}

namespace {

using namespace raytrac0;

// The program's own set-up; the tables it keeps for good are released between runs here.
void BM_RaytraceInit0(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    std::vector<uint8_t> pixels(size_t(w) * size_t(h));
    Screen screen{w, h, 8, pixels.data()};
    PerPixelPrecs* tables = sceneTables().perPixelPrecs;
    for (auto _ : state) {
        raytraceInit0(&screen);
        state.PauseTiming();
        delete[] tables->dirs;
        delete[] tables->twoA;
        *tables = {nullptr, nullptr};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RaytraceInit0)->Args({320, 200})->Args({1280, 1024})->Unit(benchmark::kMillisecond);

// The program's frame: the fast engine on all cores, reading the set-up's tables.
void BM_RaytraceRun0(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    std::vector<uint8_t> pixels(size_t(w) * size_t(h));
    Screen screen{w, h, 8, pixels.data()};
    raytraceInit0(&screen);
    for (auto _ : state) raytraceRun0(&screen, 0);
}
BENCHMARK(BM_RaytraceRun0)
    ->Args({320, 200})
    ->Args({1280, 1024})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

struct Tables {
    std::vector<Vec3> dirs;
    std::vector<float> twoA;
};

Tables makeTables(int32_t w, int32_t h) {
    Tables t;
    t.dirs.resize(size_t(w) * size_t(h));
    t.twoA.resize(t.dirs.size());
    fillPerPixel(w, h, t.dirs.data(), t.twoA.data());
    return t;
}

// The reference engine, one thread, from precomputed tables.
void BM_Faithful(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    setupScene();
    Tables t = makeTables(w, h);
    PerPixelPrecs view{t.dirs.data(), t.twoA.data()};
    std::vector<uint8_t> pixels(t.dirs.size());
    Screen screen{w, h, 8, pixels.data()};
    for (auto _ : state) renderFaithful(&screen, &view, nullptr);
}
BENCHMARK(BM_Faithful)->Args({320, 200})->Args({1280, 1024})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Faithful)->Args({3840, 2160})->Iterations(1)->Unit(benchmark::kMillisecond);

// The fast engine: args width, height, threads (0: all cores), tables (1) or directions on
// the fly (0).
void BM_Fast(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    const int threads = int(state.range(2));
    const bool withTables = state.range(3) != 0;
    setupScene();
    Tables t;
    if (withTables) t = makeTables(w, h);
    PerPixelPrecs view{t.dirs.data(), t.twoA.data()};
    std::vector<uint8_t> pixels(size_t(w) * size_t(h));
    Screen screen{w, h, 8, pixels.data()};
    for (auto _ : state) renderFast(&screen, withTables ? &view : nullptr, threads, nullptr);
    state.counters["threads"] =
        threads > 0 ? threads : double(std::max(1u, std::thread::hardware_concurrency()));
}
BENCHMARK(BM_Fast)
    ->ArgsProduct({{320}, {200}, {1, 0}, {1}})
    ->ArgsProduct({{1280}, {1024}, {1, 0}, {1, 0}})
    ->ArgsProduct({{3840}, {2160}, {1, 0}, {1, 0}})
    ->ArgNames({"w", "h", "threads", "tables"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The fast engine with its two-lane SSE2 row kernels, where AVX2 ones would run.
void BM_FastSse2(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    setupScene();
    Tables t = makeTables(w, h);
    PerPixelPrecs view{t.dirs.data(), t.twoA.data()};
    std::vector<uint8_t> pixels(size_t(w) * size_t(h));
    Screen screen{w, h, 8, pixels.data()};
    forceSse2Kernels(true);
    for (auto _ : state) renderFast(&screen, &view, 1, nullptr);
    forceSse2Kernels(false);
}
BENCHMARK(BM_FastSse2)->Args({1280, 1024})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
