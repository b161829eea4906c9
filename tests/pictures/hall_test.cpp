// The hall at the table's sizes (rows hall-WxH): the faithful engine's picture, and the
// fast engine's on several thread counts, with direction tables and on the fly, with its
// wide and its SSE2 kernels, and with pixels and reflected rays forced onto the exact path.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "raytrace/progress.h"
#include "raytrace/raytrac0_internal.h"
#include "tests/pictures/pinned.h"
#include "tests/support/sanitized.h"

// Nothing is shown while the hall grows.
void signalSomething() {}

namespace {

using namespace raytrac0;

struct Size {
    int width = 0;
    int height = 0;
};

Size sizeOf(const std::string& rowName) {
    Size s;
    if (std::sscanf(rowName.c_str(), "hall-%dx%d", &s.width, &s.height) != 2) {
        ADD_FAILURE() << "not a hall row: " << rowName;
    }
    return s;
}

struct FastVariant {
    const char* name;
    int threads;  // 0: all cores
    bool onTheFly;
    bool sse2;
    bool exact;  // every third pixel and every reflected ray on the exact path
};
const FastVariant kFastVariants[] = {
    {"fast-1thread", 1, false, false, false},
    {"fast-3threads-onthefly", 3, true, false, false},
    {"fast-allcores-sse2", 0, false, true, false},
    {"fast-2threads-onthefly-sse2", 2, true, true, false},
    {"fast-2threads-exact", 2, false, false, true},
};

class Hall : public ::testing::TestWithParam<pinned::Row> {
  protected:
    void SetUp() override {
        size_ = sizeOf(GetParam().name);
        // Above the demo's size a sanitizer build only repeats the plain build's check, at
        // many times its cost.
        if (support::sanitized && size_.width * size_.height > 320 * 200) {
            GTEST_SKIP() << "larger sizes run in the plain build";
        }
        setupScene();
        const size_t n = static_cast<size_t>(size_.width) * static_cast<size_t>(size_.height);
        dirs_.resize(n);
        twoA_.resize(n);
        fillPerPixel(size_.width, size_.height, dirs_.data(), twoA_.data());
        pixels_.assign(n, 0);
        palette_ = pinned::effectPalette();
    }
    void TearDown() override {
        forceSse2Kernels(false);
        forceExactPixels(0);
        forceExactReflectedRays(false);
    }

    void expectPicture(const std::string& suffix) {
        pinned::expectPicture(GetParam().name + suffix, GetParam().digest, size_.width,
                              size_.height, pixels_, palette_);
    }

    Size size_;
    std::vector<Vec3> dirs_;
    std::vector<float> twoA_;
    std::vector<uint8_t> pixels_;
    std::array<uint8_t, 768> palette_{};
};

TEST_P(Hall, Faithful) {
    Screen screen{size_.width, size_.height, 8, pixels_.data()};
    PerPixelPrecs tables{dirs_.data(), twoA_.data()};
    renderFaithful(&screen, &tables, nullptr);
    expectPicture("");
}

TEST_P(Hall, Fast) {
    for (const FastVariant& v : kFastVariants) {
        forceSse2Kernels(v.sse2);
        forceExactPixels(v.exact ? 3 : 0);
        forceExactReflectedRays(v.exact);
        std::fill(pixels_.begin(), pixels_.end(), uint8_t{0});
        Screen screen{size_.width, size_.height, 8, pixels_.data()};
        PerPixelPrecs tables{dirs_.data(), twoA_.data()};
        renderFast(&screen, v.onTheFly ? nullptr : &tables, v.threads, nullptr);
        expectPicture(std::string("-") + v.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Pinned, Hall, ::testing::ValuesIn(pinned::rows("hall-")),
                         [](const auto& info) {
                             return pinned::testName(info.param.name.substr(5));
                         });

}  // namespace
