// What both display back ends share: turning a scan-out into colours.
//
// Colours are 0xAARRGGBB words (alpha always 0xFF), the layout of SDL's ARGB8888.
// 8-bit modes go through the DAC (6-bit values widened to 8 bits the way the capture
// does it); the 16-bit mode is 5:6:5; text mode is drawn as 8 x 16 cells.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace host {

constexpr uint32_t argb(uint8_t r, uint8_t g, uint8_t b) {
    return 0xFF000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}
constexpr uint8_t redOf(uint32_t c) {
    return static_cast<uint8_t>(c >> 16);
}
constexpr uint8_t greenOf(uint32_t c) {
    return static_cast<uint8_t>(c >> 8);
}
constexpr uint8_t blueOf(uint32_t c) {
    return static_cast<uint8_t>(c);
}

// DAC entry `index` as a colour.
uint32_t dacColour(const std::array<uint8_t, 768>& dac, uint8_t index);
// A 5:6:5 pixel as a colour; every channel's top bits repeat into its low bits.
uint32_t rgb565Colour(uint16_t pixel);

// Text mode: each cell is a character byte then an attribute byte (low nibble foreground,
// bits 4..6 background, bit 7 blink, shown as steady). The 16 attribute colours reach the
// DAC through the attribute controller's power-on table.
constexpr int textCellWidth = 8;
constexpr int textCellHeight = 16;
uint8_t textColourDacIndex(int attributeColour);  // 0..15
uint32_t textForeground(const machine::ScanOut& text, int cell);
uint32_t textBackground(const machine::ScanOut& text, int cell);

// A picture in colours at the scan-out's own resolution (text: 8 x 16 pixels per cell).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // row after row
};
void renderScanOut(const machine::ScanOut& scan, Picture* out);

// Whether two scan-outs show the same thing (mode, size, pixels or cells, and DAC).
bool sameScanOut(const machine::ScanOut& a, const machine::ScanOut& b);

}  // namespace host
