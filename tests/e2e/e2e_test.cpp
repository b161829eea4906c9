// raydemo and raydemo-fixed run headless as a user runs them: exit codes, messages, and the
// captured picture, checked against the effect's palette and against raytool's renders.
// A capture that fails a check is left in the output folder for a person to look at.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "image/png.h"
#include "raydemo/version.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

const std::string raydemo = RAYDEMO_EXE;
const std::string raydemoFixed = RAYDEMO_FIXED_EXE;
const std::string raytool = RAYTOOL_EXE;

std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t lines(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
}

using support::Process;
using support::ProcessOptions;
using support::ProcessResult;
using support::runProcess;

// A failed test's folder keeps the actual capture, in the build tree.
class EndToEnd : public support::TempFolder {
  protected:
    EndToEnd() : TempFolder(E2E_OUTPUT_DIR) {}

    // raytool's output for `args` (written with --output), or empty when it failed.
    std::vector<uint8_t> raytoolOutput(std::vector<std::string> args, const std::string& file) {
        const fs::path path = dir / file;
        args.insert(args.begin(), raytool);
        args.push_back("--output=" + path.string());
        const ProcessResult r = runProcess(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return readBytes(path);
    }
};

bool raytoolRenders() {
    if (raytool.empty()) return false;
    return runProcess({raytool, "--help"}).out.find("render") != std::string::npos;
}

struct RunCase {
    const char* name;
    const std::string* executable;
    std::vector<std::string> args;
    std::vector<std::string> raytoolArgs;  // the same picture from raytool render
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptureTest : public EndToEnd, public ::testing::WithParamInterface<RunCase> {};

TEST_P(CaptureTest, CaptureIsTheShownPictureWithTheEffectPalette) {
    const RunCase& c = GetParam();
    const fs::path capture = dir / "ACTUAL.png";
    std::vector<std::string> argv = {*c.executable, "--display=none", "--timer=frozen",
                                     "--keys=esc", "--capture=" + capture.string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProcessResult r = runProcess(argv);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("wrote " + capture.string()), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;

    image::DecodedPng png;
    std::string error;
    ASSERT_TRUE(image::readPng(capture.string(), &png, &error)) << error;
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 200);
    ASSERT_TRUE(png.indexed);
    ASSERT_EQ(png.palette.size(), 256u);
    ASSERT_EQ(png.indices.size(), 64000u);
    EXPECT_EQ(png.aspect.x, 5u);
    EXPECT_EQ(png.aspect.y, 6u);

    // Telling entries of the effect's palette, as 6-bit DAC values expanded to 8 bits.
    const std::pair<int, std::array<uint8_t, 3>> telling[] = {
        {0, {0, 0, 0}},      {64, {0, 0, 0}},     {63, {51, 23, 63}},  {110, {52, 31, 23}},
        {111, {53, 31, 23}}, {127, {53, 43, 63}}, {174, {14, 42, 31}}, {175, {15, 43, 31}},
        {238, {23, 31, 63}}, {255, {53, 43, 63}},
    };
    for (const auto& [entry, rgb] : telling) {
        const std::array<uint8_t, 3> want = {image::expandDac(rgb[0]), image::expandDac(rgb[1]),
                                             image::expandDac(rgb[2])};
        EXPECT_EQ(png.palette[entry], want) << "entry " << entry;
    }

    if (!raytoolRenders()) GTEST_SKIP() << "raytool render is not built: pixels not compared";
    const std::vector<uint8_t> dac = raytoolOutput({"palette", "--format=raw"}, "palette.raw");
    ASSERT_EQ(dac.size(), 768u);
    for (int e = 0; e < 256; ++e) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(png.palette[e][k], image::expandDac(dac[3 * e + k])) << "entry " << e;
        }
    }
    std::vector<std::string> render = {"render", "--format=raw"};
    render.insert(render.end(), c.raytoolArgs.begin(), c.raytoolArgs.end());
    const std::vector<uint8_t> expected = raytoolOutput(render, "expected.raw");
    ASSERT_EQ(expected.size(), 64000u);
    size_t differing = 0;
    for (size_t i = 0; i < expected.size(); ++i) differing += expected[i] != png.indices[i];
    EXPECT_EQ(differing, 0u) << "pixels differ from raytool render";
}

