/*
 * Checks the step from a scanned-out machine frame to a picture of packed colours. renderScanOut
 * takes one of three routes by the frame's kind: indices looked up in the DAC, 16-bit pixels
 * widened directly, or text cells drawn from a font with attribute colours that also go through
 * the DAC. The colour helpers are tested alone first, then whole frames. sameScanOut is tested
 * separately, on frames that differ in one place at a time.
 */
#include "host/present.h"

#include <gtest/gtest.h>

#include "host/scaling.h"

namespace host {
namespace {

using Kind = machine::ScanOut::Kind;

// A frame of the given size with all indices zero, for tests to fill in. The cast comes before the
// multiplication so that the product is formed in size_t, not int.
machine::ScanOut indexedScan(int width, int height) {
    machine::ScanOut s;
    s.kind = Kind::indexed8;
    s.mode = 0x13;
    s.width = width;
    s.height = height;
    s.indices.assign(static_cast<std::size_t>(width) * height, 0);
    return s;
}

machine::ScanOut textScan() {
    machine::ScanOut s;
    s.kind = Kind::text;
    s.mode = 3;
    s.width = 80;
    s.height = 25;
    // Two bytes for each of the 80 x 25 cells: the character, then its attribute.
    s.indices.assign(80 * 25 * 2, 0);
    return s;
}

TEST(Present, DacWidensSixBitsLikeTheCapture) {
    std::array<uint8_t, 768> dac{};
    const uint8_t values[] = {0, 1, 31, 32, 62, 63};
    const uint8_t widened[] = {0, 4, 125, 130, 251, 255};
    for (int i = 0; i < 6; ++i) {
        dac[3 * i] = values[i];
        // Green runs through the values backwards while red and blue run forwards, so a decoder
        // that mixes up green with another channel fails. 31 widens to 31 * 4 + 1 = 125.
        dac[3 * i + 1] = values[5 - i];
        dac[3 * i + 2] = values[i];
        EXPECT_EQ(dacColour(dac, static_cast<uint8_t>(i)),
                  argb(widened[i], widened[5 - i], widened[i]));
    }
}

TEST(Present, Rgb565) {
    struct Case {
        uint16_t pixel;
        uint32_t colour;
    };
    const Case cases[] = {
        {0x0000, argb(0, 0, 0)},       {0xFFFF, argb(255, 255, 255)},
        {0xF800, argb(255, 0, 0)},     {0x07E0, argb(0, 255, 0)},
        {0x001F, argb(0, 0, 255)},     {0x0841, argb(8, 8, 8)},  // 1, 2, 1 at the bottom
        {0x8410, argb(132, 130, 132)},                           // 16, 32, 16: the middle
    };
    for (const Case& c : cases) EXPECT_EQ(rgb565Colour(c.pixel), c.colour) << std::hex << c.pixel;
}

TEST(Present, IndexedPicturesGoThroughTheDac) {
    machine::ScanOut s = indexedScan(4, 2);
    // An entry takes three bytes, so entry 7 starts at byte 21 with its red value. The full
    // six-bit value 63 widens to 255.
    s.dac[3 * 7] = 63;        // entry 7: red
    s.dac[3 * 200 + 2] = 63;  // entry 200: blue
    s.indices = {7, 200, 0, 7, 200, 200, 7, 0};
    Picture p;
    renderScanOut(s, &p);
    ASSERT_EQ(p.width, 4);
    ASSERT_EQ(p.height, 2);
    const uint32_t r = argb(255, 0, 0), b = argb(0, 0, 255), k = argb(0, 0, 0);
    EXPECT_EQ(p.pixels, (std::vector<uint32_t>{r, b, k, r, b, b, r, k}));
}

TEST(Present, SixteenBitPicturesAreFiveSixFive) {
    machine::ScanOut s;
    s.kind = Kind::rgb565;
    s.mode = 0x10E;
    s.vesa = true;
    s.width = 2;
    s.height = 1;
    s.rgb565 = {0xF800, 0x07E0};
    s.dac[0] = 63;  // the DAC plays no part
    Picture p;
    renderScanOut(s, &p);
    EXPECT_EQ(p.pixels, (std::vector<uint32_t>{argb(255, 0, 0), argb(0, 255, 0)}));
}

// Cells are 8 x 16 pixels, so 80 x 25 of them make 640 x 400 and cell n of the first row starts at
// x = 8n. The DAC value 42 widens to 42 * 4 + 2 = 170.
TEST(Present, TextCellsUseTheAttributeColoursThroughTheDac) {
    machine::ScanOut s = textScan();
    s.dac[3 * 1 + 2] = 42;   // attribute colour 1 (blue) is DAC 1
    s.dac[3 * 20 + 0] = 42;  // attribute colour 6 (brown) is DAC 20
    s.dac[3 * 63 + 0] = s.dac[3 * 63 + 1] = s.dac[3 * 63 + 2] = 63;  // 15 (white) is DAC 63
    s.indices[0] = 'A';
    s.indices[1] = 0x1F;  // white on blue
    s.indices[2] = ' ';
    s.indices[3] = 0xE6;  // blank, background brown (bit 7, blink, ignored)
    s.indices[4] = 0xDB;
    s.indices[5] = 0x0F;  // full block, white
    Picture p;
    renderScanOut(s, &p);
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 400);
    const uint32_t blue = argb(0, 0, 170), brown = argb(170, 0, 0), white = argb(255, 255, 255);
    auto at = [&](int x, int y) { return p.pixels[static_cast<std::size_t>(y) * 640 + x]; };
    EXPECT_EQ(at(0, 0), blue);    // the letter's cell margin: background
    EXPECT_EQ(at(4, 8), white);   // its body: foreground
    EXPECT_EQ(at(12, 8), brown);  // the blank: all background
    // Cell 2 covers x from 16 to 23 and y from 0 to 15. This pixel and the next one checked are
    // its opposite corners.
    EXPECT_EQ(at(16, 0), white);  // the full block: all foreground
    EXPECT_EQ(at(23, 15), white);
    EXPECT_EQ(at(24, 0), argb(0, 0, 0));  // an empty cell, attribute 0
    // Attribute colours are not DAC indices: 6 goes to 20, and the bright colours 8 and 15 go to
    // 56 and 63.
    EXPECT_EQ(textColourDacIndex(6), 20);
    EXPECT_EQ(textColourDacIndex(8), 56);
    EXPECT_EQ(textColourDacIndex(15), 63);
}

TEST(Present, SameScanOutComparesEverythingShown) {
    const machine::ScanOut a = indexedScan(4, 2);
    machine::ScanOut b = a;
    EXPECT_TRUE(sameScanOut(a, b));
    // The last index of the 4 x 2 picture and, further down, the last DAC byte are changed, so a
    // comparison that stops early fails. b is copied from a again before each change, which leaves
    // one difference at a time.
    b.indices[7] = 1;
    EXPECT_FALSE(sameScanOut(a, b));
    b = a;
    b.dac[767] = 1;
    EXPECT_FALSE(sameScanOut(a, b));
    b = a;
    // The mode number alone must count as a difference, even with the same size, pixels and
    // colours.
    b.mode = 0x100;
    EXPECT_FALSE(sameScanOut(a, b));
    EXPECT_FALSE(sameScanOut(a, textScan()));
}

TEST(Present, ShortDisplayDataDrawsBlackNotBeyond) {
    machine::ScanOut s = indexedScan(4, 2);
    // Three indices remain for eight pixels. The picture keeps its full size, and its last pixel,
    // which has no index, must be black without a read past the end of the data.
    s.indices.resize(3);
    Picture p;
    renderScanOut(s, &p);
    EXPECT_EQ(p.pixels.size(), 8u);
    EXPECT_EQ(p.pixels[7], argb(0, 0, 0));
}

}  // namespace
}  // namespace host
