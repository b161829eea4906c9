// The window's record key as the frame hooks carry it out: a numbered GIF of what the screen
// shows between two presses, even when the program presents nothing meanwhile (the finished
// hall waits for a key), and one still running when the demo ends is kept.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "host/frame_hooks.h"
#include "image/gif.h"
#include "platform/pc.h"
#include "tests/support/temp_folder.h"

namespace {

class RecordKey : public support::TempFolder {
  protected:
    void SetUp() override {
        TempFolder::SetUp();
        host::setProgramName("raydemo");
        machine::powerOn({machine::TimerMode::real});
        pc::Registers regs;
        regs.ax = 0x13;
        pc::int10(regs);
        std::memset(machine::conventionalMemory() + machine::graphicsWindow, 7, 64000);
    }
    void TearDown() override {
        machine::powerOff();
        TempFolder::TearDown();
    }
};

// Until the virtual clock has gone `ms` past where it was.
void waitVirtualMs(uint64_t ms) {
    const uint64_t from = host::virtualMs(machine::timerClocks());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (host::virtualMs(machine::timerClocks()) < from + ms &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST_F(RecordKey, AStillPictureIsRecordedForAsLongAsTheRecordingRuns) {
    host::Options options;
    options.captureDir = dir.string();
    host::FrameHooks hooks(options, {});
    ASSERT_TRUE(hooks.toggleRecording());
    waitVirtualMs(300);
    EXPECT_FALSE(hooks.toggleRecording());

    image::DecodedGif gif;
    std::string error;
    ASSERT_TRUE(image::readGif(path("raydemo0000.gif").string(), &gif, &error)) << error;
    ASSERT_EQ(gif.frames.size(), 1u);
    EXPECT_EQ(gif.frames[0].indices, std::vector<uint8_t>(64000, 7));
    EXPECT_GE(gif.frames[0].delayCs, 30);  // from the first press, not from the second

    // The next one takes the next number, and is kept when the demo ends first.
    ASSERT_TRUE(hooks.toggleRecording());
    EXPECT_EQ(hooks.finish(), 0);
    EXPECT_TRUE(image::readGif(path("raydemo0001.gif").string(), &gif, &error)) << error;
}

}  // namespace
