// The window's drawing path on SDL's software renderer, drawing into a plain surface: no
// display or video driver needed.
#include <gtest/gtest.h>

#include "host/window/presenter.h"
#include "tests/host/print.h"

namespace host {
namespace {

// A test calls output() before it makes a WindowPresenter, since renderer is null until then. The
// presenter is a local of the test, so it is gone before TearDown destroys the renderer it was
// given.
class Presenter : public ::testing::Test {
  protected:
    void SetUp() override {
        surface = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        // The renderer draws into the surface, so it goes first.
        if (renderer) SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    void output(int width, int height) {
        if (renderer) SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
        surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
    }
    // Rows are stepped by pitch, which counts bytes and may exceed width * 4. Alpha is forced to
    // opaque so that only the colour decides a comparison.
    uint32_t at(int x, int y) const {
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
        return reinterpret_cast<const uint32_t*>(row)[x] | 0xFF000000u;
    }

    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
};

// A 320 x 200 picture in which every pixel differs from its neighbours.
Picture pattern() {
    // Red and blue both repeat after 256 columns (256 * 7 is a multiple of 256), so columns 0 and
    // 256 are alike; adjacent pixels still differ, which exposes a shift by one.
    Picture p{320, 200, {}};
    p.pixels.resize(320 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            p.pixels[y * 320 + x] = argb(static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                                         static_cast<uint8_t>((x * 7 + y * 13) & 255));
    return p;
}

TEST_F(Presenter, SquarePixelsAtScaleNAreNByNCopies) {
    for (const int n : {1, 2, 3}) {
        output(320 * n, 200 * n);
        WindowPresenter presenter(renderer, Aspect::square);
        const Picture p = pattern();
        ASSERT_TRUE(presenter.upload(p));
        ASSERT_TRUE(presenter.draw());
        EXPECT_EQ(presenter.lastDestination(), (Rect{0, 0, 320 * n, 200 * n}));
        // Counted and checked once, as scale 3 alone compares 960 x 600 pixels. Integer division
        // finds the source: at scale 3, output column 5 comes from column 1.
        int wrong = 0;
        for (int y = 0; y < 200 * n; ++y)
            for (int x = 0; x < 320 * n; ++x)
                if (at(x, y) != p.pixels[(y / n) * 320 + x / n]) ++wrong;
        EXPECT_EQ(wrong, 0) << "scale " << n;
    }
}

TEST_F(Presenter, FourToThreeFillsAFourToThreeRectangle) {
    // At height 600 a 4:3 picture is 800 wide, which leaves 200 columns, 100 on each side.
    output(1000, 600);  // wider than 4:3: pillarboxed
    WindowPresenter presenter(renderer, Aspect::crt4x3);
    Picture p{320, 200, std::vector<uint32_t>(320 * 200, argb(255, 255, 255))};
    ASSERT_TRUE(presenter.upload(p));
    ASSERT_TRUE(presenter.draw());
    EXPECT_EQ(presenter.lastDestination(), (Rect{100, 0, 800, 600}));
    // 800 x 600 needs 3 x 3 copies of 320 x 200 (960 x 600), then down to 800 x 600.
    EXPECT_EQ(presenter.lastUpscale(), (Size{960, 600}));
    // Columns 99 and 100 straddle the left edge of the picture, 899 and 900 the right one.
    EXPECT_EQ(at(99, 300), argb(0, 0, 0));
    EXPECT_EQ(at(100, 0), argb(255, 255, 255));
    EXPECT_EQ(at(899, 599), argb(255, 255, 255));
    EXPECT_EQ(at(900, 300), argb(0, 0, 0));
}

TEST_F(Presenter, ANewPictureSizeAndALostDeviceRedraw) {
    // Exactly 4:3, so there are no bars and even the corner pixel belongs to the picture.
    output(640, 480);
    WindowPresenter presenter(renderer, Aspect::crt4x3);
    Picture text{640, 400, std::vector<uint32_t>(640 * 400, argb(0, 0, 170))};
    ASSERT_TRUE(presenter.upload(text));
    ASSERT_TRUE(presenter.draw());
    EXPECT_EQ(at(320, 240), argb(0, 0, 170));
    Picture small{320, 200, std::vector<uint32_t>(320 * 200, argb(0, 170, 0))};
    ASSERT_TRUE(presenter.upload(small));
    // Called between upload and draw, so the draw has to restore the small picture, not the 640 x
    // 400 one drawn before.
    presenter.texturesLost();  // the picture is kept and uploaded again
    ASSERT_TRUE(presenter.draw());
    EXPECT_EQ(at(320, 240), argb(0, 170, 0));
    EXPECT_EQ(at(0, 0), argb(0, 170, 0));
}

// Drawing before the first upload counts as success, not as an error.
TEST_F(Presenter, NothingUploadedDrawsBlack) {
    output(64, 48);
    WindowPresenter presenter(renderer, Aspect::crt4x3);
    ASSERT_TRUE(presenter.draw());
    EXPECT_EQ(at(32, 24), argb(0, 0, 0));
}

}  // namespace
}  // namespace host
