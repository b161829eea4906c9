// The walk (-w) end to end, headless: a scripted walk (--keys with holds, --timer=per-frame)
// reports its pose (--print-camera, the capture's tEXt chunk).
#include <gtest/gtest.h>

#include <string>

#include "image/png.h"
#include "tests/e2e/output_listing.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace {

using support::ProcessResult;

const std::string raydemo = RAYDEMO_EXE;

using WalkTest = support::TempFolder;

using e2e::printedCamera;

TEST_F(WalkTest, PrintCameraAndTheCaptureGiveTheWalksLastPose) {
    const std::string capture = path("c.png").string();
    const ProcessResult r = support::runProcess({raydemo, "-w", "--display=none",
                                                 "--timer=per-frame", "--keys=up:500,right:200,esc",
                                                 "--print-camera", "--capture=" + capture});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Half a second forward at 20 units a second, then 0.2 s of turning at 90 degrees a second.
    EXPECT_EQ(printedCamera(r.err), "0,0,9.99999523,18,0") << r.err;
    image::DecodedPng png;
    std::string error;
    ASSERT_TRUE(image::readPng(capture, &png, &error)) << error;
    ASSERT_EQ(png.texts.size(), 1u);
    EXPECT_EQ(png.texts[0].keyword, "camera");
    EXPECT_EQ(png.texts[0].value, printedCamera(r.err));
}

TEST_F(WalkTest, WithoutAWalkPrintCameraGivesTheDemosOwnView) {
    const std::string capture = path("c.png").string();
    const ProcessResult r = support::runProcess(
        {raydemo, "--display=none", "--timer=frozen", "--print-camera", "--capture=" + capture});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(printedCamera(r.err), "0,0,0,0,0");
    image::DecodedPng png;
    std::string error;
    ASSERT_TRUE(image::readPng(capture, &png, &error)) << error;
    EXPECT_TRUE(png.texts.empty());  // the still has no camera of its own to report
}

}  // namespace
