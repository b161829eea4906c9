// A scripted walk (--keys with holds, --timer=per-frame) recorded headless: every frame it
// records is raytool's still of the hall at the pose the RAYDEMO_CAMERA_TRACE hook gives for
// that frame, the frame-rate counter aside, and the last pose is the --print-camera line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "image/gif.h"
#include "tests/e2e/output_listing.h"
#include "tests/support/process.h"
#include "tests/support/sanitized.h"
#include "tests/support/temp_folder.h"

namespace {

using support::ProcessResult;

const std::string raydemo = RAYDEMO_EXE;
const std::string raytool = RAYTOOL_EXE;

using e2e::printedCamera;

// The frame-rate counter's corner, left out of the comparison.
bool inCounter(int x, int y) {
    return x < 48 && y < 16;
}

struct WalkCase {
    const char* size;
    int width, height;
    const char* keys;
    const char* sanitizedKeys;  // the same moves held half as long; null: default build only
};

void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.size;
}

class RecordedWalk : public support::TempFolder, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(RecordedWalk, EveryFrameIsRaytoolsStillAtItsPose) {
    const WalkCase& c = GetParam();
    if (support::sanitized && !c.sanitizedKeys) GTEST_SKIP() << "default build only";
    // Under the sanitizers, which slow both programs several times, half the frames.
    const char* keys = support::sanitized ? c.sanitizedKeys : c.keys;
    const std::string gif = path("walk.gif").string(), trace = path("trace.txt").string();
    support::ProcessOptions traced;
    traced.environment = {"RAYDEMO_CAMERA_TRACE=" + trace};
    const ProcessResult r =
        support::runProcess({raydemo, "-w", c.size, "--display=none", "--timer=per-frame",
                             std::string("--keys=") + keys, "--record=" + gif, "--print-camera"},
                            traced);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // The trace: the virtual clock of each frame presented, and its pose.
    std::map<uint64_t, std::string> poseAtCs;  // by the hundredth the recording starts it at
    std::string last;
    {
        std::ifstream in(trace);
        uint64_t ms;
        std::string camera;
        while (in >> ms >> camera) {
            ASSERT_EQ(camera.rfind("--camera=", 0), 0u);
            last = camera.substr(9);
            poseAtCs.emplace((ms + 5) / 10, last);
        }
    }
    ASSERT_FALSE(poseAtCs.empty());
    EXPECT_EQ(printedCamera(r.err), last);

    image::DecodedGif decoded;
    std::string error;
    ASSERT_TRUE(image::readGif(gif, &decoded, &error)) << error;
    ASSERT_EQ(decoded.width, c.width);
    ASSERT_GT(decoded.frames.size(), 10u);
    uint64_t cs = poseAtCs.begin()->first;
    std::map<std::string, std::vector<uint8_t>> stills;
    for (size_t f = 0; f < decoded.frames.size(); cs += decoded.frames[f].delayCs, ++f) {
        // The recording's last frame is the last one presented, put in the slot after the
        // last sampled one when the sampling left it out.
        const auto at = poseAtCs.find(cs);
        const bool lastFrame = f + 1 == decoded.frames.size();
        ASSERT_TRUE(at != poseAtCs.end() || lastFrame) << "frame " << f << " at " << cs << " cs";
        const std::string& pose = at != poseAtCs.end() ? at->second : last;
        if (lastFrame) {
            EXPECT_EQ(pose, last);
        }
        auto [still, fresh] = stills.try_emplace(pose);
        if (fresh) {
            const std::string raw = path("still.raw").string();
            const ProcessResult t =
                support::runProcess({raytool, "render", std::string("--size=") + c.size,
                                     "--camera=" + pose, "--format=raw", "--output=" + raw});
            ASSERT_EQ(t.exitCode, 0) << t.err;
            std::ifstream in(raw, std::ios::binary);
            still->second.assign(std::istreambuf_iterator<char>(in), {});
            ASSERT_EQ(still->second.size(), size_t(c.width) * c.height);
        }
        const std::vector<uint8_t>& shown = decoded.frames[f].indices;
        size_t differing = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const size_t i = size_t(y) * c.width + x;
                if (!inCounter(x, y) && shown[i] != still->second[i]) ++differing;
            }
        }
        EXPECT_EQ(differing, 0u) << "frame " << f << " at --camera=" << pose;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RecordedWalk,
    ::testing::Values(WalkCase{"320x200", 320, 200, "up:200,right:200,pgup:100,e:200,esc",
                               "up:100,right:100,pgup:50,e:100,esc"},
                      WalkCase{"640x480", 640, 480, "up:100,left:100,pgdn:100,esc", nullptr}));

}  // namespace
