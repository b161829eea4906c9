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