INSTANTIATE_TEST_SUITE_P(
    Executables, CaptureTest,
    ::testing::Values(
        RunCase{"Hall", &raydemo, {}, {"--renderer=float"}},
        RunCase{"Spheres", &raydemoFixed, {}, {"--renderer=fixed", "--time=0", "--level=4"}},
        RunCase{
            "SpheresLevel2", &raydemoFixed, {"2"}, {"--renderer=fixed", "--time=0", "--level=2"}},
        // Host options out, the rest handed on: unknown and near-miss arguments are ignored,
        // -- words among them after --.
        RunCase{"SpheresLevel1",
                &raydemoFixed,
                {"-v", "1", "-f1", "--", "--verbose"},
                {"--renderer=fixed", "--time=0", "--level=1"}},
        RunCase{"FixedBuildAskedForTheHall", &raydemoFixed, {"-f"}, {"--renderer=float"}}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

// The real timer runs on its own thread while the spheres are drawn at the time it gives.
TEST_F(EndToEnd, RealTimerRunsAndEnds) {
    const fs::path capture = dir / "ACTUAL.png";
    const ProcessResult r =
        runProcess({raydemoFixed, "--display=none", "--keys=esc", "--capture=" + capture.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    image::DecodedPng png;
    std::string error;
    EXPECT_TRUE(image::readPng(capture.string(), &png, &error)) << error;
}

TEST_F(EndToEnd, HeadlessByDefaultWritesItsOwnNamePngHere) {
    // No display server and no terminal: auto falls back to none, which types Esc itself.
    // The capture is named after the executable: raydemo-fixed.png, not raydemo.png.
    ProcessOptions options;
    options.workingDirectory = dir.string();
    options.environment = support::withoutDisplay;
    const ProcessResult r = runProcess({raydemoFixed, "--timer=frozen"}, options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "raydemo-fixed: wrote " + (dir / "raydemo-fixed.png").string() + "\n");
    image::DecodedPng png;
    std::string error;
    EXPECT_TRUE(image::readPng((dir / "raydemo-fixed.png").string(), &png, &error)) << error;
}

class BadOptionTest : public EndToEnd,
                      public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(BadOptionTest, IsAOneLineErrorWithCodeTwoBeforePowerOn) {
    std::vector<std::string> argv = {raydemo};
    argv.insert(argv.end(), GetParam().begin(), GetParam().end());
    ProcessOptions options;
    options.workingDirectory = dir.string();
    options.environment = support::withoutDisplay;
    const ProcessResult r = runProcess(argv, options);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(fs::is_empty(dir));  // nothing ran, nothing captured
}

INSTANTIATE_TEST_SUITE_P(Values, BadOptionTest,
                         ::testing::Values(std::vector<std::string>{"--display=tv"},
                                           std::vector<std::string>{"--timer=slow",
                                                                    "--display=none"},
                                           std::vector<std::string>{"--scale=0"},
                                           std::vector<std::string>{"--aspect=2:1"},
                                           std::vector<std::string>{"--keys=esc,,v"},
                                           std::vector<std::string>{"--keys=escape"},
                                           std::vector<std::string>{"--fullscreen=1"},
                                           std::vector<std::string>{"--capture"},
                                           // A control character stays inside the one line.
                                           std::vector<std::string>{"--display=no\nne"},
                                           // No display server answers, standard output is a file.
                                           std::vector<std::string>{"--display=window"},
                                           std::vector<std::string>{"--display=terminal"}));

TEST_F(EndToEnd, HelpAndVersion) {
    const ProcessResult help = runProcess({raydemo, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--keys=LIST"), std::string::npos);
    const ProcessResult version = runProcess({raydemoFixed, "--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "raydemo-fixed " + std::string(raydemo::version) + "\n");
}

TEST_F(EndToEnd, UnwritableCaptureIsAFailure) {
    const std::string capture = (dir / "no-such-folder" / "x.png").string();
    const ProcessResult r =
        runProcess({raydemoFixed, "--display=none", "--timer=frozen", "--capture=" + capture});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_FALSE(fs::exists(capture));
}

class SignalTest : public EndToEnd, public ::testing::WithParamInterface<int> {};

// With no keys typed the demo runs until a signal; the signal becomes Esc, so the demo
// shuts down in its own order and the capture is written.
TEST_P(SignalTest, EndsTheDemoCleanly) {
    const fs::path capture = dir / "ACTUAL.png";
    Process demo({raydemoFixed, "--display=none", "--timer=frozen",
                  "--keys=", "--capture=" + capture.string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!demo.catches(GetParam()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(demo.catches(GetParam()));
    kill(demo.pid(), GetParam());
    const ProcessResult r = demo.wait();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    image::DecodedPng png;
    std::string error;
    EXPECT_TRUE(image::readPng(capture.string(), &png, &error)) << error;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

}  // namespace
