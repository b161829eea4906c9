// One frame of the walk (-w) as the main loop draws it: the camera moved (forward and
// turning, 10 ms a frame, so every frame is seen from a new place), the hall rendered from
// it, the frame-rate counter drawn, the back buffer presented through the virtual PC (bank
// by bank in a VESA mode) and the present told to it. Arguments: width, height, threads
// (0: all cores).
#include <benchmark/benchmark.h>

#include "bench/sched_times.h"
#include "display/screen.h"
#include "display/video.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "raytrace/hall_shapes.h"
#include "raytrace/progress.h"
#include "raytrace/raytrac0.h"
#include "raytrace/raytrac0_internal.h"
#include "shell/walk_motion.h"
#include "timing/timer.h"
#include "timing/tinyfont.h"

uint8_t* VGAptr = nullptr;
uint8_t* TXTptr = nullptr;

// Walking, the entry's progress hook presents nothing: the pass presents once, whole.
void signalSomething() {}

namespace {

uint8_t* programPointer(uint32_t address) {
    return reinterpret_cast<uint8_t*>(uintptr_t{address} - pc::conventionalBase());
}

void BM_WalkFrame(benchmark::State& state) {
    const auto width = static_cast<uint16_t>(state.range(0));
    const auto height = static_cast<uint16_t>(state.range(1));
    const int threads = static_cast<int>(state.range(2));
    machine::powerOn({machine::TimerMode::frozen});
    pc::enableNearPointers();
    VGAptr = programPointer(machine::graphicsWindow);
    TXTptr = programPointer(machine::textPage);
    initVideoModeInfo();
    vmode* vm = setVideoMode(width, height, 8, true);
    Screen screen{vm->width, vm->height, vm->bpp, getRenderBuffer(vm)};
    initTinyFonts();
    raytraceInit0(&screen);
    const raytrac0::HallShapes hall = raytrac0::hallShapes();
    walk::Controls held;
    held.forward = held.turnRight = true;
    raytrac0::HallCamera camera;
    uint32_t ticks = 0;
    bench::timeFrames(state, [&] {
        setTimerTicks(ticks++);
        camera = walk::move(camera, held, 0.01, 0, 0, hall);
        raytraceSetCamera0(&camera);
        raytrac0::renderFast(&screen, raytrac0::sceneTables().perPixelPrecs, threads, nullptr);
        drawFps(&screen);
        updateFrame(vm, false);
        pc::framePresented();
        benchmark::ClobberMemory();
    });
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    pc::disableNearPointers();
    machine::powerOff();
}

BENCHMARK(BM_WalkFrame)
    ->ArgNames({"width", "height", "threads"})
    ->Args({320, 200, 1})
    ->Args({320, 200, 0})
    ->Args({1280, 1024, 0})
    ->UseRealTime();

}  // namespace
