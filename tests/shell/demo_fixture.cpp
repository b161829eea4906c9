/*
 * Powers a virtual PC on and off around each test, feeds the demo its keys and arguments, and
 * supplies the pictures to compare. A test runs the demo first, then reads the last graphics frame
 * and has the same renderer draw again into a private buffer. The machine and the renderers'
 * set-up are shared state, so that order matters.
 */
#include "tests/shell/demo_fixture.h"

#include "display/screen.h"
#include "raytrace/raytrac0.h"
#include "raytrace/raytrac1.h"
#include "shell/demo.h"
#include "timing/tinyfont.h"

void DemoTest::SetUp() {
    machine::powerOn({machine::TimerMode::frozen});
}

void DemoTest::TearDown() {
    machine::powerOff();
}

int DemoTest::runDemo(const std::vector<std::string>& args, const std::vector<TypedKey>& keys) {
    for (const TypedKey& key : keys) {
        if (key.extended) {
            machine::typeExtendedKey(key.code);
        } else {
            machine::typeKey(key.code);
        }
    }
    std::vector<std::string> storage = {"raydemo"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into storage, so it must be complete by now: growing it later could move
    // the strings.
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return demoMain(static_cast<int>(storage.size()), argv.data());
}

std::vector<uint8_t> DemoTest::shownPicture() {
    const machine::ScanOut frame = machine::lastGraphicsFrame();
    EXPECT_EQ(frame.kind, machine::ScanOut::Kind::indexed8);
    EXPECT_EQ(frame.width, 320);
    EXPECT_EQ(frame.height, 200);
    return frame.indices;
}

std::vector<uint8_t> DemoTest::fixedPicture(int32_t subdiv, int32_t time) {
    // 320 * 200 pixels of one byte each; screen only borrows this memory.
    std::vector<uint8_t> pixels(64000);
    Screen screen = {320, 200, 8, pixels.data()};
    raytraceRun1(&screen, time, subdiv);
    return pixels;
}

std::vector<uint8_t> DemoTest::floatPicture() {
    std::vector<uint8_t> pixels(64000);
    Screen screen = {320, 200, 8, pixels.data()};
    raytraceRun0(&screen, 0);
    return pixels;
}

std::vector<uint8_t> DemoTest::withCounter(std::vector<uint8_t> picture, int32_t fps) {
    Screen screen = {320, 200, 8, picture.data()};
    drawNumber(8, 8, fps, &screen);
    return picture;
}
