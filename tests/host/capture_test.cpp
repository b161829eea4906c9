// Captures: indexed PNGs whose palette is the expanded DAC and whose indices are display
// memory, with mode 13h's pixel shape; RGB PNGs for the 16-bit mode; failed writes.
#include "host/capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "image/png.h"
#include "platform/pc.h"

namespace {

// The process id keeps test processes that run at the same time from writing to each other's
// files.
std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "/capture-" + std::to_string(getpid()) + "-" + name;
}

TEST(Capture, SixBitValuesExpandWithTheirTopBitsRepeated) {
    // Six bits become eight as v * 4 + v / 16: 15 gives 60 + 0, 16 gives 64 + 1, 62 gives 248 + 3.
    // The ends 0 and 63 land exactly on 0 and 255.
    const std::pair<uint8_t, uint8_t> table[] = {{0, 0},    {1, 4},    {15, 60}, {16, 65},
                                                 {32, 130}, {62, 251}, {63, 255}};
    for (const auto& [six, eight] : table) EXPECT_EQ(image::expandDac(six), eight) << int(six);
}

TEST(Capture, ModeThirteenIsAnIndexedPngOfDisplayMemory) {
    machine::powerOn({machine::TimerMode::frozen});
    pc::Registers regs;
    regs.ax = 0x13;
    pc::int10(regs);
    uint8_t* window = machine::conventionalMemory() + machine::graphicsWindow;
    // i * 31 alone would repeat every 256 bytes. Adding i >> 8 shifts each block of 256 by one
    // more, so misplaced data does not match by accident. 64000 is 320 x 200.
    for (int i = 0; i < 64000; ++i) window[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
    // Port 0x3C8 sets the first DAC entry to write. The 768 bytes sent to 0x3C9 then fill red,
    // green and blue of entries 0 to 255 in turn, and i % 64 keeps them within six bits.
    pc::outportb(0x3C8, 0);
    for (int i = 0; i < 768; ++i) pc::outportb(0x3C9, static_cast<uint8_t>(i % 64));
    // The frame has to be taken while the machine is on. Everything after powerOff works from this
    // frame alone.
    const machine::ScanOut frame = machine::scanOut();
    machine::powerOff();

    const std::string path = tempPath("13h.png");
    std::string error;
    ASSERT_TRUE(host::writeCapture(frame, path, &error)) << error;
    image::DecodedPng png;
    ASSERT_TRUE(image::readPng(path, &png, &error)) << error;
    std::filesystem::remove(path);
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 200);
    ASSERT_TRUE(png.indexed);
    EXPECT_EQ(png.indices, frame.indices);
    ASSERT_EQ(png.palette.size(), 256u);
    for (int e = 0; e < 256; ++e) {
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(png.palette[e][c], image::expandDac(frame.dac[3 * e + c])) << e;
        }
    }
    // 320 x 200 pixels fill a 4:3 screen, so a pixel is 5 wide to 6 high: 320 * 5 = 1600 to 200 *
    // 6 = 1200.
    EXPECT_EQ(png.aspect.x, 5u);
    EXPECT_EQ(png.aspect.y, 6u);
}

TEST(Capture, SixteenBitModeIsAnRgbPng) {
    machine::ScanOut frame;
    frame.kind = machine::ScanOut::Kind::rgb565;
    frame.width = 4;
    frame.height = 2;
    // 0x8410 holds 16, 32, 16 and widens to 132, 130, 132. 0x0020 is the lowest bit of the six-bit
    // green and gives 4, where a five-bit field would give 8.
    frame.rgb565 = {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0841, 0x0000, 0x8410, 0x0020};
    const std::string path = tempPath("rgb.png");
    std::string error;
    ASSERT_TRUE(host::writeCapture(frame, path, &error)) << error;
    image::DecodedPng png;
    ASSERT_TRUE(image::readPng(path, &png, &error)) << error;
    std::filesystem::remove(path);
    EXPECT_FALSE(png.indexed);
    const std::vector<uint8_t> rgb = {255, 255, 255, 255, 0, 0, 0,   255, 0,   0, 0, 255,
                                      8,   8,   8,   0,   0, 0, 132, 130, 132, 0, 4, 0};
    EXPECT_EQ(png.rgb, rgb);
}

TEST(Capture, TextFrameAndUnwritablePathFail) {
    std::string error;
    EXPECT_FALSE(host::writeCapture(machine::ScanOut{}, tempPath("text.png"), &error));
    EXPECT_FALSE(std::filesystem::exists(tempPath("text.png")));

    machine::ScanOut frame;
    frame.kind = machine::ScanOut::Kind::indexed8;
    frame.width = 2;
    frame.height = 1;
    frame.indices = {1, 2};
    // Emptied so that the check below proves this call wrote a message, not the one before it.
    error.clear();
    // The parent directory is never created, and the frame itself is complete with two indices for
    // 2 x 1 pixels, so the path is what makes the write fail.
    const std::string path = tempPath("no-such-dir") + "/x.png";
    EXPECT_FALSE(host::writeCapture(frame, path, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
