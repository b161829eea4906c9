// The floating-point renderer: the program's set-up and frame at 320 x 200 and 1280 x 1024,
// both engines at 320 x 200, 1280 x 1024 and 3840 x 2160, and the fast engine's SSE2
// kernels at 1280 x 1024.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/sched_times.h"
#include "raytrace/pool/helper_pool.h"
#include "raytrace/progress.h"
#include "raytrace/raytrac0.h"
#include "raytrace/raytrac0_fast/frame.h"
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
    bench::timeFrames(state,
                      [&] { renderFast(&screen, withTables ? &view : nullptr, threads, nullptr); });
    state.counters["threads"] = threads > 0 ? threads : double(pool::usableCores());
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

// ---- Cameras. ----

// The demo's own view, an eye inside the pillar grid, one under the mirror looking up into
// it (nearly every pixel then traces a reflected ray) and one looking up at the mirror
// from aside.
const HallCamera kCameras[] = {{}, {0, 0, 90, 30, 0}, {12, -6, 48, 0, 80}, {12, -4, 16, 0, 35}};
const char* const kCameraNames[] = {"default", "grid", "mirror", "mirror-aside"};

// The fast engine at a camera: args camera, width, height, threads (0: all cores), from the
// program's kind of tables. The camera stays put, so the set-up is kept between frames.
void BM_FastCamera(benchmark::State& state) {
    const HallCamera& camera = kCameras[state.range(0)];
    const int32_t w = int32_t(state.range(1)), h = int32_t(state.range(2));
    const int threads = int(state.range(3));
    setupScene();
    Tables t = makeTables(w, h);
    PerPixelPrecs view{t.dirs.data(), t.twoA.data()};
    std::vector<uint8_t> pixels(t.dirs.size());
    Screen screen{w, h, 8, pixels.data()};
    setCamera(camera);
    bench::timeFrames(state, [&] { renderFast(&screen, &view, threads, nullptr); });
    setCamera(HallCamera{});
    state.SetLabel(kCameraNames[state.range(0)]);
}
BENCHMARK(BM_FastCamera)
    ->ArgsProduct({{0, 1, 2, 3}, {320}, {200}, {1, 0}})
    ->ArgsProduct({{0, 1, 2, 3}, {1280}, {1024}, {1, 0}})
    ->ArgNames({"camera", "w", "h", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same with the camera moving by a hair every frame, as a walk moves it: every frame
// sets up again, and the picture (and its cost) stays as at the camera.
void BM_FastCameraMoving(benchmark::State& state) {
    HallCamera camera = kCameras[state.range(0)];
    const int32_t w = int32_t(state.range(1)), h = int32_t(state.range(2));
    const int threads = int(state.range(3));
    setupScene();
    Tables t = makeTables(w, h);
    PerPixelPrecs view{t.dirs.data(), t.twoA.data()};
    std::vector<uint8_t> pixels(t.dirs.size());
    Screen screen{w, h, 8, pixels.data()};
    int step = 0;
    bench::timeFrames(state, [&] {
        HallCamera c = camera;
        c.z += 1e-3f * float(step % 2);
        c.yaw += 1e-4 * (step % 2);
        ++step;
        setCamera(c);
        renderFast(&screen, &view, threads, nullptr);
    });
    setCamera(HallCamera{});
    state.SetLabel(kCameraNames[state.range(0)]);
}
BENCHMARK(BM_FastCameraMoving)
    ->ArgsProduct({{1, 2}, {320}, {200}, {1, 0}})
    ->ArgsProduct({{1, 2}, {1280}, {1024}, {1, 0}})
    ->ArgNames({"camera", "w", "h", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The reference at a camera, one thread.
void BM_FaithfulCamera(benchmark::State& state) {
    const int32_t w = int32_t(state.range(1)), h = int32_t(state.range(2));
    setupScene();
    Tables t = makeTables(w, h);
    PerPixelPrecs view{t.dirs.data(), t.twoA.data()};
    std::vector<uint8_t> pixels(t.dirs.size());
    Screen screen{w, h, 8, pixels.data()};
    setCamera(kCameras[state.range(0)]);
    for (auto _ : state) renderFaithful(&screen, &view, nullptr);
    setCamera(HallCamera{});
    state.SetLabel(kCameraNames[state.range(0)]);
}
BENCHMARK(BM_FaithfulCamera)
    ->ArgsProduct({{0, 1, 2, 3}, {320}, {200}})
    ->ArgNames({"camera", "w", "h"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaithfulCamera)
    ->ArgsProduct({{0, 1, 2, 3}, {1280}, {1024}})
    ->ArgNames({"camera", "w", "h"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The frame set-up alone when the camera has moved: the scene moved by minus the eye, the
// boxes, lanes and constants formed again (what every frame of a walk pays once).
void BM_CameraSetUp(benchmark::State& state) {
    const int32_t w = int32_t(state.range(1)), h = int32_t(state.range(2));
    setupScene();
    const SceneTables hall = sceneTables();
    static Object plane[NUM_PLANES], sphere[NUM_SPHERES], cylinder[NUM_CYLINDERS];
    SceneTables moved = hall;
    moved.plane = plane;
    moved.sphere = sphere;
    moved.cylinder = cylinder;
    HallCamera c = kCameras[state.range(0)];
    int step = 0;
    for (auto _ : state) {
        c.z += (step++ % 2 == 0) ? 0.01f : -0.01f;
        const CameraView v = cameraView(c);
        moveScene(hall, v.eye, plane, sphere, cylinder);
        benchmark::DoNotOptimize(&fast::preparedFrame(moved, v, hall.plane, w, h));
    }
    state.SetLabel(kCameraNames[state.range(0)]);
}
BENCHMARK(BM_CameraSetUp)
    ->Args({1, 320, 200})
    ->Args({1, 1280, 1024})
    ->Args({2, 320, 200})
    ->Args({2, 1280, 1024})
    ->ArgNames({"camera", "w", "h"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
