/*
 * Times the texture generators and the palette ramps, the ramps once as arithmetic into a table
 * and once as calls that reach the virtual PC's DAC. The texture and table cases reuse one output
 * buffer for the whole run, so allocation stays out of the measured loop. Only the DAC case powers
 * the machine on, and it must power it off again after its loop.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gfx/gfxtools.h"
#include "gfx/palramp.h"
#include "platform/machine.h"

namespace {

void BM_CloudTexture128(benchmark::State& state) {
    // Made once, so the loop times the texture alone; the size and the range 0 to 63 must match
    // the call below.
    const ImggenParams p = generateImageParamsCloud(128, 128, 0, 63, 1, 255, 127, 7, 3);
    std::vector<uint8_t> out(128 * 128);
    for (auto _ : state) {
        genCloudTexture(128, 128, 0, 63, &p, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    // Items are texels: 128 x 128 = 16384 for each iteration.
    state.SetItemsProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_CloudTexture128);

void BM_GridTexture64(benchmark::State& state) {
    std::vector<uint8_t> out(64 * 64);
    for (auto _ : state) {
        genGridTexture(64, 64, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_GridTexture64);

// Both ends are inclusive: 64 to 110 is 110 - 64 + 1 = 47 entries.
struct Ramp {
    int32_t first, last, r0, g0, b0, r1, g1, b1;
};
// The effect's eight palette ramps.
constexpr Ramp paletteRamps[] = {
    {0, 255, 0, 0, 0, 63, 63, 63},   {0, 63, 0, 0, 0, 52, 23, 63},
    {64, 110, 0, 0, 0, 53, 31, 23},  {111, 127, 53, 31, 23, 53, 43, 63},
    {128, 174, 0, 0, 0, 15, 43, 31}, {175, 191, 15, 43, 31, 53, 43, 63},
    {192, 238, 0, 0, 0, 23, 31, 63}, {239, 255, 23, 31, 63, 53, 43, 63},
};

// The ramps into tables (the arithmetic alone), with the hardware or the software type.
template <typename R>
void BM_PaletteRampsTable(benchmark::State& state) {
    // Room for the longest ramp, 256 entries of three bytes; each ramp is handed the table's start
    // again.
    std::vector<uint8_t> table(768);
    for (auto _ : state) {
        for (const Ramp& r : paletteRamps) {
            palramp::computeRamp<R>(r.last - r.first + 1, r.r0, r.g0, r.b0, r.r1, r.g1, r.b1,
                                    table.data());
        }
        benchmark::DoNotOptimize(table.data());
    }
}
#ifdef RAYDEMO_X87_LONG_DOUBLE
BENCHMARK(BM_PaletteRampsTable<long double>)->Name("BM_PaletteRampsTable/long_double");
#endif
BENCHMARK(BM_PaletteRampsTable<SoftExtended>)->Name("BM_PaletteRampsTable/SoftExtended");

// The eight makeAndSetPal calls as the program makes them, into the virtual PC's DAC.
void BM_PaletteRampsToDac(benchmark::State& state) {
    machine::powerOn({machine::TimerMode::frozen});
    for (auto _ : state) {
        // The first ramp spans all 256 entries and the other seven together span them once more,
        // 512 in total.
        for (const Ramp& r : paletteRamps) {
            makeAndSetPal(r.first, r.last, r.r0, r.g0, r.b0, r.r1, r.g1, r.b1);
        }
        // Keep the port log from growing without bound across iterations.
        state.PauseTiming();
        machine::clearLogs();
        state.ResumeTiming();
    }
    machine::powerOff();
}
BENCHMARK(BM_PaletteRampsToDac);

}  // namespace
