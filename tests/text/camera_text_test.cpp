// The camera's text form: what --camera takes and refuses, and that formatting keeps
// every bit.
#include "text/camera_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CameraText, AcceptsFiveDecimalNumbersAndRefusesTheRest) {
    // The refusals sit close to what is allowed: 89.0000001 is just past the pitch limit, 1e39
    // fits a double but not a float position, and 1e400 overflows even a double. Yaw has no such
    // limit, so 720 passes.
    const struct {
        const char* value;
        bool ok;
    } cases[] = {
        {"0,0,0,0,0", true},           {"1.5,-2,3e2,720,-89", true}, {"-0,+1,.5,1e-3,89", true},
        {"0,0,0,0,89.0000001", false}, {"0,0,0,0,-90", false},       {"0,0,0,0", false},
        {"0,0,0,0,0,0", false},        {"0, 0,0,0,0", false},        {"0,,0,0,0", false},
        {"0x10,0,0,0,0", false},       {"0,0,0,inf,0", false},       {"nan,0,0,0,0", false},
        {"1e39,0,0,0,0", false},       {"0,0,0,1e400,0", false},     {"0,0,0,0,0 ", false},
    };
    for (const auto& c : cases) {
        raytrac0::HallCamera camera;
        std::string error;
        EXPECT_EQ(text::parseCamera(c.value, &camera, &error), c.ok) << c.value;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.value;
        }
    }
}

TEST(CameraText, FormattingRoundTripsEveryBit) {
    // Values that need all their digits, such as 0.1f and 1.0 / 3, beside the largest float and
    // the smallest subnormal one, which a range check or too short a format would lose.
    const raytrac0::HallCamera cameras[] = {
        {0.1f, -11.9f, 1e-30f, 0.1, 1.0 / 3},
        {3.4028235e38f, -1.4e-45f, 12.25f, -1e300, -89},
    };
    for (const auto& c : cameras) {
        raytrac0::HallCamera back;
        std::string error;
        ASSERT_TRUE(text::parseCamera(text::formatCamera(c), &back, &error)) << error;
        // Bytes are compared because == would take -0 and 0 for the same.
        EXPECT_EQ(std::memcmp(&back.x, &c.x, sizeof c.x), 0);
        EXPECT_EQ(std::memcmp(&back.y, &c.y, sizeof c.y), 0);
        EXPECT_EQ(std::memcmp(&back.z, &c.z, sizeof c.z), 0);
        EXPECT_EQ(back.yaw, c.yaw);
        EXPECT_EQ(back.pitch, c.pitch);
    }
}

}  // namespace
