// The entry in the build that starts with the fixed-point renderer: command line, keys,
// start-up and shutdown as the virtual PC records them.
#include <array>
#include <atomic>
#include <thread>

#include "platform/pc.h"
#include "tests/shell/demo_fixture.h"
#include "tests/support/port_writes.h"

namespace {

constexpr uint8_t esc = 27;

using Writes = support::PortWrites;
using support::portWrites;

TEST_F(DemoTest, EscWaitingAtStartStillRendersAndPresents) {
    EXPECT_EQ(runDemo({}, {{esc}}), 0);
    EXPECT_EQ(shownPicture(), fixedPicture(4));
    EXPECT_EQ(machine::keysPending(), 0u);
}

TEST_F(DemoTest, StartUpAndShutdownAtTheHardware) {
    runDemo({}, {{esc}});

    // Mode 13h in, colour text out: no other BIOS call.
    const auto calls = machine::biosCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].ax, 0x13);
    EXPECT_EQ(calls[1].ax, 0x03);
    EXPECT_EQ(machine::videoState().mode, 3);

    // The timer's rate first, then the palette, and the standard rate last.
    const Writes writes = portWrites();
    ASSERT_GE(writes.size(), 6u);
    EXPECT_EQ(Writes(writes.begin(), writes.begin() + 3),
              (Writes{{0x43, 0x34}, {0x40, 0x9B}, {0x40, 0x2E}}));
    EXPECT_EQ(Writes(writes.end() - 3, writes.end()),
              (Writes{{0x43, 0x34}, {0x40, 0x00}, {0x40, 0x00}}));
    for (auto it = writes.begin() + 3; it != writes.end() - 3; ++it) {
        EXPECT_TRUE(it->first == 0x3C8 || it->first == 0x3C9) << "port " << it->first;
    }
    EXPECT_TRUE(machine::isBiosTimerHandler(machine::vector(8)));
    EXPECT_EQ(machine::pitDivisor(), 65536u);
    EXPECT_FALSE(machine::nearPointersEnabled());

    // The palette the picture was shown with is the effect's.
    const machine::ScanOut frame = machine::lastGraphicsFrame();
    EXPECT_EQ(frame.dac, machine::dac());
    EXPECT_EQ(
        (std::array<uint8_t, 3>{frame.dac[3 * 63], frame.dac[3 * 63 + 1], frame.dac[3 * 63 + 2]}),
        (std::array<uint8_t, 3>{51, 23, 63}));
}

// The levels give different pictures, so the command-line table below can tell them apart.
TEST_F(DemoTest, RefinementLevelsDrawDifferentPictures) {
    runDemo({}, {{esc}});
    const std::vector<uint8_t> level1 = fixedPicture(1), level2 = fixedPicture(2);
    const std::vector<uint8_t> level4 = fixedPicture(4);
    EXPECT_NE(level1, level2);
    EXPECT_NE(level2, level4);
    EXPECT_NE(level1, level4);
}

struct KeysCase {
    const char* name;
    std::vector<TypedKey> keys;
    size_t leftOver;  // codes still waiting when the demo has ended
};

void PrintTo(const KeysCase& c, std::ostream* os) {
    *os << c.name;
}

class DemoKeysTest : public DemoTest, public ::testing::WithParamInterface<KeysCase> {};

// One code per pass: keys typed after the Esc are never read.
TEST_P(DemoKeysTest, OneCodeIsReadPerPass) {
    const KeysCase& c = GetParam();
    EXPECT_EQ(runDemo({}, c.keys), 0);
    EXPECT_EQ(machine::keysPending(), c.leftOver);
    // Whatever the keys, the picture is the same: vsync shows nothing.
    EXPECT_EQ(shownPicture(), fixedPicture(4));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DemoKeysTest,
    ::testing::Values(KeysCase{"EscThenMore", {{'x'}, {esc}, {'y'}, {'z'}}, 2},
                      KeysCase{"OtherKeysDropped", {{'V'}, {'a'}, {'1'}, {esc}, {'y'}}, 1},
                      KeysCase{"VsyncToggles", {{'v'}, {'v'}, {'v'}, {esc}, {'y'}}, 1},
                      // 0, then 27: the second code of an extended key acts as Esc.
                      KeysCase{"ExtendedCodeActsAsEsc", {{esc, true}, {'y'}}, 1},
                      // F1 is 0, then 0x3B: two passes, both codes dropped.
                      KeysCase{"ExtendedKeyIsTwoCodes", {{0x3B, true}, {esc}, {0x48, true}}, 2}),
    [](const ::testing::TestParamInfo<KeysCase>& info) { return info.param.name; });

struct ArgsCase {
    const char* name;
    std::vector<std::string> args;
    int32_t subdiv;  // 0: the floating-point renderer
};

void PrintTo(const ArgsCase& c, std::ostream* os) {
    *os << c.name;
}

class DemoArgsTest : public DemoTest, public ::testing::WithParamInterface<ArgsCase> {};

