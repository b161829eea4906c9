// The hall in the VESA modes: a size argument sets the mode, the hall is drawn at that size
// and every present goes through the bank window.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "display/screen.h"
#include "raytrace/raytrac0.h"
#include "tests/shell/demo_fixture.h"
#include "tests/support/sanitized.h"

namespace {

struct VesaCase {
    const char* arg;
    uint16_t mode;
    int width;
    int height;
    uint16_t windowMoves;  // per present: the full banks and the one after them
};

const VesaCase vesaCases[] = {
    {"640x400", 0x100, 640, 400, 4},      {"640x480", 0x101, 640, 480, 5},
    {"800x600", 0x103, 800, 600, 8},      {"1024x768", 0x105, 1024, 768, 13},
    {"1280x1024", 0x107, 1280, 1024, 21},
};

void PrintTo(const VesaCase& c, std::ostream* os) {
    *os << c.arg;
}

class VesaDemoTest : public DemoTest, public ::testing::WithParamInterface<VesaCase> {};

// The mode set, then for each present (every row, then the pass that reads Esc) the window
// at banks 0, 1, ... in order, then text mode; the screen shows the hall at that size.
TEST_P(VesaDemoTest, HallIsPresentedThroughTheBanks) {
    const VesaCase& c = GetParam();
    if (support::sanitized && c.width > 640) GTEST_SKIP() << "large sizes: default build only";
    EXPECT_EQ(runDemo({c.arg}, {{27}}), 0);

    const auto calls = machine::biosCalls();
    const std::size_t presents = std::size_t(c.height) + 1;
    ASSERT_EQ(calls.size(), 2 + presents * c.windowMoves);
    EXPECT_EQ(calls.front().ax, 0x4F02);
    EXPECT_EQ(calls.front().bx, c.mode);
    EXPECT_EQ(calls.back().ax, 0x03);
    for (std::size_t i = 1; i + 1 < calls.size(); ++i) {
        const uint16_t bank = static_cast<uint16_t>((i - 1) % c.windowMoves);
        ASSERT_EQ(calls[i].ax, 0x4F05) << "call " << i;
        ASSERT_EQ(calls[i].bx, 0) << "call " << i;
        ASSERT_EQ(calls[i].dx, bank) << "call " << i;
    }

    const machine::ScanOut frame = machine::lastGraphicsFrame();
    EXPECT_EQ(frame.mode, c.mode);
    ASSERT_EQ(frame.width, c.width);
    ASSERT_EQ(frame.height, c.height);
    std::vector<uint8_t> hall(std::size_t(c.width) * c.height);
    Screen screen = {c.width, c.height, 8, hall.data()};
    raytraceRun0(&screen, 0);
    EXPECT_TRUE(frame.indices == hall);
}

INSTANTIATE_TEST_SUITE_P(Sizes, VesaDemoTest, ::testing::ValuesIn(vesaCases),
                         [](const auto& info) { return std::string("Mode") + info.param.arg; });

// Only the whole size of an 8-bit VESA entry sets a mode; anything else is ignored.
TEST_F(DemoTest, OtherSizesKeepMode13h) {
    EXPECT_EQ(runDemo({"640X400", "320x200", "640x4000", "x480", "320x200x16", "640x400 "}, {{27}}),
              0);
    const auto calls = machine::biosCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].ax, 0x13);
    EXPECT_EQ(shownPicture(), floatPicture());
}

// A later size overrides an earlier one.
TEST_F(DemoTest, LastSizeArgumentWins) {
    EXPECT_EQ(runDemo({"1280x1024", "640x400"}, {{27}}), 0);
    const auto calls = machine::biosCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].ax, 0x4F02);
    EXPECT_EQ(calls[0].bx, 0x100);
}

}  // namespace
