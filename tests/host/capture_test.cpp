// Captures: the screenshot's PNG (scanout_png_test.cpp) of display memory as the virtual PC
// shows it; a text frame and a failed write refused.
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

// What the virtual PC shows, set through the BIOS and the DAC's ports, is what the capture
// holds. (The PNG itself, its palette expansion and pixel shape: tests/image and the
// screenshot tests.)
TEST(Capture, ModeThirteenIsAnIndexedPngOfDisplayMemory) {
    machine::powerOn({machine::TimerMode::frozen});
    pc::Registers regs;
    regs.ax = 0x13;
    pc::int10(regs);
    uint8_t* window = machine::conventionalMemory() + machine::graphicsWindow;
    for (int i = 0; i < 64000; ++i) window[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
    pc::outportb(0x3C8, 0);
    for (int i = 0; i < 768; ++i) pc::outportb(0x3C9, static_cast<uint8_t>(i % 64));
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
}

// A text frame is no capture, and a write that fails is reported, with nothing left.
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
