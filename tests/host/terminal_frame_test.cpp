#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/present.h"
#include "host/terminal/frame.h"

namespace host {
namespace {

using Kind = machine::ScanOut::Kind;

// 320 x 200 in mode 13h, the left half DAC entry 1 (red), the right half entry 2 (green).
machine::ScanOut halves() {
    machine::ScanOut s;
    s.kind = Kind::indexed8;
    s.mode = 0x13;
    s.width = 320;
    s.height = 200;
    s.indices.resize(320 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) s.indices[y * 320 + x] = x < 160 ? 1 : 2;
    s.dac[3] = 63;
    s.dac[7] = 63;
    return s;
}

const TerminalCell& cellAt(const TerminalScreen& s, int col, int row) {
    return s.cells[static_cast<std::size_t>(row) * s.columns + col];
}

TEST(TerminalFrame, FitsFourToThreeIntoHalfBlockCells) {
    // 80 x 24 cells are 80 x 48 cell pixels; 4:3 of that is 64 x 48, 8 columns in.
    const TerminalScreen s = layoutTerminal(halves(), 80, 24, Aspect::crt4x3, true);
    ASSERT_EQ(s.cells.size(), 80u * 24);
    const uint32_t black = argb(0, 0, 0), red = argb(255, 0, 0), green = argb(0, 255, 0);
    EXPECT_EQ(cellAt(s, 7, 0).fg, black);
    EXPECT_EQ(cellAt(s, 8, 0).fg, red);
    EXPECT_EQ(cellAt(s, 8, 23).bg, red);
    EXPECT_EQ(cellAt(s, 39, 12).fg, red);
    EXPECT_EQ(cellAt(s, 40, 12).fg, green);
    EXPECT_EQ(cellAt(s, 71, 12).bg, green);
    EXPECT_EQ(cellAt(s, 72, 12).bg, black);
    EXPECT_STREQ(cellAt(s, 40, 12).glyph, "\u2580");
}

TEST(TerminalFrame, SquarePixelsAndAveraging) {
    // Square pixels: 320 x 200 into 80 x 48 is 77 x 48 (16:10), so a column covers about
    // 4.2 picture columns, and the one across the middle mixes red and green.
    const TerminalScreen s = layoutTerminal(halves(), 80, 24, Aspect::square, true);
    int mixed = 0;
    for (int col = 0; col < 80; ++col) {
        const uint32_t c = cellAt(s, col, 10).fg;
        if (redOf(c) != 0 && greenOf(c) != 0) ++mixed;
    }
    EXPECT_EQ(mixed, 1);
    EXPECT_EQ(cellAt(s, 0, 0).fg, argb(0, 0, 0));  // 77 columns from column 1
    EXPECT_EQ(cellAt(s, 1, 0).fg, argb(255, 0, 0));
    EXPECT_EQ(cellAt(s, 77, 0).fg, argb(0, 255, 0));
    EXPECT_EQ(cellAt(s, 78, 0).fg, argb(0, 0, 0));
}

TEST(TerminalFrame, TextModeShowsCharacters) {
    machine::ScanOut s;
    s.kind = Kind::text;
    s.width = 80;
    s.height = 25;
    s.indices.assign(80 * 25 * 2, 0);
    s.dac[3 * 7 + 0] = s.dac[3 * 7 + 1] = s.dac[3 * 7 + 2] = 42;
    const char* hello = "Hi\x01\xDB";
    for (int i = 0; i < 4; ++i) {
        s.indices[2 * i] = static_cast<uint8_t>(hello[i]);
        s.indices[2 * i + 1] = 0x07;
    }
    const TerminalScreen t = layoutTerminal(s, 40, 10, Aspect::crt4x3, true);  // clipped
    EXPECT_STREQ(cellAt(t, 0, 0).glyph, "H");
    EXPECT_STREQ(cellAt(t, 1, 0).glyph, "i");
    EXPECT_STREQ(cellAt(t, 2, 0).glyph, " ");
    EXPECT_STREQ(cellAt(t, 3, 0).glyph, "\u2588");
    EXPECT_EQ(cellAt(t, 0, 0).fg, argb(170, 170, 170));
    EXPECT_EQ(cellAt(t, 0, 0).bg, argb(0, 0, 0));
}

TEST(TerminalFrame, Xterm256NearestLooksNearest) {
    for (int i = 16; i < 256; ++i)
        ASSERT_EQ(xterm256(xtermColour(static_cast<uint8_t>(i))), i) << i;
    struct Case {
        uint32_t colour;
        int index;
    };
    const Case cases[] = {
        {argb(128, 128, 128), 244},  // the grey ramp's 128, not the cube's 135
        {argb(250, 250, 250), 231},  // white, not the ramp's 238
        {argb(0, 0, 230), 20},       // blue: the cube's blue, not a lighter violet
        {argb(3, 3, 3), 16},
    };
    for (const Case& c : cases) EXPECT_EQ(xterm256(c.colour), c.index) << std::hex << c.colour;
}

// Over a 4 x 4 tile the dithered colours keep the colour's hue and about its value; a grey
// stays grey.
TEST(TerminalFrame, DitheringKeepsTheHue) {
    const uint32_t colours[] = {argb(20, 24, 60), argb(60, 20, 50), argb(30, 90, 40),
                                argb(100, 100, 100), argb(200, 120, 40)};
    for (const uint32_t colour : colours) {
        int sum[3] = {0, 0, 0};
        bool grey = true;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const uint32_t d = ditherXterm256(colour, x, y);
                EXPECT_EQ(xtermColour(xterm256(d)), d);  // a palette colour
                sum[0] += redOf(d);
                sum[1] += greenOf(d);
                sum[2] += blueOf(d);
                grey = grey && redOf(d) == greenOf(d) && greenOf(d) == blueOf(d);
            }
        const int want[3] = {redOf(colour), greenOf(colour), blueOf(colour)};
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(sum[k] / 16.0, want[k], 12) << std::hex << colour;
        EXPECT_EQ(grey, want[0] == want[1] && want[1] == want[2]) << std::hex << colour;
    }
}

// On a 256-colour terminal every cell pixel is the dither of the colour a true-colour
// terminal gets there, at the pixel's own place in the tile: a hue the palette lacks (the
// hall's dark blue ceiling, the left half here) becomes a pattern of palette colours, not
// one flat nearest colour. The picture's margins stay black.
TEST(TerminalFrame, TwoHundredFiftySixColoursDitherEveryCellPixel) {
    machine::ScanOut scan = halves();
    scan.dac[3] = 0, scan.dac[4] = 0, scan.dac[5] = 20;   // entry 1: dark blue
    scan.dac[6] = 40, scan.dac[7] = 22, scan.dac[8] = 9;  // entry 2: brown
    const TerminalScreen truecolour = layoutTerminal(scan, 80, 24, Aspect::crt4x3, true);
    const TerminalScreen palette = layoutTerminal(scan, 80, 24, Aspect::crt4x3, false);
    ASSERT_EQ(palette.cells.size(), truecolour.cells.size());
    const uint32_t darkBlue = cellAt(truecolour, 8, 0).fg;
    std::set<uint32_t> blues;
    for (int row = 0; row < 24; ++row)
        for (int col = 0; col < 80; ++col) {
            SCOPED_TRACE("cell " + std::to_string(col) + ", " + std::to_string(row));
            const TerminalCell& t = cellAt(truecolour, col, row);
            const TerminalCell& p = cellAt(palette, col, row);
            ASSERT_EQ(p.fg, ditherXterm256(t.fg, col, 2 * row));
            ASSERT_EQ(p.bg, ditherXterm256(t.bg, col, 2 * row + 1));
            if (t.fg == darkBlue) blues.insert(p.fg);
        }
    EXPECT_EQ(cellAt(palette, 7, 12).fg, argb(0, 0, 0));
    EXPECT_GE(blues.size(), 2u) << "the dark blue is not dithered";
}

TEST(TerminalFrame, DrawsTrueColourAndOnlyWhatChanged) {
    TerminalScreen a{3, 2, {}};
    a.cells.assign(6, TerminalCell{argb(1, 2, 3), argb(4, 5, 6), "\u2580"});
    const std::string full = drawTerminal(a, nullptr, true);
    EXPECT_EQ(full,
              "\x1b[1;1H\x1b[38;2;1;2;3m\x1b[48;2;4;5;6m\u2580\u2580\u2580"
              "\x1b[2;1H\u2580\u2580\u2580");
    EXPECT_EQ(drawTerminal(a, &a, true), "");

    TerminalScreen b = a;
    b.cells[4].fg = argb(9, 9, 9);  // row 2, column 2
    EXPECT_EQ(drawTerminal(b, &a, true), "\x1b[2;2H\x1b[38;2;9;9;9m\x1b[48;2;4;5;6m\u2580");
    EXPECT_EQ(drawTerminal(b, &a, false), "\x1b[2;2H\x1b[38;5;232m\x1b[48;5;232m\u2580");

    TerminalScreen wider{4, 2, {}};
    wider.cells.assign(8, a.cells[0]);
    EXPECT_EQ(drawTerminal(wider, &a, true).substr(0, 6), "\x1b[1;1H");  // new size: all
}

TEST(TerminalFrame, TruecolorFromColorterm) {
    EXPECT_TRUE(terminalTruecolor("truecolor"));
    EXPECT_TRUE(terminalTruecolor("24bit"));
    EXPECT_FALSE(terminalTruecolor(nullptr));
    EXPECT_FALSE(terminalTruecolor(""));
    EXPECT_FALSE(terminalTruecolor("yes"));
}

}  // namespace
}  // namespace host
