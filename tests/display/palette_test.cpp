// The palette registers: what reaches ports 0x3C8 / 0x3C9, and what the DAC then holds.
#include <array>
#include <vector>

#include "tests/display/video_fixture.h"
#include "tests/support/port_writes.h"

namespace {

using Writes = support::PortWrites;
using support::portWrites;

// Reads back the three components the DAC holds for one entry, stored as consecutive bytes. The
// index is not wrapped here, so callers must pass 0 to 255.
std::array<uint8_t, 3> dacEntry(int index) {
    const auto dac = machine::dac();
    return {dac[3 * index], dac[3 * index + 1], dac[3 * index + 2]};
}

using PaletteTest = VideoTest;

TEST_F(PaletteTest, EmptyTableWritesOnlyTheIndexRegister) {
    const uint8_t table[3] = {1, 2, 3};
    // A count of zero still selects the start entry, but no data byte follows, so the DAC keeps
    // its power-on zeros.
    setPalFromTab(17, table, 0);
    EXPECT_EQ(portWrites(), (Writes{{0x3C8, 17}}));
    EXPECT_EQ(machine::dac(), (std::array<uint8_t, 768>{}));
}

TEST_F(PaletteTest, TableRunWrapsFromEntry255ToZero) {
    std::vector<uint8_t> table(30);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i + 1);
    setPalFromTab(250, table.data(), 10);
    const Writes writes = portWrites();
    // One index write plus 10 x 3 data bytes. The index is not sent again at the wrap: the DAC's
    // own advance after every third byte carries 255 to 0.
    ASSERT_EQ(writes.size(), 31u);
    EXPECT_EQ(writes[0], (std::pair<uint16_t, uint8_t>{0x3C8, 250}));
    for (size_t i = 0; i < 30; ++i)
        EXPECT_EQ(writes[1 + i], (std::pair<uint16_t, uint8_t>{0x3C9, table[i]}));
    for (int n = 0; n < 10; ++n) {
        const int entry = (250 + n) % 256;
        EXPECT_EQ(dacEntry(entry),
                  (std::array<uint8_t, 3>{table[3 * n], table[3 * n + 1], table[3 * n + 2]}))
            << "entry " << entry;
    }
    // The run covers 250 to 255 and then 0 to 3, so 4 and 249 are the neighbours an overlong or
    // misplaced run would hit.
    EXPECT_EQ(dacEntry(4), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(dacEntry(249), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(PaletteTest, TableBytesAreSentUnchanged) {
    // The DAC keeps 6 bits; the byte on the port is the table's own.
    const uint8_t table[3] = {0xFF, 0x40, 0x3F};
    setPalFromTab(0, table, 1);
    EXPECT_EQ(portWrites(), (Writes{{0x3C8, 0}, {0x3C9, 0xFF}, {0x3C9, 0x40}, {0x3C9, 0x3F}}));
    // Masked to 6 bits, 0xFF gives 63, 0x40 gives 0 and 0x3F stays 63.
    EXPECT_EQ(dacEntry(0), (std::array<uint8_t, 3>{63, 0, 63}));
}

TEST_F(PaletteTest, SingleColourSetsOneEntry) {
    setSingleColorPal(200, 10, 20, 30);
    EXPECT_EQ(portWrites(), (Writes{{0x3C8, 200}, {0x3C9, 10}, {0x3C9, 20}, {0x3C9, 30}}));
    EXPECT_EQ(dacEntry(200), (std::array<uint8_t, 3>{10, 20, 30}));
}

TEST_F(PaletteTest, GradientWithLastBelowFirstWritesNothing) {
    // Unlike the empty table, an empty gradient does not even write the index register.
    setGradPal(10, 9, 0, 0, 0, 63, 63, 63);
    EXPECT_TRUE(portWrites().empty());
}

TEST_F(PaletteTest, GradientOfOneEntryIsTheClampedStartColour) {
    setGradPal(5, 5, -3, 70, 10, 0, 0, 0);
    EXPECT_EQ(portWrites(), (Writes{{0x3C8, 5}, {0x3C9, 0}, {0x3C9, 63}, {0x3C9, 10}}));
}

TEST_F(PaletteTest, GradientCarriesTheClampedValueOn) {
    setGradPal(0, 9, -10, 0, 63, 63, 0, 0);
    // The red step comes from the unclamped ends: (63 + 10) / 9 = 8 in whole numbers. It is added
    // to the clamped start 0, giving 8, 16 and so on; carrying -10 on would give 0, 0, 6. At entry
    // 8 the sum 64 is clamped to 63.
    const std::array<uint8_t, 10> red = {0, 8, 16, 24, 32, 40, 48, 56, 63, 63};
    const std::array<uint8_t, 10> blue = {63, 56, 49, 42, 35, 28, 21, 14, 7, 0};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(dacEntry(i), (std::array<uint8_t, 3>{red[i], 0, blue[i]})) << "entry " << i;
    }
    // The index register is written before every entry.
    const Writes writes = portWrites();
    // Ten entries of one index write and three data bytes.
    ASSERT_EQ(writes.size(), 40u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(writes[4 * i], (std::pair<uint16_t, uint8_t>{0x3C8, static_cast<uint8_t>(i)}));
    }
}

TEST_F(PaletteTest, GradientIndexAbove255ReachesTheDacAsItsLowByte) {
    setGradPal(254, 258, 0, 0, 0, 40, 40, 40);  // steps of exactly 10
    std::vector<uint8_t> indices;
    for (const auto& [port, value] : portWrites()) {
        if (port == 0x3C8) indices.push_back(value);
    }
    // 256, 257 and 258 keep only their low byte, so the ramp continues at entries 0, 1 and 2.
    EXPECT_EQ(indices, (std::vector<uint8_t>{254, 255, 0, 1, 2}));
    EXPECT_EQ(dacEntry(254), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(dacEntry(255), (std::array<uint8_t, 3>{10, 10, 10}));
    EXPECT_EQ(dacEntry(0), (std::array<uint8_t, 3>{20, 20, 20}));
    EXPECT_EQ(dacEntry(1), (std::array<uint8_t, 3>{30, 30, 30}));
    EXPECT_EQ(dacEntry(2), (std::array<uint8_t, 3>{40, 40, 40}));
}

}  // namespace
