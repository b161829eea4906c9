/*
 * Lays a scan-out out as terminal cells and writes the escape sequences that show them. Text pages
 * are copied cell by cell; graphics are rendered, averaged down to a canvas with two pixels per
 * cell, and dithered when the terminal has no 24-bit colour. Drawing compares the new cells with
 * the previous screen and emits the changed part of each row. The palette search rests on a lookup
 * table built at first use, and the ditherer keeps its last result per thread.
 */
#include "host/terminal/frame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/present.h"
#include "host/scaling.h"

namespace host {

namespace {

const char* const upperHalf = "\u2580";

// Average colour of the picture's pixels in [x0, x1) x [y0, y1) (at least one pixel).
uint32_t averageColour(const Picture& p, int x0, int x1, int y0, int y1) {
    // When the canvas is finer than the picture, the rounded bounds can coincide. Widening to one
    // pixel keeps the divisor from being zero and repeats the nearest picture pixel.
    x1 = std::max(x1, x0 + 1);
    y1 = std::max(y1, y0 + 1);
    uint32_t r = 0, g = 0, b = 0;
    for (int y = y0; y < y1; ++y) {
        const uint32_t* row = &p.pixels[static_cast<std::size_t>(y) * p.width];
        for (int x = x0; x < x1; ++x) {
            r += redOf(row[x]);
            g += greenOf(row[x]);
            b += blueOf(row[x]);
        }
    }
    const uint32_t n = static_cast<uint32_t>((x1 - x0) * (y1 - y0));
    // Adding n / 2 rounds to nearest; plain division would darken the whole picture slightly.
    return argb(static_cast<uint8_t>((r + n / 2) / n), static_cast<uint8_t>((g + n / 2) / n),
                static_cast<uint8_t>((b + n / 2) / n));
}

TerminalScreen layoutGraphics(const machine::ScanOut& scan, int columns, int rows, Aspect aspect,
                              bool truecolor) {
    TerminalScreen screen{columns, rows, {}};
    // Black is what remains in the margins around the fitted picture, and everywhere when the
    // picture is empty.
    screen.cells.assign(static_cast<std::size_t>(columns) * rows,
                        TerminalCell{argb(0, 0, 0), argb(0, 0, 0), upperHalf});
    Picture picture;
    renderScanOut(scan, &picture);
    if (picture.width <= 0 || picture.height <= 0) return screen;

    // A canvas of columns x 2 rows pixels, each about square on a usual terminal font.
    const Size canvas{columns, rows * 2};
    // On 80 x 25 cells the canvas is 80 x 50. A 320 x 200 picture with the 4:3 shape becomes 67 x
    // 50 at x = 6, y = 0.
    const Rect r = fitRect(canvas, logicalSize({picture.width, picture.height}, aspect));
    std::vector<uint32_t> pixels(static_cast<std::size_t>(canvas.width) * canvas.height,
                                 argb(0, 0, 0));
    for (int y = 0; y < r.height; ++y) {
        // The end of one range is the start of the next, so when shrinking no picture row is
        // skipped or counted twice. With 200 rows on 50 canvas rows, row 1 covers rows 4 to 7;
        // with 320 columns on 67, column 1 covers columns 4 to 8. The product is 64-bit so that it
        // can't overflow.
        const int y0 = static_cast<int>(int64_t{y} * picture.height / r.height);
        const int y1 = static_cast<int>(int64_t{y + 1} * picture.height / r.height);
        for (int x = 0; x < r.width; ++x) {
            const int x0 = static_cast<int>(int64_t{x} * picture.width / r.width);
            const int x1 = static_cast<int>(int64_t{x + 1} * picture.width / r.width);
            const int px = r.x + x, py = r.y + y;
            const uint32_t colour = averageColour(picture, x0, x1, y0, y1);
            // The dither takes the canvas position, not the picture's, so its 4 x 4 tile stays
            // fixed on the screen and unchanged colours give unchanged cells from frame to frame.
            pixels[static_cast<std::size_t>(py) * canvas.width + px] =
                truecolor ? colour : ditherXterm256(colour, px, py);
        }
    }
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < columns; ++col) {
            TerminalCell& cell = screen.cells[static_cast<std::size_t>(row) * columns + col];
            cell.fg = pixels[static_cast<std::size_t>(2 * row) * canvas.width + col];
            cell.bg = pixels[static_cast<std::size_t>(2 * row + 1) * canvas.width + col];
        }
    return screen;
}

// Characters of the text page the terminal can show as they are.
const char* textGlyph(uint8_t c) {
    // Cells keep only a pointer to their glyph, so the strings must outlive every screen. Each is
    // one character and a zero byte, the latter from static initialization. The initializer of
    // `ready` fills them once, even when several threads arrive together.
    static char ascii[95][2];
    static const bool ready = [] {
        for (int i = 0; i < 95; ++i) ascii[i][0] = static_cast<char>(32 + i);
        return true;
    }();
    (void)ready;
    // Bytes below 32 and the value 127 are left out because a terminal would act on them as
    // control characters, which would upset the cursor position drawTerminal relies on.
    if (c >= 32 && c <= 126) return ascii[c - 32];
    switch (c) {
        case 0xDB:
            return "\u2588";
        case 0xDC:
            return "\u2584";
        case 0xDF:
            return "\u2580";
        case 0xDD:
            return "\u258C";
        case 0xDE:
            return "\u2590";
        default:
            return " ";
    }
}

TerminalScreen layoutText(const machine::ScanOut& scan, int columns, int rows) {
    TerminalScreen screen{columns, rows, {}};
    screen.cells.assign(static_cast<std::size_t>(columns) * rows,
                        TerminalCell{argb(0, 0, 0), argb(0, 0, 0), " "});
    // Two bytes per cell, with the character first. A page shorter than width x height leaves the
    // cells it doesn't reach blank.
    const int cells = static_cast<int>(scan.indices.size() / 2);
    // Text isn't scaled: a smaller terminal cuts the page at the right and the bottom, a larger
    // one leaves blank cells there. The page is indexed by its own width, the screen by the
    // terminal's.
    for (int row = 0; row < std::min(rows, scan.height); ++row)
        for (int col = 0; col < std::min(columns, scan.width); ++col) {
            const int i = row * scan.width + col;
            if (i >= cells) continue;
            TerminalCell& cell = screen.cells[static_cast<std::size_t>(row) * columns + col];
            cell.fg = textForeground(scan, i);
            cell.bg = textBackground(scan, i);
            cell.glyph = textGlyph(scan.indices[static_cast<std::size_t>(i) * 2]);
        }
    return screen;
}

void appendColour(std::string& out, bool foreground, uint32_t c, bool truecolor) {
    char buf[32];
    // 38 selects the foreground and 48 the background. The longest sequence, with three 3-digit
    // channels, is 19 characters and fits the buffer.
    if (truecolor)
        std::snprintf(buf, sizeof buf, "\x1b[%d;2;%u;%u;%um", foreground ? 38 : 48, redOf(c),
                      greenOf(c), blueOf(c));
    else
        std::snprintf(buf, sizeof buf, "\x1b[%d;5;%um", foreground ? 38 : 48, xterm256(c));
    out += buf;
}

// The cube's six levels per channel; the grey ramp is 8, 18, ..., 238.
constexpr int cubeLevel[6] = {0, 95, 135, 175, 215, 255};

// Exact matches only; -1 tells xterm256 that the colour isn't a cube entry.
int cubeIndexOf(int level) {
    for (int i = 0; i < 6; ++i)
        if (cubeLevel[i] == level) return i;
    return -1;
}

struct Lab {
    float l, a, b;
};

// Undoes the sRGB transfer curve, since the matrices in oklab expect linear light. Near black the
// curve is a straight line, hence the two cases.
float linear(uint8_t channel) {
    const float c = channel / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Björn Ottosson's OKLab: distances in it follow how different colours look.
Lab oklab(uint32_t colour) {
    const float r = linear(redOf(colour)), g = linear(greenOf(colour)), b = linear(blueOf(colour));
    const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// The square root is left out, as it wouldn't change which of two distances is smaller.
float distance2(const Lab& x, const Lab& y) {
    return (x.l - y.l) * (x.l - y.l) + (x.a - y.a) * (x.a - y.a) + (x.b - y.b) * (x.b - y.b);
}

// The nearest entry for every colour at 5 bits per channel (32 KB, made once): the search
// over 240 entries is done ahead, not for each of a frame's pixels.
class NearestTable {
  public:
    // Palette position i stands for entry 16 + i, so the first 16 entries, which terminals let
    // users redefine, are never chosen. The table is indexed by 15 bits, five per channel with red
    // highest. On a tie the lower entry wins, because the comparison is strict.
    NearestTable() {
        std::array<Lab, 240> palette;
        for (int i = 0; i < 240; ++i) palette[i] = oklab(xtermColour(static_cast<uint8_t>(16 + i)));
        for (int r = 0; r < 32; ++r)
            for (int g = 0; g < 32; ++g)
                for (int b = 0; b < 32; ++b) {
                    const Lab c = oklab(argb(level(r), level(g), level(b)));
                    int best = 0;
                    for (int i = 1; i < 240; ++i)
                        if (distance2(c, palette[i]) < distance2(c, palette[best])) best = i;
                    table_[(r << 10) | (g << 5) | b] = static_cast<uint8_t>(16 + best);
                }
    }
    // Channels must lie in 0..255, or the packed index would leave the table; ditherXterm256
    // clamps for this reason.
    uint8_t operator()(int r, int g, int b) const {
        return table_[(cell(r) << 10) | (cell(g) << 5) | cell(b)];
    }

  private:
    // Both conversions round to nearest, so a cell's level leads back to the same cell: cell 16 is
    // level 4095 / 31 = 132, and 132 gives 4219 / 255 = 16.
    static uint8_t level(int cell) { return static_cast<uint8_t>((cell * 255 + 15) / 31); }
    static int cell(int v) { return (v * 31 + 127) / 255; }
    std::array<uint8_t, 32 * 32 * 32> table_{};
};

const NearestTable& nearestTable() {
    // Built at the first call, once even with several threads. Truecolor output doesn't come here
    // and so doesn't pay for it.
    static const NearestTable table;
    return table;
}

int luminance(uint32_t c) {
    // Weights in thousandths, giving 0..255000. It serves to order colours, so it isn't scaled
    // back.
    return 299 * redOf(c) + 587 * greenOf(c) + 114 * blueOf(c);
}

}  // namespace

TerminalScreen layoutTerminal(const machine::ScanOut& scan, int columns, int rows, Aspect aspect,
                              bool truecolor) {
    // A size of 0 or less becomes 1, so the screen returned can be larger than what was asked for.
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    if (scan.kind == machine::ScanOut::Kind::text) return layoutText(scan, columns, rows);
    return layoutGraphics(scan, columns, rows, aspect, truecolor);
}

uint32_t xtermColour(uint8_t index) {
    if (index >= 232) {
        const auto v = static_cast<uint8_t>(8 + 10 * (index - 232));
        return argb(v, v, v);
    }
    // Entries below 16 are treated as 16, black. The rest are base-6 digits: 196 gives i = 180,
    // digits 5, 0, 0, hence pure red.
    const int i = std::max(index, uint8_t{16}) - 16;
    return argb(static_cast<uint8_t>(cubeLevel[i / 36]), static_cast<uint8_t>(cubeLevel[i / 6 % 6]),
                static_cast<uint8_t>(cubeLevel[i % 6]));
}

uint8_t xterm256(uint32_t colour) {
    const int r = redOf(colour), g = greenOf(colour), b = blueOf(colour);
    // Palette colours are recognized exactly before the table is used, because its 5-bit rounding
    // could move one to a neighbouring entry. Dithered cells rely on this to come back as the
    // entry they were made from. Grey 128 gives 232 + 120 / 10 = 244.
    if (r == g && g == b && r >= 8 && r <= 238 && (r - 8) % 10 == 0)
        return static_cast<uint8_t>(232 + (r - 8) / 10);
    const int ri = cubeIndexOf(r), gi = cubeIndexOf(g), bi = cubeIndexOf(b);
    if (ri >= 0 && gi >= 0 && bi >= 0) return static_cast<uint8_t>(16 + 36 * ri + 6 * gi + bi);
    return nearestTable()(r, g, b);
}

uint32_t ditherXterm256(uint32_t colour, int x, int y) {
    static constexpr uint8_t bayer[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // Knoll's pattern dithering: each candidate is the entry nearest to the colour plus half
    // the error the candidates so far leave, so that together they approach it; ordered by
    // luminance, the tile's thresholds spread them evenly. Flat areas repeat one colour, so
    // the last colour's candidates are kept (per thread: layouts may run side by side).
    thread_local uint32_t lastColour = 0;
    // Without this flag a first colour equal to the initial lastColour would return candidates
    // that were never computed.
    thread_local bool haveLast = false;
    thread_local std::array<uint32_t, 16> candidates;
    if (!haveLast || colour != lastColour) {
        const int target[3] = {redOf(colour), greenOf(colour), blueOf(colour)};
        int error[3] = {0, 0, 0};
        int keys[16];
        for (int i = 0; i < 16; ++i) {
            int c[3];
            // The first candidate is the plain nearest entry, as the error is still zero. For grey
            // 100 the table gives 98, three times over, while the error grows 2, 4, 6. Half of 6
            // then asks for 103, which gives 108, and the error drops to -2. Taking only half
            // keeps the candidates close to the colour, and rounding away from zero lets even an
            // error of 1 count.
            for (int k = 0; k < 3; ++k) {  // half the error, rounded half away from zero
                const int half = (error[k] + (error[k] > 0) - (error[k] < 0)) / 2;
                c[k] = std::clamp(target[k] + half, 0, 255);
            }
            const uint32_t candidate = xtermColour(nearestTable()(c[0], c[1], c[2]));
            error[0] += target[0] - redOf(candidate);
            error[1] += target[1] - greenOf(candidate);
            error[2] += target[2] - blueOf(candidate);
            // Insertion by luminance; equal ones keep their order.
            const int key = luminance(candidate);
            int j = i;
            for (; j > 0 && keys[j - 1] > key; --j) {
                keys[j] = keys[j - 1];
                candidates[j] = candidates[j - 1];
            }
            keys[j] = key;
            candidates[j] = candidate;
        }
        lastColour = colour;
        haveLast = true;
    }
    // Rank 0 is the darkest candidate and 15 the brightest. The tile holds every rank once, so a
    // flat 4 x 4 area shows each of the 16 candidates exactly once. The masks repeat the tile
    // every four pixels.
    return candidates[bayer[y & 3][x & 3]];
}

std::string drawTerminal(const TerminalScreen& now, const TerminalScreen* before, bool truecolor) {
    // A changed size also forces a full draw, since the old cells can't be compared position by
    // position.
    const bool full = !before || before->columns != now.columns || before->rows != now.rows;
    std::string out;
    // Nothing is assumed about the colours an earlier call left set, so the first cell written
    // sets both. After that they carry over from cell to cell and from row to row, and only
    // changes are sent.
    bool haveColour = false;
    uint32_t fg = 0, bg = 0;
    for (int row = 0; row < now.rows; ++row) {
        const TerminalCell* cells = &now.cells[static_cast<std::size_t>(row) * now.columns];
        int first = 0, last = now.columns - 1;
        if (!full) {
            const TerminalCell* old = &before->cells[static_cast<std::size_t>(row) * now.columns];
            while (first < now.columns && cells[first] == old[first]) ++first;
            // Leaving here on an unchanged row matters for the loop below too: it has no bound of
            // its own and stops because cells[first] is known to differ.
            if (first == now.columns) continue;
            while (cells[last] == old[last]) --last;
        }
        char move[32];
        // Terminal positions count from 1. One move per row is enough, as each glyph advances the
        // cursor by a column; unchanged cells between the first and last difference are written
        // again.
        std::snprintf(move, sizeof move, "\x1b[%d;%dH", row + 1, first + 1);
        out += move;
        for (int col = first; col <= last; ++col) {
            const TerminalCell& c = cells[col];
            if (!haveColour || c.fg != fg) appendColour(out, true, c.fg, truecolor);
            if (!haveColour || c.bg != bg) appendColour(out, false, c.bg, truecolor);
            haveColour = true;
            fg = c.fg;
            bg = c.bg;
            out += c.glyph;
        }
    }
    return out;
}

bool terminalTruecolor(const char* colorterm) {
    // The pointer is null when the variable isn't set. The match is exact, including case.
    if (!colorterm) return false;
    const std::string_view v(colorterm);
    return v == "truecolor" || v == "24bit";
}

}  // namespace host
