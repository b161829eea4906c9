// What a host frame costs: the still picture's check (scan-out and compare), and the work
// when the picture changed (colours, terminal cells and their escape sequences).
#include <benchmark/benchmark.h>

#include "host/present.h"
#include "host/terminal/frame.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace {

// Mode 13h with a picture of every palette index and a grey DAC.
void powerOnWithPicture() {
    // The caller must power the machine off. The mode is set before the pixels are written, as
    // setting it clears display memory.
    machine::powerOn({machine::TimerMode::frozen});
    pc::Registers regs;
    regs.ax = 0x13;
    pc::int10(regs);
    pc::outportb(0x3C8, 0);
    // The index is selected once, since the DAC moves on after each third data write. i >> 2
    // brings 0..255 into the DAC's 0..63, so four neighbouring indices share a grey.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) pc::outportb(0x3C9, static_cast<uint8_t>(i >> 2));
    pc::enableNearPointers();
    auto* vram =
        reinterpret_cast<uint8_t*>(uintptr_t{machine::graphicsWindow} - pc::conventionalBase());
    // 7 is odd, so any 256 neighbouring pixels of a row take every index once; each row starts 193
    // further on than the last (2240 + 1, modulo 256).
    for (int i = 0; i < 320 * 200; ++i) vram[i] = static_cast<uint8_t>(i * 7 + i / 320);
}

void BM_StillPictureCheck(benchmark::State& state) {
    powerOnWithPicture();
    // Nothing draws after this scan, so the loop compares unchanged pictures.
    const machine::ScanOut last = machine::scanOut();
    for (auto _ : state) {
        const machine::ScanOut now = machine::scanOut();
        benchmark::DoNotOptimize(host::sameScanOut(now, last));
    }
    machine::powerOff();
}
BENCHMARK(BM_StillPictureCheck);

void BM_RenderScanOut(benchmark::State& state) {
    powerOnWithPicture();
    // Scanned once, outside the loop, so only the conversion to colours is timed.
    const machine::ScanOut scan = machine::scanOut();
    host::Picture picture;
    for (auto _ : state) {
        host::renderScanOut(scan, &picture);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    machine::powerOff();
}
BENCHMARK(BM_RenderScanOut);

void BM_TerminalFrame(benchmark::State& state) {
    powerOnWithPicture();
    const machine::ScanOut scan = machine::scanOut();
    const bool truecolor = state.range(0) != 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const host::TerminalScreen screen =
            host::layoutTerminal(scan, 120, 40, host::Aspect::crt4x3, truecolor);
        // With null passed every time, no iteration builds on the screen before it.
        const std::string out = host::drawTerminal(screen, nullptr, truecolor);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    machine::powerOff();
}
BENCHMARK(BM_TerminalFrame)->Arg(1)->Arg(0);

// VESA mode 0x107 (1280 x 1024) with a picture written bank by bank through window A.
void powerOnWithBankedPicture() {
    powerOnWithPicture();
    pc::Registers regs;
    regs.ax = 0x4F02;
    regs.bx = 0x107;
    pc::int10(regs);
    auto* window =
        reinterpret_cast<uint8_t*>(uintptr_t{machine::graphicsWindow} - pc::conventionalBase());
    for (uint16_t bank = 0; bank < 20; ++bank) {
        regs = {};
        regs.ax = 0x4F05;
        regs.dx = bank;
        pc::int10(regs);
        for (int i = 0; i < 65536; ++i) window[i] = static_cast<uint8_t>(i * 7 + bank);
    }
}

// What the window and the page pay each host frame for a still 1280 x 1024 picture.
void BM_StillPictureCheck1280x1024(benchmark::State& state) {
    powerOnWithBankedPicture();
    const machine::ScanOut last = machine::scanOut();
    for (auto _ : state) {
        const machine::ScanOut now = machine::scanOut();
        benchmark::DoNotOptimize(host::sameScanOut(now, last));
    }
    machine::powerOff();
}
BENCHMARK(BM_StillPictureCheck1280x1024);

void BM_RenderScanOut1280x1024(benchmark::State& state) {
    powerOnWithBankedPicture();
    const machine::ScanOut scan = machine::scanOut();
    host::Picture picture;
    for (auto _ : state) {
        host::renderScanOut(scan, &picture);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    machine::powerOff();
}
BENCHMARK(BM_RenderScanOut1280x1024);

}  // namespace
