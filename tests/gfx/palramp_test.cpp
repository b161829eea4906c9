/*
 * Builds palette ramps and checks their bytes against written-out values; where both number types
 * exist, it also checks computeRamp in SoftExtended against computeRamp in long double. A test
 * describes a ramp as a Ramp, has palTab or ramp build the table in a fresh buffer, and compares
 * the result. Both helpers fill the buffer with 0xEE and keep three bytes spare, so comparing a
 * whole table also shows a write just past the last entry.
 */
#include "gfx/palramp.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "gfx/gfxtools.h"
#include "numeric/extended.h"

namespace {

struct Ramp {
    int32_t count, r0, g0, b0, r1, g1, b1;
};

// The eight ramps that make the effect's palette, as (count, from, to).
const Ramp paletteRamps[] = {
    {256, 0, 0, 0, 63, 63, 63},   {64, 0, 0, 0, 52, 23, 63},    {47, 0, 0, 0, 53, 31, 23},
    {17, 53, 31, 23, 53, 43, 63}, {47, 0, 0, 0, 15, 43, 31},    {17, 15, 43, 31, 53, 43, 63},
    {47, 0, 0, 0, 23, 31, 63},    {17, 23, 31, 63, 53, 43, 63},
};

// R is the number type the ramp is computed in. Two calls with the same Ramp differ in nothing
// else, so a difference between their tables comes from the arithmetic.
template <typename R>
std::vector<uint8_t> ramp(const Ramp& r) {
    // The clamp keeps a negative count from turning into a huge size_t: -4 leaves just the three
    // guard bytes, 256 gives 768 + 3.
    std::vector<uint8_t> t(3 * static_cast<std::size_t>(std::max(r.count, 0)) + 3, 0xEE);
    palramp::computeRamp<R>(r.count, r.r0, r.g0, r.b0, r.r1, r.g1, r.b1, t.data());
    return t;
}

std::vector<uint8_t> palTab(const Ramp& r) {
    std::vector<uint8_t> t(3 * static_cast<std::size_t>(std::max(r.count, 0)) + 3, 0xEE);
    makePalTab(r.count, r.r0, r.g0, r.b0, r.r1, r.g1, r.b1, t.data());
    return t;
}

// Deterministic operands for the arithmetic checks (splitmix64).
[[maybe_unused]] uint64_t nextBits(uint64_t& s) {
    // The state moves by a fixed step modulo 2^64 and the mixing works on a copy, so one seed
    // repeats one sequence on every machine.
    uint64_t z = (s += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

}  // namespace

TEST(MakePalTab, EntriesOfThePaletteRamps) {
    // Components are cut down, not rounded: entry 32 of ramp 1 has green 23 * 32 / 63 = 11.68 and
    // stores 11. A last entry may also miss the end value by one, as entry 63 of ramp 1 does with
    // red 51 for 52.
    struct Entry {
        int ramp, entry;
        std::array<uint8_t, 3> rgb;
    };
    // Entry 63 of the second ramp and entry 85 of the grey ramp are where a running sum in
    // double precision would give (51, 22, 63) and (20, 20, 20).
    const Entry entries[] = {
        {0, 1, {0, 0, 0}},     {0, 85, {21, 21, 21}}, {0, 255, {63, 63, 63}}, {1, 0, {0, 0, 0}},
        {1, 1, {0, 0, 1}},     {1, 32, {26, 11, 32}}, {1, 63, {51, 23, 63}},  {2, 0, {0, 0, 0}},
        {2, 46, {52, 31, 23}}, {3, 0, {53, 31, 23}},  {3, 1, {53, 31, 25}},   {3, 16, {53, 43, 63}},
        {4, 0, {0, 0, 0}},     {4, 46, {14, 42, 31}}, {5, 0, {15, 43, 31}},   {5, 16, {53, 43, 63}},
        {6, 0, {0, 0, 0}},     {6, 46, {23, 31, 63}}, {7, 0, {23, 31, 63}},   {7, 16, {53, 43, 63}},
    };
    for (const Entry& e : entries) {
        const std::vector<uint8_t> t = palTab(paletteRamps[e.ramp]);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(t[3 * e.entry + c], e.rgb[c]) << "ramp " << e.ramp << " entry " << e.entry;
        }
    }
}

TEST(MakePalTab, WritesExactlyCountEntries) {
    struct Case {
        Ramp ramp;
        std::vector<uint8_t> bytes;  // what the table holds afterwards, guard byte included
    };
    // A count of 0 or less writes nothing, and a count of 1 writes the start colour alone. With
    // three entries the middle between 63 and 0 is 31.5, stored as 31 in both directions.
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5, 6}, {0xEE, 0xEE, 0xEE}},
        {{-4, 1, 2, 3, 4, 5, 6}, {0xEE, 0xEE, 0xEE}},
        {{1, 10, 20, 30, 40, 50, 60}, {10, 20, 30, 0xEE, 0xEE, 0xEE}},
        {{2, 10, 20, 30, 40, 50, 60}, {10, 20, 30, 40, 50, 60, 0xEE, 0xEE, 0xEE}},
        {{3, 63, 0, 9, 0, 63, 9}, {63, 0, 9, 31, 31, 9, 0, 63, 9, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) EXPECT_EQ(palTab(c.ramp), c.bytes) << "count " << c.ramp.count;
}

