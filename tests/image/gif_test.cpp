/*
 * Writes small indexed animations through image::GifWriter and checks what ends up on disk. The
 * first test passes frames with millisecond start times to one writer, then decodes the file and
 * compares canvases, palettes and delays. The second makes writers fail or go out of scope
 * unfinished, then looks at the target and its folder. A writer is used in the order open, add,
 * finish, and the target is replaced only by a finish that succeeds.
 */
#include "image/gif.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <vector>

#include "image/png.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Gif = support::TempFolder;
using Dac = std::array<uint8_t, 768>;

constexpr int w = 16, h = 8;

// Masking with 63 keeps each entry in the DAC's 6-bit range. Different seeds below 64 change every
// entry, so a frame decoded with the wrong palette cannot match.
Dac dacWith(uint8_t seed) {
    Dac dac{};
    for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>((i * 7 + seed) & 63);
    return dac;
}

std::array<uint8_t, 768> expanded(const Dac& dac) {
    std::array<uint8_t, 768> out{};
    for (int i = 0; i < 768; ++i) out[i] = image::expandDac(dac[i]);
    return out;
}

// Frames as the decoder composes them: whole canvases, each with its own palette, merged
// where identical, with delays in hundredths that add up to the run.
TEST_F(Gif, FramesComeBackExactWithTheirPalettesAndDelays) {
    // 128 pixels counting up from 100 end at 227, so 0 and 255 do not occur in a and both edits to
    // b are real changes.
    std::vector<uint8_t> a(w * h);
    std::iota(a.begin(), a.end(), uint8_t{100});
    std::vector<uint8_t> b = a;
    b[3 * w + 5] = 0;  // one pixel: drawn as a small rectangle over a
    b[4 * w + 9] = 255;
    const std::vector<uint8_t> c(w * h, 7);
    std::vector<uint8_t> d = c;
    d[0] = 8;
    const Dac p1 = dacWith(0), p2 = dacWith(5);

    const std::string file = path("a.gif").string();
    image::GifWriter gif;
    std::string error;
    ASSERT_TRUE(gif.open(file, w, h, &error)) << error;
    // Holds references, so the canvases and palettes must outlive the loop.
    struct Add {
        uint64_t ms;
        const std::vector<uint8_t>& pixels;
        const Dac& dac;
    };
    for (const Add& add : {Add{0, a, p1}, Add{30, a, p1}, Add{50, b, p1}, Add{75, c, p2},
                           Add{120, d, p2}, Add{124, d, p2}}) {
        ASSERT_TRUE(gif.add(add.ms, add.pixels, add.dac, &error)) << error;
    }
    // The repeats at 30 and 124 ms add no frame, and the last frame counts before finish.
    EXPECT_EQ(gif.frames(), 4);
    ASSERT_TRUE(gif.finish(200, &error)) << error;

    image::DecodedGif decoded;
    ASSERT_TRUE(image::readGif(file, &decoded, &error)) << error;
    EXPECT_EQ(decoded.width, w);
    EXPECT_EQ(decoded.height, h);
    EXPECT_EQ(decoded.globalPalette, expanded(p1));
    ASSERT_EQ(decoded.frames.size(), 4u);
    const std::vector<uint8_t>* pixels[] = {&a, &b, &c, &d};
    // Frames start at 0, 50, 75 and 120 ms and the run ends at 200. Rounded to hundredths these
    // are 0, 5, 8, 12 and 20, whose differences are the delays. Rounding each duration by itself
    // could drift from the total.
    const int delays[] = {5, 3, 4, 8};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& frame = decoded.frames[i];
        EXPECT_EQ(frame.indices, *pixels[i]);
        EXPECT_EQ(frame.palette, expanded(i < 2 ? p1 : p2));
        // The first frame's palette is the global one, so only frames using p2 need their own
        // table.
        EXPECT_EQ(frame.localTable, i >= 2);
        EXPECT_EQ(frame.delayCs, delays[i]);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A write that fails says why on one line, keeps what was at the path and leaves no
// temporary beside it.
TEST_F(Gif, FailedWritesKeepTheOldFileAndLeaveNoTemporary) {
    const std::vector<uint8_t> pixels(w * h, 1);
    const Dac dac = dacWith(1);
    std::string error;
    {
        image::GifWriter full;
        // Linux's /dev/full opens normally but fails writes with no space left, so the error
        // surfaces at finish.
        ASSERT_TRUE(full.open("/dev/full", w, h, &error)) << error;
        ASSERT_TRUE(full.add(0, pixels, dac, &error));
        EXPECT_FALSE(full.finish(100, &error));
        EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }

    const fs::path target = path("kept.gif");
    std::ofstream(target) << "old";
    {
        image::GifWriter unfinished;
        ASSERT_TRUE(unfinished.open(target.string(), w, h, &error)) << error;
        ASSERT_TRUE(unfinished.add(0, pixels, dac, &error));
        // Destroyed before finish: abandoned.
    }
    {
        image::GifWriter badSize;
        ASSERT_TRUE(badSize.open(target.string(), w, h, &error)) << error;
        EXPECT_FALSE(badSize.add(0, std::vector<uint8_t>(3), dac, &error));
        EXPECT_FALSE(error.empty());
    }
    // Read after the inner scopes close, so both writers' destructors have already run.
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

}  // namespace
