// The real executables in the VESA modes, headless: a size argument gives a capture at that
// size, its indices raytool's still of the hall at that size and its pHYs the mode's pixel
// shape; the spheres stay at 320 x 200 and say so.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "image/png.h"
#include "tests/support/process.h"
#include "tests/support/sanitized.h"
#include "tests/support/temp_folder.h"

namespace {

using support::ProcessResult;

const std::string raydemo = RAYDEMO_EXE;
const std::string raydemoFixed = RAYDEMO_FIXED_EXE;
const std::string raytool = RAYTOOL_EXE;

struct SizeCase {
    const char* size;
    int width, height;
    uint32_t aspectX, aspectY;  // pHYs: a 4:3 tube's 640 x 400 pixels are 5 wide to 6 tall
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.size;
}

class VesaCapture : public support::TempFolder, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(VesaCapture, IsRaytoolsHallAtThatSize) {
    const SizeCase& c = GetParam();
    if (support::sanitized && c.width > 640) GTEST_SKIP() << "large sizes: default build only";
    const std::string capture = path("c.png").string(), raw = path("hall.raw").string();
    const ProcessResult r = support::runProcess(
        {raydemo, "--display=none", "--timer=frozen", "--capture=" + capture, c.size});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(support::runProcess({raytool, "render", std::string("--size=") + c.size,
                                   "--format=raw", "--output=" + raw})
                  .exitCode,
              0);

    image::DecodedPng png;
    std::string error;
    ASSERT_TRUE(image::readPng(capture, &png, &error)) << error;
    ASSERT_EQ(png.width, c.width);
    ASSERT_EQ(png.height, c.height);
    EXPECT_TRUE(png.indexed);
    EXPECT_EQ(png.aspect.x, c.aspectX);
    EXPECT_EQ(png.aspect.y, c.aspectY);
    std::ifstream in(raw, std::ios::binary);
    const std::vector<uint8_t> hall{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(png.indices == hall) << "the capture differs from raytool's still";
}

INSTANTIATE_TEST_SUITE_P(Sizes, VesaCapture,
                         ::testing::Values(SizeCase{"640x400", 640, 400, 5, 6},
                                           SizeCase{"640x480", 640, 480, 1, 1},
                                           SizeCase{"800x600", 800, 600, 1, 1},
                                           SizeCase{"1024x768", 1024, 768, 1, 1},
                                           SizeCase{"1280x1024", 1280, 1024, 1, 1}),
                         [](const auto& info) { return "Mode" + std::string(info.param.size); });

using VesaSpheres = support::TempFolder;

// The spheres' tables are 320 x 200: a size argument leaves them in mode 13h, with one line.
TEST_F(VesaSpheres, StayInMode13hAndSaySo) {
    const std::string capture = path("c.png").string();
    const ProcessResult r = support::runProcess(
        {raydemoFixed, "--display=none", "--timer=frozen", "--capture=" + capture, "800x600"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.rfind("raydemo-fixed: the spheres are drawn at 320x200 only (mode 13h), not "
                          "800x600\n",
                          0),
              0u)
        << r.err;
    image::DecodedPng png;
    std::string error;
    ASSERT_TRUE(image::readPng(capture, &png, &error)) << error;
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 200);
}

}  // namespace
