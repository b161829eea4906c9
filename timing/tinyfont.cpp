// A 3 x 5 font of the ten digits in 4 x 5 cells, drawn opaque and unclipped.
#include "timing/tinyfont.h"

#include <cstdio>
#include <cstring>

namespace {

// 5 rows of 40 one-bit pixels, most significant bit leftmost; digit d in columns 4d..4d+3.
const uint8_t miniDecimalData[25] = {
    0xE2, 0xEE, 0xAE, 0xEE, 0xEE,  //
    0xA2, 0x22, 0xA8, 0x82, 0xAA,  //
    0xA2, 0xE6, 0xEE, 0xE2, 0xEE,  //
    0xA2, 0x82, 0x22, 0xA2, 0xA2,  //
    0xE2, 0xEE, 0x2E, 0xE2, 0xEE,  //
};

constexpr int glyphCount = 10;
constexpr int glyphBytes = 20;  // 5 rows of 4 columns

// Digit d, row r, column k at 20d + 4r + k: 31 for a set pixel, 0 for a clear one.
uint8_t miniDecimalFonts[glyphCount * glyphBytes];

// One glyph cell at (x, y): glyph holds 20 bytes, or is null for a clear cell.
void drawCell(int64_t x, int64_t y, const uint8_t* glyph, const Screen* screen) {
    for (int r = 0; r < 5; ++r) {
        for (int k = 0; k < 4; ++k) {
            const uint8_t v = glyph ? glyph[4 * r + k] : 0;
            const int64_t pixel = (y + r) * screen->width + x + k;
            if (screen->bpp == 8) {
                screen->pixels[pixel] = v;
            } else {
                const uint16_t rgb = static_cast<uint16_t>((v << 11) | (v << 7) | v);
                std::memcpy(screen->pixels + 2 * pixel, &rgb, sizeof rgb);
            }
        }
    }
}

}  // namespace

void initTinyFonts() {
    static uint8_t miniDecimalPixels[200];
    for (int i = 0; i < 25; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            miniDecimalPixels[8 * i + bit] = (miniDecimalData[i] >> (7 - bit)) & 1;
        }
    }
    for (int d = 0; d < glyphCount; ++d) {
        for (int r = 0; r < 5; ++r) {
            for (int k = 0; k < 4; ++k) {
                miniDecimalFonts[glyphBytes * d + 4 * r + k] =
                    31 * miniDecimalPixels[40 * r + 4 * d + k];
            }
        }
    }
}

void drawNumber(int32_t x, int32_t y, int32_t value, Screen* screen) {
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, "%d", value);

    const bool drawable = screen->bpp == 8 || screen->bpp == 16;
    for (int i = 0; i < 10 && buffer[i] != '\0'; ++i) {
        if (!drawable) continue;
        // A character with no glyph (the minus sign) gets a clear cell: its index would
        // lie past the ten glyphs of the table.
        const unsigned g = static_cast<uint8_t>(buffer[i] - '0');
        const uint8_t* glyph = g < glyphCount ? miniDecimalFonts + glyphBytes * g : nullptr;
        drawCell(int64_t{x} + 4 * i, y, glyph, screen);
    }
}
