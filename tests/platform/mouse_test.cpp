// The mouse driver (int 33h): installed, buttons held, motion since the last call.
#include "tests/platform/powered.h"

namespace {

using Mouse = Powered;

pc::Registers mouse(uint16_t ax) {
    pc::Registers regs;
    regs.ax = ax;
    pc::int33(regs);
    return regs;
}

TEST_F(Mouse, ResetSaysInstalledWithTwoButtons) {
    machine::mouseMotion(5, 5);
    const pc::Registers r = mouse(0);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 2);
    EXPECT_EQ(mouse(0x0B).cx, 0);  // the reset forgot the motion
}

TEST_F(Mouse, MotionIsCountedUntilReadAndButtonsAreWhatIsHeld) {
    machine::mouseMotion(30, -4);
    machine::mouseMotion(-10, -6);
    machine::mouseButtons(1);
    EXPECT_EQ(mouse(3).bx, 1);
    pc::Registers r = mouse(0x0B);
    EXPECT_EQ(static_cast<int16_t>(r.cx), 20);
    EXPECT_EQ(static_cast<int16_t>(r.dx), -10);
    r = mouse(0x0B);
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(r.dx, 0);
    machine::mouseMotion(100000, -100000);  // held within the registers' range
    r = mouse(0x0B);
    EXPECT_EQ(static_cast<int16_t>(r.cx), 32767);
    EXPECT_EQ(static_cast<int16_t>(r.dx), -32768);
    machine::mouseButtons(2);
    EXPECT_EQ(mouse(3).bx, 2);
    machine::powerOn({machine::TimerMode::frozen});
    EXPECT_EQ(mouse(3).bx, 0);
}

}  // namespace
