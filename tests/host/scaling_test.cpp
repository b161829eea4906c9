#include "host/scaling.h"

#include <gtest/gtest.h>

#include "tests/host/print.h"

namespace host {
namespace {

TEST(Scaling, LogicalShapeOfEveryMode) {
    struct Case {
        Size picture;
        Aspect aspect;
        Size logical;
    };
    const Case cases[] = {
        {{320, 200}, Aspect::crt4x3, {320, 240}},      // mode 13h on a 4:3 tube
        {{640, 400}, Aspect::crt4x3, {640, 480}},      // text mode's 8 x 16 cells, VESA 0x100
        {{640, 480}, Aspect::crt4x3, {640, 480}},      // already 4:3
        {{1280, 1024}, Aspect::crt4x3, {1280, 1024}},  // not 16:10: square pixels
        {{320, 200}, Aspect::square, {320, 200}},     {{1280, 1024}, Aspect::square, {1280, 1024}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logicalSize(c.picture, c.aspect), c.logical)
            << c.picture.width << "x" << c.picture.height;
}

TEST(Scaling, FirstWindowSize) {
    EXPECT_EQ(scaledSize({320, 200}, 2), (Size{640, 400}));
    EXPECT_EQ(scaledSize({320, 240}, 3), (Size{960, 720}));
    // Four fifths of the desktop, whole multiples only, never below 1.
    EXPECT_EQ(defaultScale({320, 240}, {1920, 1080}), 3);
    EXPECT_EQ(defaultScale({320, 240}, {1024, 768}), 2);
    EXPECT_EQ(defaultScale({320, 200}, {3840, 2160}), 8);
    EXPECT_EQ(defaultScale({320, 240}, {300, 200}), 1);
    EXPECT_EQ(defaultScale({0, 0}, {1024, 768}), 1);
}

TEST(Scaling, FitRectLetterboxesAndCentres) {
    struct Case {
        Size output, logical;
        Rect expected;
    };
    const Case cases[] = {
        {{640, 400}, {320, 200}, {0, 0, 640, 400}},  // exact fit
        {{960, 720}, {320, 240}, {0, 0, 960, 720}},
        {{1920, 1080}, {320, 240}, {240, 0, 1440, 1080}},  // pillarbox
        {{800, 800}, {320, 240}, {0, 100, 800, 600}},      // letterbox
        {{1001, 750}, {320, 240}, {0, 0, 1000, 750}},      // odd pixel left over
        {{641, 401}, {320, 200}, {0, 0, 641, 401}},        // rounds to nearest
        {{1, 1}, {320, 240}, {0, 0, 1, 1}},                // never empty
        {{0, 480}, {320, 240}, {0, 0, 0, 0}},              // nothing to fit into
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitRect(c.output, c.logical), c.expected)
            << c.output.width << "x" << c.output.height;
}

TEST(Scaling, UpscaleFactorsCoverTheDestination) {
    struct Case {
        Size picture, destination, maxTexture, factors;
    };
    const Case cases[] = {
        {{320, 200}, {640, 400}, {0, 0}, {2, 2}},  // square pixels at scale 2: exact
        {{320, 200}, {960, 720}, {0, 0}, {3, 4}},  // 4:3 at scale 3: 960 x 800, then down
        {{320, 200}, {320, 240}, {0, 0}, {1, 2}},
        {{320, 200}, {100, 60}, {0, 0}, {1, 1}},  // smaller window: no upscale
        {{320, 200}, {3840, 2880}, {4096, 4096}, {12, 15}},
        {{1280, 1024}, {3840, 2880}, {4096, 4096}, {3, 3}},  // 3 x 1024 = 3072 <= 4096
        {{1280, 1024}, {5000, 5000}, {2048, 2048}, {1, 2}},  // kept within the limit, never below 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(upscaleFactors(c.picture, c.destination, c.maxTexture), c.factors)
            << c.picture.width << "x" << c.picture.height << " to " << c.destination.width << "x"
            << c.destination.height;
}

}  // namespace
}  // namespace host
