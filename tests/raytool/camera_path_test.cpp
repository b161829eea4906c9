// Camera paths: how a moment's pose comes from the key poses, what a path file may hold,
// and the built-in tour kept clear of every pillar and the mirror.
#include "tools/raytool/camera_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "raytrace/progress.h"
#include "raytrace/raytrac0_internal.h"
#include "text/camera_text.h"

// The renderers' progress hook; these tests render nothing.
void signalSomething() {}

namespace {

using raytool::KeyPose;
using raytool::poseAt;

std::string at(std::span<const KeyPose> path, int64_t ms) {
    return text::formatCamera(poseAt(path, ms));
}

TEST(CameraPath, PoseIsLinearBetweenKeysAndHeldOutside) {
    const KeyPose path[] = {
        {0, {0, 0, 0, 0, 0}}, {100, {10, -4, 20, 90, -60}}, {300, {10, -4, 20, -270, 89}}};
    EXPECT_EQ(at(path, -5000), "0,0,0,0,0");
    EXPECT_EQ(at(path, 0), "0,0,0,0,0");
    EXPECT_EQ(at(path, 50), "5,-2,10,45,-30");
    EXPECT_EQ(at(path, 25), "2.5,-1,5,22.5,-15");
    EXPECT_EQ(at(path, 100), "10,-4,20,90,-60");
    EXPECT_EQ(at(path, 200), "10,-4,20,-90,14.5");  // yaw runs as written: no wrap to 0..360
    EXPECT_EQ(at(path, 300), "10,-4,20,-270,89");
    EXPECT_EQ(at(path, 1000000), "10,-4,20,-270,89");
}

// Rounding never carries a value past its key poses: a pitch between two at the limit stays
// a pitch --camera takes, at every millisecond.
TEST(CameraPath, PoseStaysBetweenItsKeys) {
    const KeyPose path[] = {{-7, {0.1f, -1e7f, 3, -0.3, -89}}, {9999, {0.7f, 1e7f, 3, 1e6, 89}}};
    for (int64_t ms = -7; ms <= 9999; ++ms) {
        const raytrac0::HallCamera c = poseAt(path, ms);
        ASSERT_TRUE(c.pitch >= -89 && c.pitch <= 89) << ms;
        ASSERT_TRUE(c.x >= 0.1f && c.x <= 0.7f) << ms;
        ASSERT_EQ(c.z, 3.0f) << ms;
        raytrac0::HallCamera again;
        std::string error;
        ASSERT_TRUE(text::parseCamera(text::formatCamera(c), &again, &error)) << ms << error;
        ASSERT_EQ(text::formatCamera(again), text::formatCamera(c)) << ms;
    }
}

TEST(CameraPath, FileLinesCommentsAndErrorsNamingTheLine) {
    std::vector<KeyPose> path;
    std::string error;
    ASSERT_TRUE(
        raytool::parseCameraPath("# a walk\n\n  0 1 2 3 4 5  # start\r\n"
                                 "\t250\t-1.5 2e1 +3 -4 -89\n   \n",
                                 "walk.txt", &path, &error))
        << error;
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[1].ms, 250);
    EXPECT_EQ(text::formatCamera(path[0].camera), "1,2,3,4,5");
    EXPECT_EQ(text::formatCamera(path[1].camera), "-1.5,20,3,-4,-89");

    struct Bad {
        const char* text;
        const char* error;
    };
    const Bad bad[] = {
        {"", "p: no key poses"},
        {"# nothing\n\n", "p: no key poses"},
        {"0 0 0 0 0\n", "p:1: needs six numbers"},
        {"0 0 0 0 0 0\n\n0 0 0 0 0 0 0\n", "p:3: needs six numbers"},
        {"0 0 0 0 0 0\n10 0 0 0 0 0\n10 1 1 1 1 1\n", "p:3: time 10 is not after"},
        {"0 0 0 0 0 0\n-5 0 0 0 0 0\n", "p:2: time -5 is not after"},
        {"1.5 0 0 0 0 0\n", "p:1: time \"1.5\" is not a whole number"},
        {"99999999999 0 0 0 0 0\n", "p:1: time \"99999999999\" is not a whole"},
        {"0 0 0 0 0 89.5\n", "p:1: pitch must be within"},
        {"0 0 x 0 0 0\n", "p:1: \"x\" is not a finite number"},
        {"0 0 0 nan 0 0\n", "p:1: \"nan\" is not a finite number"},
        {"0 0,0 0 0 0 0\n", "p:1: \"0,0\" is not a number"},
        {"0 1e39 0 0 0 0\n", "p:1: a position is beyond single precision"},
    };
    for (const Bad& b : bad) {
        path.clear();
        error.clear();
        EXPECT_FALSE(raytool::parseCameraPath(b.text, "p", &path, &error)) << b.text;
        EXPECT_EQ(error.rfind(b.error, 0), 0u) << b.text << " gave " << error;
        EXPECT_TRUE(path.empty());
    }
}

// The tour keeps the eye at least a unit from every pillar (its shaft and cap, taken as the
// whole upright cylinder of its radius), from the mirror, the floor and the ceiling, at
// every millisecond; it starts at the demo's own view, lasts about twenty seconds, passes
// under the mirror looking up and comes back.
TEST(CameraPath, TourKeepsClearOfTheScene) {
    raytrac0::setupScene();
    const raytrac0::SceneTables scene = raytrac0::sceneTables();
    const raytrac0::Object& mirror = scene.sphere[raytrac0::MIRROR];
    const std::span<const KeyPose> tour = raytool::tourPath();
    EXPECT_TRUE(raytrac0::isDefaultView(tour.front().camera));
    EXPECT_TRUE(raytrac0::isDefaultView(tour.back().camera));
    EXPECT_EQ(tour.front().ms, 0);
    EXPECT_GE(tour.back().ms, 15000);
    EXPECT_LE(tour.back().ms, 25000);

    bool lookedUpUnderTheMirror = false;
    for (int64_t ms = tour.front().ms; ms <= tour.back().ms; ++ms) {
        const raytrac0::HallCamera c = poseAt(tour, ms);
        for (int k = 0; k < raytrac0::NUM_CYLINDERS; ++k) {
            const raytrac0::Object& pillar = scene.cylinder[k];
            const double d = std::hypot(c.x - pillar.position.x, c.z - pillar.position.z);
            ASSERT_GE(d, pillar.radius + 1.0) << ms << " ms, pillar " << k;
        }
        const double dx = c.x - mirror.position.x, dy = c.y - mirror.position.y,
                     dz = c.z - mirror.position.z;
        ASSERT_GE(std::sqrt(dx * dx + dy * dy + dz * dz), mirror.radius + 1.0) << ms;
        ASSERT_GE(c.y, -12 + 1.0) << ms;
        ASSERT_LE(c.y, 16 - 1.0) << ms;
        if (std::hypot(dx, dz) < mirror.radius / 2 && c.pitch > 60) lookedUpUnderTheMirror = true;
    }
    EXPECT_TRUE(lookedUpUnderTheMirror);
}

}  // namespace
