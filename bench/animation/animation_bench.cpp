// One pass of the animated main loop on one core, as -a runs it: the spheres rendered at
// the pass's time, the frame-rate counter drawn on the back buffer, the buffer presented
// to mode 13h's display memory and the present told to the virtual PC. Each pass is
// 10 ms later than the last, as with the per-frame timer, so every frame is new.
#include <benchmark/benchmark.h>

#include "display/screen.h"
#include "display/video.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "raytrace/progress.h"
#include "raytrace/raytrac0.h"
#include "raytrace/raytrac1.h"
#include "timing/timer.h"
#include "timing/tinyfont.h"

uint8_t* VGAptr = nullptr;
uint8_t* TXTptr = nullptr;

// Animating, the entry's progress hook presents nothing: the pass presents once, whole.
void signalSomething() {}

namespace {

uint8_t* programPointer(uint32_t address) {
    return reinterpret_cast<uint8_t*>(uintptr_t{address} - pc::conventionalBase());
}

void BM_AnimationPass(benchmark::State& state) {
    const auto level = static_cast<int32_t>(state.range(0));
    machine::powerOn({machine::TimerMode::frozen});
    pc::enableNearPointers();
    VGAptr = programPointer(machine::graphicsWindow);
    TXTptr = programPointer(machine::textPage);
    initVideoModeInfo();
    vmode* vm = setVideoMode(320, 200, 8, true);
    Screen screen{vm->width, vm->height, vm->bpp, getRenderBuffer(vm)};
    initTinyFonts();
    raytraceInit1();
    uint32_t ticks = 0;
    for (auto _ : state) {
        setTimerTicks(ticks++);
        raytraceRun1(&screen, static_cast<int32_t>(getTime()), level);
        drawFps(&screen);
        updateFrame(vm, false);
        pc::framePresented();
        benchmark::ClobberMemory();
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    pc::disableNearPointers();
    machine::powerOff();
}

BENCHMARK(BM_AnimationPass)->ArgName("level")->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

// One pass of -a with the hall, in mode 13h or a VESA mode: the hall rendered on all cores,
// the counter drawn, the buffer presented (through the banks in a VESA mode).
void BM_HallPass(benchmark::State& state) {
    const auto width = static_cast<uint16_t>(state.range(0));
    const auto height = static_cast<uint16_t>(state.range(1));
    machine::powerOn({machine::TimerMode::frozen});
    pc::enableNearPointers();
    VGAptr = programPointer(machine::graphicsWindow);
    TXTptr = programPointer(machine::textPage);
    initVideoModeInfo();
    vmode* vm = setVideoMode(width, height, 8, true);
    Screen screen{vm->width, vm->height, vm->bpp, getRenderBuffer(vm)};
    initTinyFonts();
    raytraceInit0(&screen);
    for (auto _ : state) {
        raytraceRun0(&screen, 0);
        drawFps(&screen);
        updateFrame(vm, false);
        pc::framePresented();
        benchmark::ClobberMemory();
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    pc::disableNearPointers();
    machine::powerOff();
}

BENCHMARK(BM_HallPass)
    ->ArgNames({"width", "height"})
    ->Args({320, 200})
    ->Args({1280, 1024})
    ->UseRealTime();

}  // namespace
