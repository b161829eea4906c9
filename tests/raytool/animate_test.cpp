// raytool animate as a person runs it: every frame of a sequence rendered in one process
// by the fast engine equals the faithful engine's, and a fresh faithful render's, whatever
// came before it: times going back, across the signed and the unsigned 32-bit wrap, and
// far jumps.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/gif.h"
#include "image/png.h"
#include "tests/support/raytool.h"
#include "tests/support/sanitized.h"
#include "tests/support/temp_folder.h"

namespace {

using support::ProcessResult;
using support::raytool;

std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<uint8_t> freshFaithful(int64_t ms, int level) {
    const int32_t time = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
    const ProcessResult r = raytool({"render", "--renderer=fixed", "--engine=faithful",
                                     "--time=" + std::to_string(time),
                                     "--level=" + std::to_string(level), "--format=raw"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return {r.out.begin(), r.out.end()};
}

struct Span {
    const char* name;
    int64_t from, to, step;
};

void PrintTo(const Span& s, std::ostream* os) {
    *os << s.name;
}

// The span as this build runs it: a tenth of its frames under a sanitizer, which slows the
// faithful engine many times over.
Span asRun(Span s) {
    if (support::sanitized) s.to = s.from + (s.to - s.from) / s.step / 10 * s.step;
    return s;
}

class Animate : public support::TempFolder, public ::testing::WithParamInterface<Span> {
  protected:
    std::vector<std::string> args(const Span& s, int level, const std::string& engine,
                                  const std::string& format, const std::string& output) {
        return {"animate",
                "--from=" + std::to_string(s.from),
                "--to=" + std::to_string(s.to),
                "--step=" + std::to_string(s.step),
                "--level=" + std::to_string(level),
                "--engine=" + engine,
                "--format=" + format,
                "--output=" + output};
    }

    image::DecodedGif animateGif(const Span& s, int level) {
        const std::string out = path("a.gif").string();
        const ProcessResult r = raytool(args(s, level, "fast", "gif", out));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        image::DecodedGif gif;
        std::string error;
        EXPECT_TRUE(image::readGif(out, &gif, &error)) << error;
        return gif;
    }

    // The frames as raw index files, read back in order.
    std::vector<std::vector<uint8_t>> animateRaw(const Span& s, int level,
                                                 const std::string& engine) {
        const std::filesystem::path folder = path(engine + std::to_string(level));
        std::filesystem::create_directory(folder);
        const ProcessResult r = raytool(args(s, level, engine, "raw", (folder / "%d").string()));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::vector<uint8_t>> frames;
        for (int k = 0; std::filesystem::exists(folder / std::to_string(k)); ++k) {
            frames.push_back(fileBytes(folder / std::to_string(k)));
        }
        std::filesystem::remove_all(folder);
        return frames;
    }
};

TEST_P(Animate, EveryFrameEqualsTheFaithfulOne) {
    const Span s = asRun(GetParam());
    const int64_t frames = (s.to - s.from) / s.step + 1;
    for (int level : {1, 2, 4}) {
        SCOPED_TRACE(level);
        const auto fast = animateRaw(s, level, "fast");
        const auto faithful = animateRaw(s, level, "faithful");
        ASSERT_EQ(static_cast<int64_t>(fast.size()), frames);
        ASSERT_EQ(faithful.size(), fast.size());
        for (size_t k = 0; k < fast.size(); ++k) {
            ASSERT_TRUE(fast[k] == faithful[k])
                << "frame " << k << " at " << s.from + int64_t(k) * s.step << " ms";
        }
        // And the faithful sequence is what a fresh process renders at those times.
        for (int64_t k : {int64_t{0}, frames / 2, frames - 1}) {
            EXPECT_TRUE(fast[size_t(k)] == freshFaithful(s.from + k * s.step, level))
                << "frame " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spans, Animate,
    ::testing::Values(Span{"Forward", 0, 5980, 20}, Span{"Backward", 3000, -2980, -20},
                      Span{"AcrossTheSignedWrap", 2147480648, 2147486628, 20},
                      Span{"AcrossTheUnsignedWrap", 4294964296, 4294970276, 20},
                      Span{"FarJumps", -2147483648, 8589934000, 35791394}),
    [](const ::testing::TestParamInfo<Span>& info) { return info.param.name; });

// The GIF holds the frames' exact indices with the effect's palette (the DAC's 6 bits
// expanded as captures expand them), each shown for the step; a GIF of a few hundred
// frames decodes to the raw frames.
TEST_F(Animate, GifHoldsExactIndicesPaletteAndDelays) {
    const Span s{"", 1000, 1120, 40};
    const image::DecodedGif gif = animateGif(s, 4);
    const ProcessResult dac = raytool({"palette", "--format=raw"});
    ASSERT_EQ(dac.exitCode, 0) << dac.err;
    ASSERT_EQ(dac.out.size(), 768u);
    std::array<uint8_t, 768> palette{};
    for (int i = 0; i < 768; ++i) palette[i] = image::expandDac(uint8_t(dac.out[i]));
    EXPECT_EQ(gif.width, 320);
    EXPECT_EQ(gif.height, 200);
    ASSERT_EQ(gif.frames.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(gif.frames[k].indices == freshFaithful(1000 + 40 * int64_t(k), 4));
        EXPECT_EQ(gif.frames[k].palette, palette);
        EXPECT_EQ(gif.frames[k].delayCs, 4);
    }

    const Span many = asRun({"", 0, 5980, 20});
    const image::DecodedGif all = animateGif(many, 1);
    const auto raw = animateRaw(many, 1, "fast");
    ASSERT_EQ(all.frames.size(), raw.size());
    for (size_t k = 0; k < raw.size(); ++k) ASSERT_TRUE(all.frames[k].indices == raw[k]) << k;
}

// A GIF plays at the speed it claims: with a step under 20 ms it keeps at most one frame
// per 20 ms (delays under 2 hundredths are slowed by viewers), says so in one line, and
// each kept frame is the one rendered at its time.
TEST_F(Animate, GifStepsUnderTwentyMsAreSampled) {
    struct Case {
        int64_t step, to;
        std::vector<size_t> kept;  // frame numbers of the GIF's frames
        std::vector<int> delaysCs;
        std::string note;  // on standard error; empty: nothing
    };
    const Case cases[] = {
        {10, 100, {0, 2, 4, 6, 8, 10}, {2, 2, 2, 2, 2, 2}, "kept 6 of 11 frames"},
        {7, 70, {0, 3, 6, 9}, {2, 2, 2, 2}, "kept 4 of 11 frames"},
        {25, 75, {0, 1, 2, 3}, {3, 2, 3, 2}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const Span s{"", 0, c.to, c.step};
        const std::string out = path("s.gif").string();
        const ProcessResult r = raytool(args(s, 1, "fast", "gif", out));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        if (c.note.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        }
        image::DecodedGif gif;
        std::string error;
        ASSERT_TRUE(image::readGif(out, &gif, &error)) << error;
        const auto raw = animateRaw(s, 1, "fast");
        ASSERT_EQ(gif.frames.size(), c.kept.size());
        for (size_t i = 0; i < c.kept.size(); ++i) {
            EXPECT_TRUE(gif.frames[i].indices == raw[c.kept[i]]) << "frame " << i;
            EXPECT_EQ(gif.frames[i].delayCs, c.delaysCs[i]) << "frame " << i;
        }
    }
}

// Numbered files through a pattern that can do nothing but number them; the hall and
// every pattern beyond one %d or %0Nd are refused on one line with exit code 2.
TEST_F(Animate, NumberedFilesAndRefusals) {
    const std::string pattern = path("f%03d.raw").string();
    const ProcessResult r = raytool(
        {"animate", "--from=20", "--to=60", "--step=20", "--format=raw", "--output=" + pattern});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(fileBytes(path("f00" + std::to_string(k) + ".raw")),
                  freshFaithful(20 + 20 * k, 4));
    }
    EXPECT_FALSE(std::filesystem::exists(path("f003.raw")));

    const std::vector<std::vector<std::string>> refused = {
        {"--renderer=float", "--output=x.gif"},
        {"--step=0", "--output=x.gif"},
        {"--to=-20", "--output=x.gif"},
        {"--format=png", "--output=" + path("f.png").string()},
        {"--format=png", "--output=" + path("f%s.png").string()},
        {"--format=png", "--output=" + path("f%d%d.png").string()},
        {"--format=png", "--output=" + path("f%5d.png").string()},
        {"--format=png", "--output=" + path("f%021d.png").string()},
        {"--format=png", "--output=" + path("%n%d.png").string()},
        {"--format=bmp", "--output=x"},
        {"--from=99999999999", "--output=x.gif"},
    };
    for (const auto& args : refused) {
        std::vector<std::string> command = {"animate", "--to=40", "--step=20"};
        command.insert(command.end(), args.begin(), args.end());
        const ProcessResult bad = raytool(command);
        EXPECT_EQ(bad.exitCode, 2) << args[0] << " " << args[1];
        EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
    }
    // Only the three frames: nothing was written by a refused run.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              3);
}

}  // namespace
