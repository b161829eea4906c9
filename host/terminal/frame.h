// What the terminal shows, as character cells, and the text that draws them.
//
// Graphics modes: each cell is the upper half block U+2580 with the foreground the upper
// pixel and the background the lower one, so a cell holds two square-ish pixels. The
// picture is fitted into the terminal in its shape (4:3 or square pixels), each cell pixel
// the average of the picture pixels it covers. On a 256-colour terminal each cell pixel is
// then one palette colour of an ordered pattern whose colours average to it, so that hues
// the palette lacks (the hall's dark blue ceiling) stay hues instead of turning grey. Text mode:
// the 80 x 25 cells themselves, characters 32..126 as they are, the rest as blanks (the block
// characters as blocks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/machine.h"

namespace host {

struct TerminalCell {
    uint32_t fg = 0;  // ARGB
    uint32_t bg = 0;
    const char* glyph = " ";  // UTF-8 of one character, a literal
    friend bool operator==(const TerminalCell& a, const TerminalCell& b) {
        return a.fg == b.fg && a.bg == b.bg && std::string_view(a.glyph) == b.glyph;
    }
};

struct TerminalScreen {
    int columns = 0;
    int rows = 0;
    std::vector<TerminalCell> cells;  // row after row
};

// The cells of `scan` on a terminal of columns x rows (each at least 1); without
// truecolor, graphics cells hold palette colours (ditherXterm256).
TerminalScreen layoutTerminal(const machine::ScanOut& scan, int columns, int rows, Aspect aspect,
                              bool truecolor);

// The xterm 256-colour palette's 6 x 6 x 6 cube and grey ramp (16..255): entry `index`, and
// the entry nearest to `colour` by perceptual distance (OKLab). A palette colour is its
// own entry.
uint32_t xtermColour(uint8_t index);
uint8_t xterm256(uint32_t colour);

// Ordered pattern dithering onto the palette: `colour` at pixel (x, y) as one of 16
// palette colours whose mean is nearest to it, chosen by the pixel's place in a 4 x 4
// Bayer tile; a tile of one colour averages to about that colour.
uint32_t ditherXterm256(uint32_t colour, int x, int y);

// Escape sequences that bring a terminal showing `before` (null: unknown, draw all) to
// `now`; only rows and runs of cells that changed are written. Colours are 24-bit
// (38;2 / 48;2) or the 256-colour palette (38;5 / 48;5).
std::string drawTerminal(const TerminalScreen& now, const TerminalScreen* before, bool truecolor);

// Whether the terminal says it takes 24-bit colour (COLORTERM truecolor or 24bit).
bool terminalTruecolor(const char* colorterm);

}  // namespace host
