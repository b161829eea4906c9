/*
 * Turns a scan-out into rows of ARGB pixels. renderScanOut chooses the path by kind: text cells
 * become blocks coloured through attribute, table and DAC; 8-bit indices go through the DAC;
 * 16-bit pixels are converted directly. When the scan-out holds less data than its size calls for,
 * the rest of the picture is black.
 */
#include "host/present.h"

#include <algorithm>

#include "image/png.h"

namespace host {

uint32_t dacColour(const std::array<uint8_t, 768>& dac, uint8_t index) {
    // Three bytes per entry: index 255 starts at 765 and its last byte is 767, the end of the
    // array.
    const uint8_t* entry = &dac[index * 3u];
    return argb(image::expandDac(entry[0]), image::expandDac(entry[1]), image::expandDac(entry[2]));
}

uint32_t rgb565Colour(uint16_t pixel) {
    const unsigned r = (pixel >> 11) & 31u;
    const unsigned g = (pixel >> 5) & 63u;
    const unsigned b = pixel & 31u;
    // Repeating the top bits stretches the range to its full width: 31 gives 248 | 7 = 255 and 16
    // gives 128 | 4 = 132, where a plain shift would stop at 248.
    return argb(static_cast<uint8_t>((r << 3) | (r >> 2)),
                static_cast<uint8_t>((g << 2) | (g >> 4)),
                static_cast<uint8_t>((b << 3) | (b >> 2)));
}

uint8_t textColourDacIndex(int attributeColour) {
    // The EGA-compatible mapping mode 3 starts with: brown (6) is DAC 20, the bright
    // colours 8..15 are DAC 56..63.
    static constexpr std::array<uint8_t, 16> table{0,  1,  2,  3,  4,  5,  20, 7,
                                                   56, 57, 58, 59, 60, 61, 62, 63};
    return table[static_cast<unsigned>(attributeColour) & 15u];
}

static uint8_t attributeOf(const machine::ScanOut& text, int cell) {
    // The attribute is the odd byte of the pair. Nothing checks the cell here, so callers keep it
    // below half the size of indices.
    return text.indices[static_cast<std::size_t>(cell) * 2 + 1];
}

uint32_t textForeground(const machine::ScanOut& text, int cell) {
    return dacColour(text.dac, textColourDacIndex(attributeOf(text, cell) & 15));
}

uint32_t textBackground(const machine::ScanOut& text, int cell) {
    // Bit 7 is masked off, so a background is 0..7. Attribute 0x9E gives foreground 14 (DAC 62)
    // and background 1 (DAC 1).
    return dacColour(text.dac, textColourDacIndex((attributeOf(text, cell) >> 4) & 7));
}

// Which part of a text cell the character's foreground covers. There is no font: a
// character shows as a block in its colour, the block characters as themselves.
static bool inGlyph(uint8_t character, int x, int y) {
    switch (character) {
        case 0x00:
        case 0x20:
        case 0xFF:
            return false;
        case 0xDB:  // full block
            return true;
        case 0xDC:  // lower half
            return y >= textCellHeight / 2;
        case 0xDF:  // upper half
            return y < textCellHeight / 2;
        case 0xDD:  // left half
            return x < textCellWidth / 2;
        case 0xDE:  // right half
            return x >= textCellWidth / 2;
        default:  // the body of a letter: inside the cell's margins
            // Columns 1..6 and rows 4..12 of the cell, so neighbouring letters stay apart.
            return x >= 1 && x < textCellWidth - 1 && y >= 4 && y < textCellHeight - 3;
    }
}

static void renderText(const machine::ScanOut& scan, Picture* out) {
    out->width = scan.width * textCellWidth;
    out->height = scan.height * textCellHeight;
    out->pixels.assign(static_cast<std::size_t>(out->width) * out->height, argb(0, 0, 0));
    // Cells without both of their bytes are not drawn and keep the black assigned above. A width
    // of 0 makes this 0, so the divisions by width below are not reached.
    const int cells = std::min(scan.width * scan.height, static_cast<int>(scan.indices.size() / 2));
    for (int cell = 0; cell < cells; ++cell) {
        const uint8_t character = scan.indices[static_cast<std::size_t>(cell) * 2];
        const uint32_t fg = textForeground(scan, cell);
        const uint32_t bg = textBackground(scan, cell);
        const int left = (cell % scan.width) * textCellWidth;
        const int top = (cell / scan.width) * textCellHeight;
        for (int y = 0; y < textCellHeight; ++y) {
            uint32_t* row = &out->pixels[static_cast<std::size_t>(top + y) * out->width + left];
            for (int x = 0; x < textCellWidth; ++x) row[x] = inGlyph(character, x, y) ? fg : bg;
        }
    }
}

void renderScanOut(const machine::ScanOut& scan, Picture* out) {
    if (scan.kind == machine::ScanOut::Kind::text) {
        renderText(scan, out);
        return;
    }
    out->width = scan.width;
    out->height = scan.height;
    const std::size_t count = static_cast<std::size_t>(scan.width) * scan.height;
    out->pixels.resize(count);
    if (scan.kind == machine::ScanOut::Kind::indexed8) {
        // Converting the 256 entries once leaves one lookup per pixel.
        std::array<uint32_t, 256> colours;
        for (int i = 0; i < 256; ++i) colours[i] = dacColour(scan.dac, static_cast<uint8_t>(i));
        const std::size_t n = std::min(count, scan.indices.size());
        for (std::size_t i = 0; i < n; ++i) out->pixels[i] = colours[scan.indices[i]];
        // A reused Picture keeps its old pixels through resize, so the part without data must be
        // overwritten.
        std::fill(out->pixels.begin() + static_cast<std::ptrdiff_t>(n), out->pixels.end(),
                  argb(0, 0, 0));
    } else {
        const std::size_t n = std::min(count, scan.rgb565.size());
        for (std::size_t i = 0; i < n; ++i) out->pixels[i] = rgb565Colour(scan.rgb565[i]);
        std::fill(out->pixels.begin() + static_cast<std::ptrdiff_t>(n), out->pixels.end(),
                  argb(0, 0, 0));
    }
}

bool sameScanOut(const machine::ScanOut& a, const machine::ScanOut& b) {
    // The small fields come first, so a change of mode or size is found before the pixel data is
    // compared.
    return a.kind == b.kind && a.mode == b.mode && a.vesa == b.vesa && a.width == b.width &&
           a.height == b.height && a.dac == b.dac && a.indices == b.indices && a.rgb565 == b.rgb565;
}

}  // namespace host