TEST_P(DemoArgsTest, ArgumentsAreComparedWhole) {
    const ArgsCase& c = GetParam();
    EXPECT_EQ(runDemo(c.args, {{esc}}), 0);
    if (c.subdiv == 0) {
        EXPECT_EQ(shownPicture(), floatPicture());
    } else {
        EXPECT_EQ(shownPicture(), fixedPicture(c.subdiv));
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, DemoArgsTest,
    ::testing::Values(ArgsCase{"None", {}, 4}, ArgsCase{"One", {"1"}, 1}, ArgsCase{"Two", {"2"}, 2},
                      ArgsCase{"OneThenTwo", {"1", "2"}, 2}, ArgsCase{"TwoThenOne", {"2", "1"}, 1},
                      ArgsCase{"Float", {"-f"}, 0}, ArgsCase{"FloatAndOne", {"1", "-f"}, 0},
                      ArgsCase{"Prefix", {"-f1"}, 4}, ArgsCase{"UpperCase", {"-F"}, 4},
                      ArgsCase{"LeadingZero", {"01"}, 4}, ArgsCase{"TwoDigits", {"12"}, 4},
                      ArgsCase{"UnknownIgnored", {"--x", "2", "-q"}, 2}),
    [](const ::testing::TestParamInfo<ArgsCase>& info) { return info.param.name; });

}  // namespace

// ---- -a: a new frame every pass ----

// Each present as the screen showed it, and where the beam was.
struct Presents {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint64_t> beam;
};

machine::Config recording(Presents* presents, machine::TimerMode timer, machine::VideoClock video) {
    machine::Config config;
    config.timer = timer;
    config.video = video;
    config.onPresent = [presents](uint64_t) {
        presents->frames.push_back(machine::scanOut().indices);
        presents->beam.push_back(machine::videoClockDots());
    };
    return config;
}

// With the timer ticking once per present, pass k renders time 10 k and draws the
// counter (0 within the first second) on it; keys are still read one per pass.
TEST_F(DemoTest, AnimationRendersEachPassAtTheTimeOfThatPass) {
    Presents presents;
    machine::powerOn(recording(&presents, machine::TimerMode::perFrame, machine::VideoClock::real));
    EXPECT_EQ(runDemo({"2", "-a"}, {{'x'}, {'v'}, {'v'}, {'V'}, {esc}, {'y'}}), 0);
    EXPECT_EQ(machine::keysPending(), 1u);
    ASSERT_EQ(presents.frames.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(presents.frames[k] == withCounter(fixedPicture(2, 10 * k), 0));
    }
    EXPECT_NE(presents.frames[0], presents.frames[1]);
}

// The counter's first window closes at 1 s: frames 0..100 give 101, then 100 a second.
TEST_F(DemoTest, AnimationCounterReadsThePerFrameRate) {
    Presents presents;
    machine::powerOn(recording(&presents, machine::TimerMode::perFrame, machine::VideoClock::real));
    std::vector<TypedKey> keys(201, TypedKey{'x'});
    keys.push_back({esc});
    runDemo({"1", "-a"}, keys);
    ASSERT_EQ(presents.frames.size(), 202u);
    EXPECT_TRUE(presents.frames[99] == withCounter(fixedPicture(1, 990), 0));
    EXPECT_TRUE(presents.frames[100] == withCounter(fixedPicture(1, 1000), 101));
    EXPECT_TRUE(presents.frames[201] == withCounter(fixedPicture(1, 2010), 100));
}

// Runs the demo on a beam that only the retrace waits move, recording each present's beam
// position.
std::vector<uint64_t> presentBeams(const std::vector<std::string>& args,
                                   const std::vector<TypedKey>& keys) {
    Presents presents;
    machine::powerOn(recording(&presents, machine::TimerMode::frozen, machine::VideoClock::manual));
    std::atomic<bool> done{false};
    std::thread beam([&] {
        while (!done) machine::advanceVideoClockToAwaitedEdge(5);
    });
    DemoTest::runDemo(args, keys);
    done = true;
    beam.join();
    return presents.beam;
}

// vsync on: every pass waits for the next retrace and presents as it begins.
TEST_F(DemoTest, AnimatingWithVsyncWaitsForEachRetrace) {
    const uint64_t frame = machine::dotsPerFrame;
    const uint64_t r = machine::retraceStartLine * machine::dotsPerLine;
    EXPECT_EQ(
        presentBeams({"-a"}, {{'v'}, {'x'}, {'v'}, {'x'}, {'v'}, {esc}}),
        (std::vector<uint64_t>{r, r + frame, r + frame, r + frame, r + 2 * frame, r + 3 * frame}));
}

// Without -a the flag changes nothing: no pass waits.
TEST_F(DemoTest, VsyncWithoutAnimationNeverWaits) {
    EXPECT_EQ(presentBeams({}, {{'v'}, {'x'}, {esc}}), (std::vector<uint64_t>{0, 0, 0}));
}

namespace {

// The spheres' tables are 320 x 200: a VESA size keeps mode 13h and says so in one line;
// with -f the hall takes the size.
TEST_F(DemoTest, SpheresKeepMode13hForAVesaSize) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runDemo({"1024x768"}, {{esc}}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "raydemo: the spheres are drawn at 320x200 only (mode 13h), not 1024x768\n");
    const auto calls = machine::biosCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].ax, 0x13);
    EXPECT_EQ(shownPicture(), fixedPicture(4));
}

TEST_F(DemoTest, HallTakesTheVesaSizeInTheSpheresBuild) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runDemo({"640x400", "-f"}, {{esc}}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const auto calls = machine::biosCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].ax, 0x4F02);
    EXPECT_EQ(calls[0].bx, 0x100);
}

}  // namespace
