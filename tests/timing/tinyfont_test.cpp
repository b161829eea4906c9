// The digit font: glyph shapes, cell placement, the three depths, and characters without
// a glyph.
#include "timing/tinyfont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The ten glyphs, rows 0..4, first three columns; the fourth column is always clear.
const char* const glyphs[10][5] = {
    {"111", "101", "101", "101", "111"}, {"001", "001", "001", "001", "001"},
    {"111", "001", "111", "100", "111"}, {"111", "001", "011", "001", "111"},
    {"101", "101", "111", "001", "001"}, {"111", "100", "111", "001", "111"},
    {"111", "100", "111", "101", "111"}, {"111", "001", "001", "001", "001"},
    {"111", "101", "111", "101", "111"}, {"111", "101", "111", "001", "111"},
};

// Differs from both values a cell writes at 8 bits, 31 and 0, so a pixel that was cleared can be
// told from one that was never written.
constexpr uint8_t untouched = 0xCC;

// The screen points into this object's own bytes, so a copy's screen would still draw into the
// original.
struct Canvas {
    int width, height, bpp;
    std::vector<uint8_t> bytes;
    Screen screen;
    Canvas(int w, int h, int depth)
        : width(w), height(h), bpp(depth), bytes(size_t(w) * h * depth / 8, untouched) {
        screen = {w, h, depth, bytes.data()};
    }
    // Right only at 8 bits, where one byte is one pixel.
    uint8_t at(int x, int y) const { return bytes[size_t(y) * width + x]; }
};

// The expected 8-bit canvas after drawing `cells` (a digit, or -1 for a clear cell) at (x, y).
std::vector<uint8_t> expected8(const Canvas& c, int x, int y, const std::vector<int>& cells) {
    // Starting from the fill value makes the comparison cover the pixels around the cells too, so
    // a stray write fails the test.
    std::vector<uint8_t> bytes(c.bytes.size(), untouched);
    for (size_t i = 0; i < cells.size(); ++i) {
        for (int r = 0; r < 5; ++r) {
            for (int k = 0; k < 4; ++k) {
                // The sign is tested first, so that -1 never indexes the glyph table.
                const bool set = cells[i] >= 0 && k < 3 && glyphs[cells[i]][r][k] == '1';
                // On a canvas 48 wide with x = y = 1, the second cell's row 2, column 0 lands at
                // (1 + 2) * 48 + 1 + 4 = 149.
                bytes[size_t(y + r) * c.width + x + 4 * i + k] = set ? 31 : 0;
            }
        }
    }
    return bytes;
}

// "-5" becomes {-1, 5}.
std::vector<int> digitsOf(const std::string& text) {
    std::vector<int> cells;
    for (char ch : text) cells.push_back(ch >= '0' && ch <= '9' ? ch - '0' : -1);
    return cells;
}

TEST(TinyFont, ZeroIsOneCellAt8Bits) {
    initTinyFonts();
    Canvas c(20, 16, 8);
    drawNumber(8, 8, 0, &c.screen);
    EXPECT_EQ(c.bytes, expected8(c, 8, 8, {0}));
    EXPECT_EQ(c.at(8, 8), 31);
    EXPECT_EQ(c.at(9, 9), 0);  // the hole of the 0
    // Column 11 is the cell's fourth: it must be cleared to 0, not left at the fill value.
    for (int r = 8; r <= 12; ++r) EXPECT_EQ(c.at(11, r), 0);
}

struct NumberCase {
    int32_t value;
    std::string cells;  // characters drawn, '-' for a clear cell
};

// GoogleTest finds this overload by argument-dependent lookup and shows the number as the
// parameter's value.
void PrintTo(const NumberCase& n, std::ostream* os) {
    *os << n.value;
}

class DrawNumberTest : public ::testing::TestWithParam<NumberCase> {};

// Ten cells from x = 1 fill columns 1 to 40 and leave a border. An eleventh would take columns 41
// to 44, still on the canvas, so drawing it would show up as a mismatch.
TEST_P(DrawNumberTest, CellsFollowEachOtherFourColumnsApart) {
    initTinyFonts();
    const NumberCase& n = GetParam();
    Canvas c(48, 7, 8);
    drawNumber(1, 1, n.value, &c.screen);
    EXPECT_EQ(c.bytes, expected8(c, 1, 1, digitsOf(n.cells)));
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, DrawNumberTest,
    ::testing::Values(NumberCase{2147483647, "2147483647"}, NumberCase{1234567890, "1234567890"},
                      NumberCase{7, "7"},
                      // No glyph for the minus sign: a clear cell, nothing read past the font.
                      NumberCase{-5, "-5"},
                      // Eleven characters: the tenth is the last drawn.
                      NumberCase{-2147483647 - 1, "-214748364"}));

TEST(TinyFont, SixteenBitsDrawsWhiteOnBlack) {
    initTinyFonts();
    Canvas c(8, 6, 16);
    drawNumber(0, 0, 1, &c.screen);
    for (int r = 0; r < 6; ++r) {
        for (int k = 0; k < 8; ++k) {
            uint16_t pixel;
            std::memcpy(&pixel, c.bytes.data() + 2 * (r * 8 + k), 2);
            // Row 5 and columns 4 to 7 lie outside the single cell and keep the fill in both
            // bytes. A set pixel is 31 << 11 | 31 << 7 | 31 = 0xFF9F.
            const uint16_t want = r == 5 || k >= 4 ? uint16_t(untouched << 8 | untouched)
                                  : glyphs[1][r][k] == '1' && k < 3 ? uint16_t(0xFF9F)
                                                                    : uint16_t(0);
            EXPECT_EQ(pixel, want) << "row " << r << " column " << k;
        }
    }
}

TEST(TinyFont, OtherDepthsDrawNothing) {
    initTinyFonts();
    for (int bpp : {4, 24, 32}) {
        Canvas c(16, 6, bpp);
        drawNumber(0, 0, 88, &c.screen);
        EXPECT_EQ(c.bytes, std::vector<uint8_t>(c.bytes.size(), untouched)) << bpp << " bpp";
    }
}

// The glyph table has static storage and starts zeroed, so both digits write 0 over the fill. This
// holds only while nothing in the process has called initTinyFonts.
TEST(TinyFont, BeforeInitialisationCellsAreClear) {
    Canvas c(12, 5, 8);
    drawNumber(0, 0, 42, &c.screen);
    EXPECT_EQ(c.bytes, expected8(c, 0, 0, {-1, -1}));
}

TEST(TinyFont, SecondInitialisationChangesNothing) {
    initTinyFonts();
    initTinyFonts();
    // Exactly ten cells wide, and the number drawn uses each digit once, so every glyph is
    // compared.
    Canvas c(40, 5, 8);
    drawNumber(0, 0, 1234567890, &c.screen);
    EXPECT_EQ(c.bytes, expected8(c, 0, 0, digitsOf("1234567890")));
}

}  // namespace
