// One presentation of the back buffer: mode 13h's single block copy, and a banked VESA
// mode's copy through window A (20 full banks and a move past them for 1280 x 1024).
#include <benchmark/benchmark.h>

#include <cstring>

#include "display/video.h"
#include "platform/machine.h"
#include "platform/pc.h"

uint8_t* VGAptr = nullptr;
uint8_t* TXTptr = nullptr;

namespace {

uint8_t* programPointer(uint32_t address) {
    return reinterpret_cast<uint8_t*>(uintptr_t{address} - pc::conventionalBase());
}

void presentMode(benchmark::State& state, uint16_t width, uint16_t height) {
    machine::powerOn({machine::TimerMode::frozen});
    pc::enableNearPointers();
    VGAptr = programPointer(machine::graphicsWindow);
    TXTptr = programPointer(machine::textPage);
    initVideoModeInfo();
    vmode* vm = setVideoMode(width, height, 8, true);
    const size_t size = size_t{width} * height;
    for (size_t i = 0; i < size; ++i) vm->buffer[i] = static_cast<uint8_t>(i * 7);
    for (auto _ : state) {
        updateFrame(vm, false);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    pc::disableNearPointers();
    machine::powerOff();
}

void BM_UpdateFrameMode13h(benchmark::State& state) {
    presentMode(state, 320, 200);
}
void BM_UpdateFrameBanked1280x1024(benchmark::State& state) {
    presentMode(state, 1280, 1024);
}

BENCHMARK(BM_UpdateFrameMode13h);
BENCHMARK(BM_UpdateFrameBanked1280x1024);

}  // namespace
