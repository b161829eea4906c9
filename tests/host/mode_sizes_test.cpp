// Every mode the virtual PC can be in, as the hosts size it: the window's shape and size on
// a few desktops, and the terminal's cells for the largest VESA mode.
#include <gtest/gtest.h>

#include "host/present.h"
#include "host/scaling.h"
#include "host/terminal/frame.h"
#include "tests/host/print.h"

namespace host {
namespace {

// The window for each mode: the 16:10 ones 4:3 by default, the others square; without a
// scale the largest whole one that leaves a margin; an asked scale cut to what fits, and a
// mode larger than the desktop at scale 1 fitted into it.
TEST(ModeSizes, WindowForEveryMode) {
    struct Case {
        Size picture;
        Aspect aspect;
        int scale;  // 0: none asked
        Size desktop;
        bool known;  // the desktop's usable area could be asked for
        Size window;
        bool lowered;
    };
    const Size fullHd{1920, 1080}, xga{1024, 768};
    const Case cases[] = {
        {{320, 200}, Aspect::crt4x3, 0, fullHd, true, {960, 720}, false},
        {{640, 400}, Aspect::crt4x3, 0, fullHd, true, {640, 480}, false},
        {{640, 400}, Aspect::square, 0, fullHd, true, {1280, 800}, false},
        {{640, 480}, Aspect::crt4x3, 0, fullHd, true, {640, 480}, false},
        {{800, 600}, Aspect::crt4x3, 0, fullHd, true, {800, 600}, false},
        {{1024, 768}, Aspect::crt4x3, 0, fullHd, true, {1024, 768}, false},
        {{1280, 1024}, Aspect::crt4x3, 0, fullHd, true, {1280, 1024}, false},
        {{1280, 1024}, Aspect::square, 0, {2560, 1440}, true, {1280, 1024}, false},
        {{640, 400}, Aspect::crt4x3, 2, fullHd, true, {1280, 960}, false},
        {{640, 400}, Aspect::crt4x3, 3, fullHd, true, {1280, 960}, true},
        {{800, 600}, Aspect::crt4x3, 2, fullHd, true, {800, 600}, true},
        {{640, 400}, Aspect::crt4x3, 0, xga, true, {640, 480}, false},
        {{1024, 768}, Aspect::crt4x3, 0, xga, true, {1024, 768}, false},
        {{1280, 1024}, Aspect::crt4x3, 0, xga, true, {960, 768}, false},
        {{1280, 1024}, Aspect::crt4x3, 1, xga, true, {960, 768}, true},
        {{1280, 1024}, Aspect::crt4x3, 0, {1280, 720}, true, {900, 720}, false},
        {{1280, 1024}, Aspect::crt4x3, 0, xga, false, {1280, 1024}, false},
    };
    for (const Case& c : cases) {
        const WindowSize w =
            windowSize(logicalSize(c.picture, c.aspect), c.scale, c.desktop, c.known);
        EXPECT_EQ(w.size, c.window)
            << c.picture.width << "x" << c.picture.height << " scale " << c.scale << " on "
            << c.desktop.width << "x" << c.desktop.height;
        EXPECT_EQ(w.lowered, c.lowered)
            << c.picture.width << "x" << c.picture.height << " scale " << c.scale;
    }
}

// 1280 x 1024 in 80 x 24 cells (80 x 48 cell pixels): square pixels, 60 x 48, centred;
// each cell pixel the mean of the picture pixels it covers.
TEST(ModeSizes, TerminalFitsTheLargestMode) {
    machine::ScanOut s;
    s.kind = machine::ScanOut::Kind::indexed8;
    s.mode = 0x107;
    s.vesa = true;
    s.width = 1280;
    s.height = 1024;
    s.indices.assign(std::size_t{1280} * 1024, 1);
    s.dac[3] = 63;  // entry 1 red
    const TerminalScreen t = layoutTerminal(s, 80, 24, Aspect::crt4x3, true);
    ASSERT_EQ(t.cells.size(), 80u * 24);
    const auto at = [&](int col, int row) { return t.cells[std::size_t(row) * 80 + col]; };
    const uint32_t black = argb(0, 0, 0), red = argb(255, 0, 0);
    EXPECT_EQ(at(9, 0).fg, black);
    EXPECT_EQ(at(10, 0).fg, red);
    EXPECT_EQ(at(69, 23).bg, red);
    EXPECT_EQ(at(70, 23).bg, black);
}

}  // namespace
}  // namespace host
