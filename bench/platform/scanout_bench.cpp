// One scan-out of what the screen shows: mode 13h, and the largest banked VESA mode with
// the window in the middle of the picture.
#include <benchmark/benchmark.h>

#include "platform/machine.h"
#include "platform/pc.h"

namespace {

void setMode(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
    pc::Registers regs;
    regs.ax = ax;
    regs.bx = bx;
    regs.dx = dx;
    pc::int10(regs);
}

void scanOut(benchmark::State& state, uint16_t ax, uint16_t bx) {
    machine::powerOn({machine::TimerMode::frozen});
    setMode(ax, bx);
    if (ax == 0x4F02) setMode(0x4F05, 0, 10);
    for (auto _ : state) {
        machine::ScanOut out = machine::scanOut();
        benchmark::DoNotOptimize(out.indices.data());
    }
    const machine::ScanOut out = machine::scanOut();
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(out.indices.size() + 2 * out.rgb565.size()));
    machine::powerOff();
}

BENCHMARK_CAPTURE(scanOut, mode13h, 0x13, 0);
BENCHMARK_CAPTURE(scanOut, vesa1280x1024, 0x4F02, 0x107);
BENCHMARK_CAPTURE(scanOut, vesa320x200x16, 0x4F02, 0x10E);

}  // namespace
