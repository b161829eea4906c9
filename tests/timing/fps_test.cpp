// The frame-rate counter: windows of one second on the timer's tick count.
#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"
#include "timing/timer.h"
#include "timing/tinyfont.h"

namespace {

class FpsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        machine::powerOn({machine::TimerMode::frozen});
        initTimer();
        initTinyFonts();
    }
    void TearDown() override {
        deinitTimer();
        machine::powerOff();
    }

    // The number drawFps draws now, compared against drawNumber's own picture of `value`.
    void expectShown(int32_t value) {
        std::vector<uint8_t> shown(64 * 16), want(64 * 16);
        Screen s = {64, 16, 8, shown.data()};
        Screen w = {64, 16, 8, want.data()};
        drawFps(&s);
        drawNumber(8, 8, value, &w);
        EXPECT_EQ(shown, want) << "expected " << value;
    }

    static void ticks(int n) {
        for (int i = 0; i < n; ++i) machine::deliverTick();
    }
    static void frames(int n) {
        std::vector<uint8_t> pixels(64 * 16);
        Screen s = {64, 16, 8, pixels.data()};
        for (int i = 0; i < n; ++i) drawFps(&s);
    }
};

TEST_F(FpsTest, ZeroUntilTheFirstSecondHasPassed) {
    frames(10);
    ticks(99);
    expectShown(0);
}

TEST_F(FpsTest, FiftyFramesInOneSecond) {
    frames(49);
    ticks(100);  // the 50th call comes at 1.00 s and closes the window
    expectShown(50);
}

TEST_F(FpsTest, FirstCallAfterFiveSecondsGivesZero) {
    ticks(500);
    expectShown(0);  // 1 x 1000 / 5000
}

TEST_F(FpsTest, WithinAWindowThePreviousValueIsShown) {
    frames(24);
    ticks(100);
    expectShown(25);
    frames(9);
    ticks(50);
    expectShown(25);  // counted, not yet a window
    ticks(50);
    expectShown(11);  // 9 + the one at 1.5 s + this one, over 1.00 s
}

TEST_F(FpsTest, WindowSpansTheWrapOfTheMillisecondCount) {
    setTimerTicks(429496729);  // 4,294,967,290 ms: a window closes here
    frames(1);
    ticks(100);      // the count wraps to 994 ms: 1,000 ms have passed
    expectShown(1);  // 1 x 1000 / 1000
}

}  // namespace
