/*
 * Checks how a captured screen becomes a numbered PNG file: which name it gets, and which pixels,
 * palette and pixel shape it holds. The tests fill a machine::ScanOut by hand, write it to a
 * temporary folder and read the file back to compare. The program name and the commit hook are
 * state outside the fixture, so a test that depends on a changed value has to set it and remove
 * its hook itself.
 */
#include "host/scanout_png.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/host.h"
#include "image/output_file_internal.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace host {
namespace {

class Screenshots : public support::TempFolder {
  protected:
    // The stream is a temporary that closes at the end of the statement, so the file exists on
    // disk when this returns.
    void touch(const char* name) { std::ofstream(dir / name) << "x"; }
};

TEST_F(Screenshots, TheFirstFreeNumber) {
    EXPECT_EQ(nextScreenshotName(dir.string()), "raydemo0000.png");
    touch("raydemo0000.png");
    touch("raydemo0001.png");
    touch("raydemo0003.png");
    // The gap at 2 is filled, although 3 is already taken.
    EXPECT_EQ(nextScreenshotName(dir.string()), "raydemo0002.png");
    setProgramName("raydemo-fixed");  // each executable names its own
    EXPECT_EQ(nextScreenshotName(dir.string()), "raydemo-fixed0000.png");
}

// A name taken while the screenshot was being written (another program's file) is kept,
// and the screenshot goes to the next free number.
TEST_F(Screenshots, ANameTakenMeanwhileIsSkippedNotReplaced) {
    // The hook below captures nothing, so it reaches the folder through a static, which is
    // assigned anew on each run.
    static fs::path folder;
    folder = dir;
    setProgramName("raydemo");
    touch("raydemo0000.png");
    // Plays the other program: 0001 is free when the name is chosen and taken before the
    // screenshot is committed. The check for an existing file keeps a later call from writing it
    // again.
    image::setCommitHook([] {
        if (!fs::exists(folder / "raydemo0001.png"))
            std::ofstream(folder / "raydemo0001.png") << "theirs";
    });
    machine::ScanOut s;
    s.kind = machine::ScanOut::Kind::indexed8;
    s.width = 320;
    s.height = 200;
    s.indices.assign(320 * 200, 1);
    std::string name, error;
    const bool written = writeNextScreenshot(s, dir.string(), &name, &error);
    // Removed before the first ASSERT, which would return early and leave the hook in place for
    // later tests.
    image::setCommitHook(nullptr);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(name, "raydemo0002.png");
    std::ifstream theirs(dir / "raydemo0001.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "theirs");
    image::DecodedPng png;
    EXPECT_TRUE(image::readPng((dir / name).string(), &png, &error)) << error;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 3);  // no temporary left
}

TEST_F(Screenshots, EightBitModesAreIndexedWithTheDacWidened) {
    machine::ScanOut s;
    s.kind = machine::ScanOut::Kind::indexed8;
    s.mode = 0x13;
    s.width = 320;
    s.height = 200;
    s.indices.resize(320 * 200);
    // The cast wraps the product at 256, and since 7 is odd, every palette index occurs.
    for (std::size_t i = 0; i < s.indices.size(); ++i) s.indices[i] = static_cast<uint8_t>(i * 7);
    for (int i = 0; i < 768; ++i) s.dac[i] = static_cast<uint8_t>(i & 63);
    const std::string path = (dir / "shot.png").string();
    std::string error;
    ASSERT_TRUE(writeScreenshot(s, path, &error)) << error;
    image::DecodedPng png;
    ASSERT_TRUE(image::readPng(path, &png, &error)) << error;
    EXPECT_TRUE(png.indexed);
    EXPECT_EQ(png.indices, s.indices);
    ASSERT_EQ(png.palette.size(), 256u);
    // Entry 21 starts at byte 3 * 21 = 63, so its red is 63, the 6-bit maximum, and widens to 255.
    // Its green is byte 64, which the mask turned into 0.
    EXPECT_EQ(png.palette[21][0], 255);  // DAC byte 63
    EXPECT_EQ(png.palette[21][1], image::expandDac(0));
    EXPECT_EQ(png.aspect.x, 5u);
    EXPECT_EQ(png.aspect.y, 6u);
}

// The 16-bit mode's 5-6-5 colours widen to 8 bits with their top bits repeated.
TEST_F(Screenshots, SixteenBitAndTextAreRgb) {
    machine::ScanOut s;
    s.kind = machine::ScanOut::Kind::rgb565;
    s.mode = 0x10E;
    s.vesa = true;
    s.width = 320;
    s.height = 200;
    const uint16_t colours[] = {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0841, 0x0000, 0x8410, 0x0020};
    for (int i = 0; i < 320 * 200; ++i) s.rgb565.push_back(colours[i % 8]);
    const std::string path = (dir / "rgb.png").string();
    std::string error;
    ASSERT_TRUE(writeScreenshot(s, path, &error)) << error;
    image::DecodedPng png;
    ASSERT_TRUE(image::readPng(path, &png, &error)) << error;
    EXPECT_FALSE(png.indexed);
    EXPECT_EQ(png.width, 320);
    // In 0x8410 red is 16 of 31 and becomes 16 * 8 + 4 = 132, while green is 32 of 63 and becomes
    // 32 * 4 + 2 = 130.
    const std::vector<uint8_t> widened = {255, 255, 255, 255, 0, 0, 0,   255, 0,   0, 0, 255,
                                          8,   8,   8,   0,   0, 0, 132, 130, 132, 0, 4, 0};
    EXPECT_EQ((std::vector<uint8_t>(png.rgb.begin(), png.rgb.begin() + 24)), widened);
    EXPECT_EQ(png.aspect.x, 5u);

    machine::ScanOut text;
    text.width = 80;
    text.height = 25;
    text.indices.assign(80 * 25 * 2, 0);
    // Text has two bytes per cell, and 80 x 25 cells of 8 x 16 pixels make a 640 x 400 picture.
    ASSERT_TRUE(writeScreenshot(text, path, &error)) << error;
    ASSERT_TRUE(image::readPng(path, &png, &error)) << error;
    EXPECT_EQ(png.width, 640);
    EXPECT_EQ(png.height, 400);
    EXPECT_EQ(png.aspect.x, 0u);
}

// A 4:3 tube made a 16:10 mode's pixels 5 wide to 6 tall; the other modes are square.
TEST(ScreenshotAspect, SixteenByTenModesTallOthersSquare) {
    // Only the kind and size are set, as no pixels are needed here. For 320 x 200, 320 * 5 to 200
    // * 6 is 1600 to 1200, which is 4:3.
    machine::ScanOut s;
    s.kind = machine::ScanOut::Kind::indexed8;
    const struct {
        int w, h;
        uint32_t x, y;
    } cases[] = {{320, 200, 5, 6}, {640, 400, 5, 6},  {640, 480, 1, 1},
                 {800, 600, 1, 1}, {1024, 768, 1, 1}, {1280, 1024, 1, 1}};
    for (const auto& c : cases) {
        s.width = c.w;
        s.height = c.h;
        EXPECT_EQ(screenshotAspect(s).x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(screenshotAspect(s).y, c.y) << c.w << "x" << c.h;
    }
}

}  // namespace
}  // namespace host
