// The spheres at the table's levels and times (rows spheres-levelL-timeT): the faithful
// engine's picture, and the fast engine's on one and on four threads, with its wide kernels
// and with its portable ones only.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "raytrace/progress.h"
#include "raytrace/raytrac1.h"
#include "raytrace/raytrac1_internal.h"
#include "tests/pictures/pinned.h"

void signalSomething() {}

namespace {

using namespace raytrac1;

struct Frame {
    int32_t level = 0;
    int32_t time = 0;
};

Frame frameOf(const std::string& rowName) {
    // A name that does not fit records a failure and still returns a frame, with 0 in the fields
    // not read.
    Frame f;
    if (std::sscanf(rowName.c_str(), "spheres-level%d-time%d", &f.level, &f.time) != 2) {
        ADD_FAILURE() << "not a spheres row: " << rowName;
    }
    return f;
}

class Spheres : public ::testing::TestWithParam<pinned::Row> {
  protected:
    void SetUp() override {
        frame_ = frameOf(GetParam().name);
        // Static, so the setup runs once per process and all rows share it.
        static bool ready = false;
        if (!ready) {
            raytraceInit1();
            ready = true;
        }
        palette_ = pinned::effectPalette();
    }
    // These switches outlive the test object. Resetting them here, even after a failure, lets the
    // next test start with the default kernels and one thread.
    void TearDown() override {
        forcePortableKernels1(false);
        setFastThreads1(1);
    }

    std::vector<uint8_t> render(bool fast) {
        // A zeroed buffer for each render, so no picture can pass on pixels left by the one
        // before.
        std::vector<uint8_t> pixels(PIXEL_COLUMNS * PIXEL_ROWS, 0);
        Screen screen{PIXEL_COLUMNS, PIXEL_ROWS, 8, pixels.data()};
        if (fast) {
            raytraceRun1Fast(&screen, frame_.time, frame_.level);
        } else {
            raytraceRun1Faithful(&screen, frame_.time, frame_.level);
        }
        return pixels;
    }

    // The suffix names the variant in failures and in the picture file; the expected digest stays
    // the row's own, so all variants must match byte for byte.
    void expectPicture(const std::string& suffix, const std::vector<uint8_t>& pixels) {
        pinned::expectPicture(GetParam().name + suffix, GetParam().digest, PIXEL_COLUMNS,
                              PIXEL_ROWS, pixels, palette_);
    }

    Frame frame_;
    std::array<uint8_t, 768> palette_{};
};

TEST_P(Spheres, Faithful) {
    expectPicture("", render(false));
}

TEST_P(Spheres, Fast) {
    // Four renders per row; the last is reported with the suffix "-fast-4threads-portable".
    for (const bool portable : {false, true}) {
        forcePortableKernels1(portable);
        for (const int threads : {1, 4}) {
            setFastThreads1(threads);
            expectPicture(
                "-fast-" + std::to_string(threads) + "threads" + (portable ? "-portable" : ""),
                render(true));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pinned, Spheres, ::testing::ValuesIn(pinned::rows("spheres-")),
                         [](const auto& info) {
                             // Drops the 8 characters of "spheres-": spheres-level2-time1624
                             // becomes level2_time1624.
                             return pinned::testName(info.param.name.substr(8));
                         });

}  // namespace