// The 16-bit range is the signed one: 40000 is 0x9C40, yet it stores 0x00 and not its low byte
// 0x40.
TEST(MakePalTab, OutOfRangeValuesKeepTheirLowByte) {
    // -1 is 0xFF; 300 is 0x2C; a value past the 16-bit range stores 0.
    EXPECT_EQ(palTab({1, -1, 300, 40000, 0, 0, 0}),
              (std::vector<uint8_t>{0xFF, 0x2C, 0x00, 0xEE, 0xEE, 0xEE}));
}

// The software type against the x87 format, where this machine has both.
#if defined(RAYDEMO_X87_LONG_DOUBLE) && defined(RAYDEMO_HAS_SOFT_EXTENDED)

TEST(SoftExtended, MatchesTheHardwareFormatOnEveryPaletteRamp) {
    for (const Ramp& r : paletteRamps) {
        EXPECT_EQ(ramp<SoftExtended>(r), ramp<long double>(r)) << "count " << r.count;
    }
}

TEST(SoftExtended, MatchesTheHardwareFormatOnOtherRamps) {
    std::vector<Ramp> ramps = {
        {2, 0, 0, 0, 63, 63, 63},      {3, 63, 0, 1, 0, 63, 2},
        {7, 0, 0, 0, 1, 2, 3},         {100, 63, 63, 63, 0, 0, 0},
        {255, 0, 0, 0, 63, 63, 63},    {1000, 5, 60, 0, 60, 5, 63},
        {49, -10, 70, 0, 80, -20, 63}, {65536, 0, 0, 0, 63, 63, 63},
        {3, 0, 0, 0, 2, 1, -1},        {11, INT32_MIN, INT32_MAX, 0, INT32_MAX, INT32_MIN, 1},
        {1, 4, 5, 6, 7, 8, 9},
    };
    uint64_t seed = 1;
    for (int i = 0; i < 300; ++i) {
        auto v = [&] { return static_cast<int32_t>(nextBits(seed) % 64); };
        // A braced list is evaluated left to right, so the count takes the first draw and the
        // components the next six, whatever the compiler. Counts run from 2 to 301.
        ramps.push_back(
            {static_cast<int32_t>(2 + nextBits(seed) % 300), v(), v(), v(), v(), v(), v()});
    }
    for (const Ramp& r : ramps) {
        EXPECT_EQ(ramp<SoftExtended>(r), ramp<long double>(r))
            << r.count << ": " << r.r0 << "," << r.g0 << "," << r.b0 << " -> " << r.r1 << ","
            << r.g1 << "," << r.b1;
    }
}

#endif
