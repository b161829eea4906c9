// The VGA's input status register on a beam clock driven by hand, the sleeping poll, and
// the present hook with the timer ticking once per presented frame.
#include <atomic>
#include <thread>
#include <vector>

#include "tests/platform/powered.h"

namespace {

constexpr uint16_t inputStatus = 0x3DA;
constexpr uint8_t retrace = 0x08;
constexpr uint8_t blank = 0x01;

class Retrace : public ::testing::Test {
  protected:
    void SetUp() override {
        machine::Config config;
        config.timer = machine::TimerMode::frozen;
        config.video = machine::VideoClock::manual;
        machine::powerOn(config);
    }
    void TearDown() override { machine::powerOff(); }

    // Moves the manual beam to `dots` within the frame it is in, from the frame's start.
    static void beamTo(uint64_t line, uint64_t dot) {
        const uint64_t now = machine::videoClockDots() % machine::dotsPerFrame;
        const uint64_t target = line * machine::dotsPerLine + dot;
        machine::advanceVideoClock((target + machine::dotsPerFrame - now) % machine::dotsPerFrame);
    }
};

TEST_F(Retrace, StatusBitsFollowTheBeam) {
    struct Case {
        uint64_t line, dot;
        uint8_t status;
    };
    const Case cases[] = {
        {0, 0, 0},       {0, 639, 0},       {0, 640, blank},           {399, 639, 0},
        {400, 0, blank}, {411, 799, blank}, {412, 0, retrace | blank}, {413, 799, retrace | blank},
        {414, 0, blank}, {448, 799, blank},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << " dot " << c.dot);
        beamTo(c.line, c.dot);
        EXPECT_EQ(pc::inportb(inputStatus), c.status);
    }
    // A frame later it reads the same: 449 lines of 800 dots at 25.175 MHz, 70.09 Hz.
    beamTo(412, 0);
    machine::advanceVideoClock(machine::dotsPerFrame);
    EXPECT_EQ(pc::inportb(inputStatus), retrace | blank);
    EXPECT_NEAR(double(machine::dotClockHz) / machine::dotsPerFrame, 70.09, 0.01);
    EXPECT_TRUE(machine::portWrites().empty());  // reads leave the port log alone
}

// The classic wait: out of any retrace in progress, then into the next one. With nobody
// moving the beam but the loop's own sleeps, every wait ends exactly at a retrace's start.
TEST_F(Retrace, PollingLoopSleepsToTheNextRetrace) {
    std::atomic<bool> done{false};
    std::vector<uint64_t> ends;
    std::thread cpu([&] {
        for (int frame = 0; frame < 3; ++frame) {
            while (pc::inportb(inputStatus) & retrace) {
            }
            while (!(pc::inportb(inputStatus) & retrace)) {
            }
            ends.push_back(machine::videoClockDots());
        }
        done = true;
    });
    int edges = 0;
    while (!done) edges += machine::advanceVideoClockToAwaitedEdge(10);
    cpu.join();
    const uint64_t start = machine::retraceStartLine * machine::dotsPerLine;
    EXPECT_EQ(ends, (std::vector<uint64_t>{start, start + machine::dotsPerFrame,
                                           start + 2 * machine::dotsPerFrame}));
    // Each frame: the shown area's end, then the retrace (and out of it, and a new frame).
    EXPECT_EQ(edges, 2 + 4 * 2);
}

TEST_F(Retrace, PerFrameTimerTicksOncePerPresentedFrame) {
    std::vector<uint64_t> presentedAt;
    machine::Config config;
    config.timer = machine::TimerMode::perFrame;
    config.onPresent = [&](uint64_t at) { presentedAt.push_back(at); };
    machine::powerOn(config);
    pc::outportb(0x43, 0x34);
    pc::outportb(0x40, 0x9B);
    pc::outportb(0x40, 0x2E);
    for (int i = 0; i < 3; ++i) pc::framePresented();
    EXPECT_EQ(machine::biosTicks(), 3u);
    EXPECT_EQ(machine::timerClocks(), 3u * 11931);
    // The hook sees the clock as it was at the present, before that frame's tick.
    EXPECT_EQ(presentedAt, (std::vector<uint64_t>{0, 11931, 2 * 11931}));
}

TEST_F(Retrace, OtherTimersDoNotTickOnPresent) {
    pc::framePresented();  // frozen
    EXPECT_EQ(machine::irqsDelivered(), 0u);
    EXPECT_EQ(machine::timerClocks(), 0u);
    machine::deliverTick();  // the default divisor, by hand
    EXPECT_EQ(machine::timerClocks(), 65536u);
}

}  // namespace
