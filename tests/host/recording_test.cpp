// The programs' clock, pacing and recording options, headless, checked by their GIFs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/screen.h"
#include "image/gif.h"
#include "image/png.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "timing/tinyfont.h"

namespace fs = std::filesystem;

namespace {

using support::ProcessResult;

class Recording : public support::TempFolder {
  protected:
    ProcessResult run(const char* exe, std::vector<std::string> args) {
        args.insert(args.begin(), exe);
        support::ProcessOptions options;
        options.workingDirectory = dir.string();
        options.environment = support::withoutDisplay;
        return support::runProcess(args, options);
    }

    image::DecodedGif decode(const std::string& name) {
        image::DecodedGif gif;
        std::string error;
        EXPECT_TRUE(image::readGif(path(name).string(), &gif, &error)) << error;
        return gif;
    }

    std::vector<uint8_t> raytoolRaw(std::vector<std::string> args) {
        const ProcessResult r = run(RAYTOOL_EXE, args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return {r.out.begin(), r.out.end()};
    }

    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::vector<uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The frame-rate counter's value after each of `frames` frames presented 10 ms apart from
// time 0: one frame counted per call, the rate taken when a second has passed.
std::vector<int32_t> counterValues(int frames) {
    std::vector<int32_t> values;
    uint32_t windowStart = 0, counted = 0;
    int32_t fps = 0;
    for (int k = 0; k < frames; ++k) {
        const uint32_t now = 10u * k;
        ++counted;
        if (now - windowStart >= 1000) {
            fps = static_cast<int32_t>(counted * 1000 / (now - windowStart));
            windowStart = now;
            counted = 0;
        }
        values.push_back(fps);
    }
    return values;
}

// The spheres, animated on a clock that ticks once per frame for two virtual seconds:
// the recording keeps every second frame (20 ms apart) and each equals raytool's frame
// at that time, with the counter's cells showing what the counter computes then.
TEST_F(Recording, PerFrameAnimationEqualsRaytoolsFramesWithTheCounter) {
    const ProcessResult demo = run(RAYDEMO_FIXED_EXE, {"-a", "--display=none", "--timer=per-frame",
                                                       "--duration=2", "--record=a.gif"});
    ASSERT_EQ(demo.exitCode, 0) << demo.err;
    const image::DecodedGif gif = decode("a.gif");
    const fs::path frames = path("frames");
    fs::create_directory(frames);
    const ProcessResult animate =
        run(RAYTOOL_EXE, {"animate", "--from=0", "--to=2000", "--step=20", "--format=raw",
                          "--output=" + (frames / "%d").string()});
    ASSERT_EQ(animate.exitCode, 0) << animate.err;
    const std::vector<uint8_t> dac = raytoolRaw({"palette", "--format=raw"});
    ASSERT_EQ(dac.size(), 768u);

    ASSERT_EQ(gif.frames.size(), 101u);  // frames 0, 2, ..., 200: the clock reached 2 s
    const std::vector<int32_t> counter = counterValues(201);
    initTinyFonts();
    for (size_t k = 0; k < gif.frames.size(); ++k) {
        SCOPED_TRACE(k);
        std::vector<uint8_t> expected = fileBytes(frames / std::to_string(k));
        ASSERT_EQ(expected.size(), 64000u);
        Screen screen{320, 200, 8, expected.data()};
        drawNumber(8, 8, counter[2 * k], &screen);
        ASSERT_TRUE(gif.frames[k].indices == expected);
        for (int i = 0; i < 768; ++i) ASSERT_EQ(gif.frames[k].palette[i], image::expandDac(dac[i]));
        EXPECT_EQ(gif.frames[k].delayCs, 2);
    }
    EXPECT_EQ(counter[100], 101);  // the first window closes at 1 s
    EXPECT_EQ(counter[200], 100);
}

// --pace=2 spreads the hall's rows over two seconds: not all of them are shown at one
// second (about half; how many depends on the machine's load, so it is printed), all of
// them at the end, and the picture is the hall's.
TEST_F(Recording, PacedHallGrowsOverThePace) {
    const ProcessResult demo = run(RAYDEMO_EXE, {"--display=none", "--pace=2", "--record=h.gif"});
    ASSERT_EQ(demo.exitCode, 0) << demo.err;
    const image::DecodedGif gif = decode("h.gif");
    const std::vector<uint8_t> hall = raytoolRaw({"render", "--format=raw"});
    ASSERT_FALSE(gif.frames.empty());
    EXPECT_TRUE(gif.frames.back().indices == hall);
    auto rowsDone = [&](const std::vector<uint8_t>& frame) {
        int rows = 0;
        for (int y = 0; y < 200; ++y)
            rows += std::equal(hall.begin() + 320 * y, hall.begin() + 320 * (y + 1),
                               frame.begin() + 320 * y);
        return rows;
    };
    int shownAtOneSecond = -1;
    int elapsedCs = 0;
    for (const auto& frame : gif.frames) {
        if (elapsedCs <= 100) shownAtOneSecond = rowsDone(frame.indices);
        elapsedCs += frame.delayCs;
    }
    std::printf("rows shown at one second: %d of 200\n", shownAtOneSecond);
    EXPECT_LT(shownAtOneSecond, 200);
    EXPECT_GE(gif.frames.size(), 20u);  // it grew in many steps
}

// Bad values are one line and exit code 2, before anything runs.
TEST_F(Recording, BadValuesAreRefused) {
    const std::vector<std::vector<std::string>> refused = {
        {"--pace=-1"},    {"--pace=soon"},      {"--pace=1e9"},
        {"--duration=0"}, {"--duration=x"},     {"--duration=nan"},
        {"--record="},    {"--timer=perframe"}, {"--timer=frozen", "--duration=1"},
    };
    for (const auto& args : refused) {
        std::vector<std::string> command = {"--display=none"};
        command.insert(command.end(), args.begin(), args.end());
        const ProcessResult r = run(RAYDEMO_FIXED_EXE, command);
        EXPECT_EQ(r.exitCode, 2) << args[0];
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_TRUE(files().empty());
}

// A GIF that cannot be written is reported (exit 1) without losing the capture or leaving
// a temporary; one whose folder is missing is refused before the run (exit 2).
TEST_F(Recording, FailedRecordingLosesNothingElse) {
    const struct {
        std::string target;
        int exitCode;
        std::vector<std::string> files;
    } cases[] = {{"missing/a.gif", 2, {}}, {"/dev/full", 1, {"c.png"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const ProcessResult r =
            run(RAYDEMO_FIXED_EXE, {"--display=none", "--capture=c.png", "--record=" + c.target});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find("--record"), std::string::npos) << r.err;
        EXPECT_EQ(files(), c.files);
    }
}

}  // namespace
