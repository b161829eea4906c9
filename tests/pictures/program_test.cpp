// The program's own frame: the demo's entry run on the virtual PC with the timer frozen
// and Esc typed, as the executables run headless; what the screen showed last, with the
// DAC it showed it in, is the table's row for the executable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "shell/demo.h"
#include "tests/pictures/pinned.h"

namespace {

void expectProgramFrame(const std::string& program) {
    machine::powerOn({machine::TimerMode::frozen});
    machine::typeKey(27);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};
    EXPECT_EQ(demoMain(1, argv), 0);
    const machine::ScanOut frame = machine::lastGraphicsFrame();
    machine::powerOff();
    ASSERT_EQ(frame.kind, machine::ScanOut::Kind::indexed8);
    pinned::expectPicture(program, pinned::digestOf(program), frame.width, frame.height,
                          frame.indices, frame.dac);
}

#if RAYDEMO_USE_FLOAT
TEST(Program, Raydemo) {
    expectProgramFrame("raydemo");
}
#else
TEST(Program, RaydemoFixed) {
    expectProgramFrame("raydemo-fixed");
}
#endif

}  // namespace
