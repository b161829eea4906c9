// The ramps as the program loads them: through the palette ports into the virtual PC's DAC.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "display/video.h"
#include "gfx/gfxtools.h"
#include "platform/machine.h"

namespace {

// Gives each test a freshly powered machine with a frozen timer and switches it off afterwards, so
// DAC contents do not carry over between tests.
class PaletteDac : public ::testing::Test {
  protected:
    void SetUp() override { machine::powerOn({machine::TimerMode::frozen}); }
    void TearDown() override { machine::powerOff(); }

    // Reads one colour from a snapshot of the whole DAC, three bytes per entry in red, green, blue
    // order; i must lie in 0..255.
    static std::array<uint8_t, 3> entry(int i) {
        const std::array<uint8_t, 768> dac = machine::dac();
        return {dac[3 * i], dac[3 * i + 1], dac[3 * i + 2]};
    }
};

// Both first and last are included in the ramp; the start colour belongs to first and the end
// colour to last.
struct Call {
    int32_t first, last, r0, g0, b0, r1, g1, b1;
};

void load(const Call& c) {
    makeAndSetPal(c.first, c.last, c.r0, c.g0, c.b0, c.r1, c.g1, c.b1);
}

struct Entry {
    int index;
    std::array<uint8_t, 3> rgb;
};

}  // namespace

TEST_F(PaletteDac, SingleRamps) {
    // The end colour is not forced onto the last entry. The running sum can finish just below it
    // and is then cut down to a whole number, which is why entry 110 holds 52 although the ramp
    // ends at 53.
    struct Case {
        Call call;
        std::vector<Entry> entries;
    };
    // Entry 63 of the first and entry 85 of the grey ramp are where a running sum in
    // double precision would differ: (51, 22, 63) and (20, 20, 20).
    const Case cases[] = {
        {{0, 63, 0, 0, 0, 52, 23, 63},
         {{0, {0, 0, 0}}, {1, {0, 0, 1}}, {32, {26, 11, 32}}, {63, {51, 23, 63}}}},
        {{64, 110, 0, 0, 0, 53, 31, 23}, {{110, {52, 31, 23}}}},
        {{128, 174, 0, 0, 0, 15, 43, 31}, {{174, {14, 42, 31}}}},
        {{111, 127, 53, 31, 23, 53, 43, 63},
         {{111, {53, 31, 23}}, {112, {53, 31, 25}}, {127, {53, 43, 63}}}},
        {{0, 255, 0, 0, 0, 63, 63, 63}, {{1, {0, 0, 0}}, {85, {21, 21, 21}}, {255, {63, 63, 63}}}},
        {{239, 255, 23, 31, 63, 53, 43, 63}, {{239, {23, 31, 63}}, {255, {53, 43, 63}}}},
    };
    for (const Case& c : cases) {
        // Without this, a colour left by an earlier case could satisfy an entry that the present
        // ramp failed to write.
        machine::powerOn({machine::TimerMode::frozen});  // DAC back to zero
        load(c.call);
        // Components are truncated, not rounded: entry 32 of the first ramp has green 23 * 32 / 63
        // = 11.68, which is stored as 11.
        for (const Entry& e : c.entries) EXPECT_EQ(entry(e.index), e.rgb) << "entry " << e.index;
    }
}

