#include "host/terminal/frame.h"

#include <algorithm>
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
    return argb(static_cast<uint8_t>((r + n / 2) / n), static_cast<uint8_t>((g + n / 2) / n),
                static_cast<uint8_t>((b + n / 2) / n));
}

TerminalScreen layoutGraphics(const machine::ScanOut& scan, int columns, int rows, Aspect aspect) {
    TerminalScreen screen{columns, rows, {}};
    screen.cells.assign(static_cast<std::size_t>(columns) * rows,
                        TerminalCell{argb(0, 0, 0), argb(0, 0, 0), upperHalf});
    Picture picture;
    renderScanOut(scan, &picture);
    if (picture.width <= 0 || picture.height <= 0) return screen;

    // A canvas of columns x 2 rows pixels, each about square on a usual terminal font.
    const Size canvas{columns, rows * 2};
    const Rect r = fitRect(canvas, logicalSize({picture.width, picture.height}, aspect));
    std::vector<uint32_t> pixels(static_cast<std::size_t>(canvas.width) * canvas.height,
                                 argb(0, 0, 0));
    for (int y = 0; y < r.height; ++y) {
        const int y0 = static_cast<int>(int64_t{y} * picture.height / r.height);
        const int y1 = static_cast<int>(int64_t{y + 1} * picture.height / r.height);
        for (int x = 0; x < r.width; ++x) {
            const int x0 = static_cast<int>(int64_t{x} * picture.width / r.width);
            const int x1 = static_cast<int>(int64_t{x + 1} * picture.width / r.width);
            pixels[static_cast<std::size_t>(r.y + y) * canvas.width + r.x + x] =
                averageColour(picture, x0, x1, y0, y1);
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
    static char ascii[95][2];
    static const bool ready = [] {
        for (int i = 0; i < 95; ++i) ascii[i][0] = static_cast<char>(32 + i);
        return true;
    }();
    (void)ready;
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
    const int cells = static_cast<int>(scan.indices.size() / 2);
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
    if (truecolor)
        std::snprintf(buf, sizeof buf, "\x1b[%d;2;%u;%u;%um", foreground ? 38 : 48, redOf(c),
                      greenOf(c), blueOf(c));
    else
        std::snprintf(buf, sizeof buf, "\x1b[%d;5;%um", foreground ? 38 : 48, xterm256(c));
    out += buf;
}

// The cube's six levels per channel.
constexpr int cubeLevel[6] = {0, 95, 135, 175, 215, 255};

int nearestCubeIndex(int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (std::abs(cubeLevel[i] - v) < std::abs(cubeLevel[best] - v)) best = i;
    return best;
}

int distance2(int r, int g, int b, int r2, int g2, int b2) {
    return (r - r2) * (r - r2) + (g - g2) * (g - g2) + (b - b2) * (b - b2);
}

}  // namespace

TerminalScreen layoutTerminal(const machine::ScanOut& scan, int columns, int rows, Aspect aspect) {
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    if (scan.kind == machine::ScanOut::Kind::text) return layoutText(scan, columns, rows);
    return layoutGraphics(scan, columns, rows, aspect);
}

uint8_t xterm256(uint32_t colour) {
    const int r = redOf(colour), g = greenOf(colour), b = blueOf(colour);
    const int ri = nearestCubeIndex(r), gi = nearestCubeIndex(g), bi = nearestCubeIndex(b);
    const int cube = 16 + 36 * ri + 6 * gi + bi;
    const int cubeDistance = distance2(r, g, b, cubeLevel[ri], cubeLevel[gi], cubeLevel[bi]);
    // Grey ramp 232..255: 8, 18, ..., 238.
    const int mean = (r + g + b) / 3;
    const int greyIndex = std::clamp((mean - 8 + 5) / 10, 0, 23);
    const int grey = 8 + 10 * greyIndex;
    const int greyDistance = distance2(r, g, b, grey, grey, grey);
    return static_cast<uint8_t>(greyDistance < cubeDistance ? 232 + greyIndex : cube);
}

std::string drawTerminal(const TerminalScreen& now, const TerminalScreen* before, bool truecolor) {
    const bool full = !before || before->columns != now.columns || before->rows != now.rows;
    std::string out;
    bool haveColour = false;
    uint32_t fg = 0, bg = 0;
    for (int row = 0; row < now.rows; ++row) {
        const TerminalCell* cells = &now.cells[static_cast<std::size_t>(row) * now.columns];
        int first = 0, last = now.columns - 1;
        if (!full) {
            const TerminalCell* old = &before->cells[static_cast<std::size_t>(row) * now.columns];
            while (first < now.columns && cells[first] == old[first]) ++first;
            if (first == now.columns) continue;
            while (cells[last] == old[last]) --last;
        }
        char move[32];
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
    if (!colorterm) return false;
    const std::string_view v(colorterm);
    return v == "truecolor" || v == "24bit";
}

}  // namespace host
