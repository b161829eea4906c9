// The entry in the build that starts with the floating-point renderer.
#include "tests/shell/demo_fixture.h"

namespace {

TEST_F(DemoTest, HallIsRenderedWithoutArguments) {
    machine::typeKey(27);
    EXPECT_EQ(runDemo({}, {}), 0);
    EXPECT_EQ(shownPicture(), floatPicture());
    const auto calls = machine::biosCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].ax, 0x03);
}

// "1" and "2" reach only the fixed-point renderer: the hall is the same.
TEST_F(DemoTest, LevelArgumentLeavesTheHallAlone) {
    EXPECT_EQ(runDemo({"2", "-f"}, {{27}}), 0);
    EXPECT_EQ(shownPicture(), floatPicture());
}

}  // namespace

namespace {

// Animating, the hall is drawn again every pass and presented once per pass, whole, with
// the counter over it; its rows are not presented one by one.
TEST_F(DemoTest, AnimatedHallPresentsOncePerPass) {
    std::vector<std::vector<uint8_t>> frames;
    machine::Config config;
    config.timer = machine::TimerMode::frozen;
    config.onPresent = [&](uint64_t) { frames.push_back(machine::scanOut().indices); };
    machine::powerOn(config);
    EXPECT_EQ(runDemo({"-a"}, {{'x'}, {27}}), 0);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[1] == withCounter(floatPicture(), 0));
}

// Without -a every finished row is presented, then each pass presents once.
TEST_F(DemoTest, HallPresentsEveryRowWithoutAnimation) {
    int presents = 0;
    machine::Config config;
    config.timer = machine::TimerMode::frozen;
    config.onPresent = [&](uint64_t) { ++presents; };
    machine::powerOn(config);
    runDemo({}, {{'x'}, {27}});
    EXPECT_EQ(presents, 200 + 2);
}

}  // namespace
