// The walk (-w) on the virtual PC: its vector-9 handler in place while it runs and gone at
// the end, keys made at the keyboard controller passed on to the BIOS (Esc ends the walk),
// and the camera moved by the time a key is held.
#include <atomic>
#include <cmath>
#include <thread>

#include "shell/demo.h"
#include "tests/shell/demo_fixture.h"

namespace {

constexpr machine::KeyboardKey upKey{0x48, true, 0x48};
constexpr machine::KeyboardKey escKey{0x01, false, 27};

TEST_F(DemoTest, TheWalkMovesByTheHeldTimeAndPutsTheBiosHandlerBack) {
    int frame = 0;
    bool walkHandlerSeen = false;
    machine::Config config;
    config.timer = machine::TimerMode::perFrame;  // 10 ms a frame
    config.onPresent = [&](uint64_t) {
        ++frame;
        if (frame == 1) walkHandlerSeen = !machine::isBiosKeyboardHandler(machine::vector(9));
        if (frame == 2) machine::keyDown(upKey);
        if (frame == 52) machine::keyUp(upKey.makeCode);
        if (frame == 60) machine::keyDown(escKey);
    };
    machine::powerOn(config);
    EXPECT_EQ(runDemo({"-w"}, {}), 0);
    EXPECT_TRUE(walkHandlerSeen);
    EXPECT_TRUE(machine::isBiosKeyboardHandler(machine::vector(9)));
    // The walk kept its own key; the BIOS got Esc from its handler, and the main loop read it.
    EXPECT_EQ(machine::keysRead(), (std::vector<uint8_t>{27}));
    raytrac0::HallCamera camera;
    ASSERT_TRUE(demoShownCamera(&camera));
    // Held over 50 frames of 10 ms: half a second at the walking speed, straight ahead.
    EXPECT_EQ(camera.x, 0);
    EXPECT_EQ(camera.y, 0);
    EXPECT_NEAR(camera.z, 10, 1e-4);
    EXPECT_EQ(camera.yaw, 0);
}

TEST_F(DemoTest, ADragWithTheLeftButtonLooksAround) {
    int frame = 0;
    machine::Config config;
    config.timer = machine::TimerMode::perFrame;
    config.onPresent = [&](uint64_t) {
        ++frame;
        if (frame == 2) machine::mouseMotion(7, 7);  // no button: no look
        if (frame == 3) {
            machine::mouseButtons(1);
            machine::mouseMotion(40, -20);
        }
        if (frame == 4) machine::mouseButtons(0);
        if (frame == 6) machine::keyDown(escKey);
    };
    machine::powerOn(config);
    EXPECT_EQ(runDemo({"-w"}, {}), 0);
    raytrac0::HallCamera camera;
    ASSERT_TRUE(demoShownCamera(&camera));
    EXPECT_EQ(camera.yaw, 10);   // 40 mickeys right at a quarter degree each
    EXPECT_EQ(camera.pitch, 5);  // 20 up
    EXPECT_EQ(camera.z, 0);
}

// v in the walk as with -a: each pass waits for the next retrace and presents as it begins.
TEST_F(DemoTest, WalkingWithVsyncWaitsForEachRetrace) {
    std::vector<uint64_t> beams;
    machine::Config config;
    config.timer = machine::TimerMode::frozen;
    config.video = machine::VideoClock::manual;
    config.onPresent = [&](uint64_t) { beams.push_back(machine::videoClockDots()); };
    machine::powerOn(config);
    std::atomic<bool> done{false};
    std::thread beam([&] {
        while (!done) machine::advanceVideoClockToAwaitedEdge(5);
    });
    runDemo({"-w"}, {{'v'}, {'x'}, {27}});
    done = true;
    beam.join();
    const uint64_t frame = machine::dotsPerFrame;
    const uint64_t r = machine::retraceStartLine * machine::dotsPerLine;
    EXPECT_EQ(beams, (std::vector<uint64_t>{r, r + frame, r + 2 * frame}));
}

// The walk's handler acknowledges its own keys (one EOI a byte) and chains the others: the
// BIOS's acknowledges are not the program's port I/O.
TEST_F(DemoTest, TheWalkAcknowledgesOnlyItsOwnKeys) {
    int frame = 0;
    machine::Config config;
    config.timer = machine::TimerMode::frozen;
    config.onPresent = [&](uint64_t) {
        if (++frame == 3) {
            machine::keyDown(upKey);
            machine::keyUp(upKey.makeCode);
            machine::keyDown(escKey);
        }
    };
    machine::powerOn(config);
    EXPECT_EQ(runDemo({"-w"}, {}), 0);
    int acknowledges = 0;
    for (const machine::PortWrite& w : machine::portWrites()) {
        if (w.port == 0x20 && w.value == 0x20) {
            ++acknowledges;
        } else {
            EXPECT_TRUE(w.port == 0x43 || w.port == 0x40 || w.port == 0x3C8 || w.port == 0x3C9)
                << std::hex << w.port;
        }
    }
    EXPECT_EQ(acknowledges, 2);  // up's make and break
    EXPECT_EQ(machine::keysRead(), (std::vector<uint8_t>{27}));
    EXPECT_EQ(frame, 4);  // Esc read in the next pass, which presents
}

}  // namespace