TEST_F(PaletteDac, TheEffectPaletteFromItsEightRamps) {
    // Order matters: the grey ramp covers all 256 entries, and the seven after it replace them
    // again without gaps, from 0..63 up to 239..255. Loading grey last would erase the others.
    const Call calls[] = {
        {0, 255, 0, 0, 0, 63, 63, 63},   {0, 63, 0, 0, 0, 52, 23, 63},
        {64, 110, 0, 0, 0, 53, 31, 23},  {111, 127, 53, 31, 23, 53, 43, 63},
        {128, 174, 0, 0, 0, 15, 43, 31}, {175, 191, 15, 43, 31, 53, 43, 63},
        {192, 238, 0, 0, 0, 23, 31, 63}, {239, 255, 23, 31, 63, 53, 43, 63},
    };
    // Whatever the DAC held before is overwritten completely.
    std::array<uint8_t, 768> junk;
    // The mask keeps the filler within the DAC's six-bit component range.
    for (int i = 0; i < 768; ++i) junk[i] = static_cast<uint8_t>((i * 37 + 11) & 63);
    setPalFromTab(0, junk.data(), 256);

    for (const Call& c : calls) load(c);

    // The same ramps computed into one table, in the same order, give every byte.
    std::array<uint8_t, 768> expected{};
    for (const Call& c : calls) {
        // The count includes both ends, so 64..110 is 110 - 64 + 1 = 47 entries, and its table
        // part starts at byte 3 * 64 = 192.
        makePalTab(c.last - c.first + 1, c.r0, c.g0, c.b0, c.r1, c.g1, c.b1,
                   expected.data() + 3 * c.first);
    }
    // Comparing all 768 bytes also catches a ramp that spills into its neighbour's entries.
    EXPECT_EQ(machine::dac(), expected);
    const Entry entries[] = {
        {0, {0, 0, 0}},      {64, {0, 0, 0}},     {128, {0, 0, 0}},    {192, {0, 0, 0}},
        {63, {51, 23, 63}},  {110, {52, 31, 23}}, {111, {53, 31, 23}}, {127, {53, 43, 63}},
        {191, {53, 43, 63}}, {255, {53, 43, 63}}, {174, {14, 42, 31}}, {175, {15, 43, 31}},
        {238, {23, 31, 63}}, {239, {23, 31, 63}},
    };
    // The table above comes from the same ramp code family, so fixed colours are checked too; a
    // mistake common to both paths would otherwise go unnoticed.
    for (const Entry& e : entries) EXPECT_EQ(entry(e.index), e.rgb) << "entry " << e.index;
}

TEST_F(PaletteDac, PortTraffic) {
    struct Case {
        Call call;
        std::vector<machine::PortWrite> writes;
    };
    // On a VGA, port 0x3C8 selects the entry and 0x3C9 takes red, green and blue in turn, moving
    // on to the next entry after the third. One index write is therefore enough for a whole ramp.
    const Case cases[] = {
        // One entry: its start colour only; the step is never formed.
        {{7, 7, 10, 20, 30, 40, 50, 60}, {{0x3C8, 7}, {0x3C9, 10}, {0x3C9, 20}, {0x3C9, 30}}},
        {{254, 255, 0, 63, 1, 63, 0, 2},
         {{0x3C8, 254}, {0x3C9, 0}, {0x3C9, 63}, {0x3C9, 1}, {0x3C9, 63}, {0x3C9, 0}, {0x3C9, 2}}},
        // Last below first loads nothing (it would otherwise be a count of 65,535).
        {{9, 8, 1, 2, 3, 4, 5, 6}, {}},
        {{255, 0, 1, 2, 3, 4, 5, 6}, {}},
    };
    for (const Case& c : cases) {
        // Drops the writes of the previous case, so the log holds this ramp's traffic alone.
        machine::clearLogs();
        load(c.call);
        const std::vector<machine::PortWrite> writes = machine::portWrites();
        // This has to stop the test on a mismatch, because the loop below indexes both lists by
        // the same i.
        ASSERT_EQ(writes.size(), c.writes.size()) << "first " << c.call.first;
        for (std::size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].port, c.writes[i].port) << i;
            EXPECT_EQ(writes[i].value, c.writes[i].value) << i;
        }
    }
}

TEST_F(PaletteDac, OneEntryRampLoadsOnlyItsEntry) {
    // A nonzero background makes stray writes visible: entry 8 holds a dark grey that a second
    // step to (40, 50, 60) would replace.
    load({0, 255, 0, 0, 0, 63, 63, 63});
    const std::array<uint8_t, 768> before = machine::dac();
    load({7, 7, 10, 20, 30, 40, 50, 60});
    for (int i = 0; i < 256; ++i) {
        const std::array<uint8_t, 3> expected =
            i == 7 ? std::array<uint8_t, 3>{10, 20, 30}
                   : std::array<uint8_t, 3>{before[3 * i], before[3 * i + 1], before[3 * i + 2]};
        EXPECT_EQ(entry(i), expected) << i;
    }
}
