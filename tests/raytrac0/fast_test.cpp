// The fast engine against the faithful one: the same bytes and counts at every size, with
// tables or directions on the fly, on 1, 2 and 7 threads, and rows presented in order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "raytrace/raytrac0.h"
#include "tests/raytrac0/hall_fixture.h"
#include "tests/support/sanitized.h"

using namespace raytrac0;

namespace {

using support::sanitized;

struct Size {
    int32_t width, height;
};

// Sizes that tell: the program's own, square and odd and prime, heights of 2 and 3 (a row
// exactly along the horizon), rows a few 1e-9 off the horizon that meet a plane beyond
// NO_HIT_DIST and keep an earlier pixel's hit point (280 x 150 row 75, 40 x 6 and 54 x 7
// on the floor, 106 x 7 on the ceiling, each from column 0 on, so the row starts with the
// point carried from the row before; 41 x 7 from column 1), and the degenerate
// one-pixel-wide screens that fall back to the reference path.
const Size kSizes[] = {{320, 200}, {2, 2},     {3, 2},     {2, 3},  {17, 3},  {101, 2},
                       {97, 89},   {280, 150}, {40, 6},    {54, 7}, {106, 7}, {41, 7},
                       {331, 7},   {7, 331},   {127, 131}, {1, 5},  {5, 1}};
// Larger ones only where the build is not slowed by a sanitizer.
const Size kLargeSizes[] = {{640, 480}, {800, 601}};

void expectSame(const hall::Picture& fast, const hall::Picture& faithful, const char* what) {
    ASSERT_EQ(fast.pixels.size(), faithful.pixels.size());
    size_t differing = 0, first = 0;
    for (size_t k = 0; k < fast.pixels.size(); ++k) {
        if (fast.pixels[k] != faithful.pixels[k] && differing++ == 0) first = k;
    }
    EXPECT_EQ(differing, 0u) << what << " " << faithful.width << "x" << faithful.height
                             << ", first at column " << first % size_t(faithful.width) << " row "
                             << first / size_t(faithful.width);
    EXPECT_EQ(fast.stats.mirrorPixels, faithful.stats.mirrorPixels) << what;
    EXPECT_EQ(fast.stats.backgroundPixels, faithful.stats.backgroundPixels) << what;
}

void checkSizes(const Size* begin, const Size* end) {
    for (const Size* s = begin; s != end; ++s) {
        const hall::Picture faithful = hall::render(s->width, s->height);
        for (int threads : {1, 2, 7}) {
            for (bool onTheFly : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << s->width << "x" << s->height << ", " << threads << " threads"
                             << (onTheFly ? ", on the fly" : ", tables"));
                expectSame(hall::render(s->width, s->height, threads, onTheFly), faithful, "fast");
            }
        }
    }
}

}  // namespace

TEST(FastEngine, ByteEqualAtTellingSizes) {
    checkSizes(std::begin(kSizes), std::end(kSizes));
}

TEST(FastEngine, ByteEqualAtLargerSizes) {
    // The faithful engine is slow in software: the pinned pictures cover large sizes there.
    if (sanitized || softExtended) GTEST_SKIP() << "large sizes run in the plain build";
    checkSizes(std::begin(kLargeSizes), std::end(kLargeSizes));
}

TEST(FastEngine, Sse2KernelsByteEqual) {
    // Where the processor has AVX2 the engine uses four-lane kernels; the two-lane ones
    // must give the same bytes, with and without pixels forced onto the exact path.
    forceSse2Kernels(true);
    // Under a sanitizer the first sizes only: the program's and the horizon rows.
    checkSizes(std::begin(kSizes), sanitized ? std::begin(kSizes) + 6 : std::end(kSizes));
    forceExactPixels(3);
    checkSizes(std::begin(kSizes), std::begin(kSizes) + 3);
    forceExactPixels(0);
    forceSse2Kernels(false);
}

TEST(FastEngine, ExactFallbackGivesTheSameBytes) {
    // The pixels whose double outcome is uncertain are redone exactly, in column order,
    // with the hit point that the pixels before them left; forced here for every pixel and
    // for lattices of them, including the rows that start from a carried hit point.
    const Size sizes[] = {{97, 89}, {280, 150}, {54, 7}, {106, 7}, {3, 2}};
    for (const Size& s : sizes) {
        const hall::Picture faithful = hall::render(s.width, s.height);
        for (int every : {1, 2, 3, 7}) {
            forceExactPixels(every);
            for (int threads : {1, 3}) {
                SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << ", every " << every
                                                << ", " << threads << " threads");
                const hall::Picture fast = hall::render(s.width, s.height, threads, threads == 3);
                expectSame(fast, faithful, "forced exact");
                uint64_t forced = 0;
                for (int r = 0; r < s.height; ++r) {
                    for (int c = 0; c < s.width; ++c) forced += (c + r) % every == 0;
                }
                EXPECT_GE(fast.stats.exactPixels, forced);
            }
        }
        forceExactPixels(0);
    }
}

TEST(FastEngine, ExactReflectedRaysGiveTheSameBytes) {
    // Every mirror pixel's reflected ray cast exactly, as one whose double outcome is
    // uncertain is: the same bytes as the lane kernels give; also with eye rays forced onto
    // the exact path, whose mirrors then cast their rays one at a time.
    const Size sizes[] = {{320, 200}, {97, 89}, {280, 150}};
    forceExactReflectedRays(true);
    for (const Size& s : sizes) {
        const hall::Picture faithful = hall::render(s.width, s.height);
        for (int every : {0, 2}) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << ", every " << every);
            forceExactPixels(every);
            expectSame(hall::render(s.width, s.height, 2), faithful, "exact reflected");
        }
        forceExactPixels(0);
    }
    forceExactReflectedRays(false);
}

TEST(FastEngine, FewPixelsNeedTheExactPath) {
    // The double path decides nearly every pixel by itself (about 100 of the 64,000 go the
    // exact way); many more would mean a bound that gives up where it need not (the bytes
    // would still be right, the speed not).
    const hall::Picture fast = hall::render(320, 200, 1);
    EXPECT_LT(fast.stats.exactPixels, 320u);
}

TEST(FastEngine, CarriedHitPointRowIsFinal) {
    // Row 75 of 280 x 150 is the one whose first pixel keeps the previous row's hit point.
    const hall::Picture faithful = hall::render(280, 150);
    const hall::Picture fast = hall::render(280, 150, 7, true);
    for (int c = 0; c < 280; ++c) ASSERT_EQ(fast.at(c, 75), faithful.at(c, 75)) << c;
}

TEST(FastEngine, ProgressiveUnderThreads) {
    // At the k-th signalSomething rows 0..k-1 are final, the others as they were.
    for (int threads : {2, 7}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        constexpr int W = 57, H = 43;
        const hall::Picture final = hall::render(W, H);
        std::vector<uint8_t> pixels(W * H, 0xEE);
        Screen screen{W, H, 8, pixels.data()};
        int mismatches = 0;
        hall::signalCount = 0;
        hall::onSignal = [&] {
            const int k = hall::signalCount;
            for (int r = 0; r < H; ++r) {
                for (int c = 0; c < W; ++c) {
                    if (pixels[r * W + c] != (r < k ? final.at(c, r) : 0xEE)) ++mismatches;
                }
            }
        };
        renderFast(&screen, nullptr, threads, nullptr);
        hall::onSignal = nullptr;
        EXPECT_EQ(hall::signalCount, H);
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(FastEngine, ModifiedScenesStayEqual) {
    // Objects next to, around and behind the eye, and planes in other places: the bounds
    // must give up or follow, never guess.
    const std::function<void(const SceneTables&)> changes[] = {
        [](const SceneTables& s) {
            s.sphere[5].position = {0, 0, 3};  // a sphere in front of the eye
            s.sphere[5].radius = 2;
            s.sphere[9].position = {0.5f, 0, 0};  // the eye inside a sphere
            s.sphere[9].radius = 1;
            s.cylinder[3].position = {0.5f, 0, 0.5f};  // the eye inside a shaft
            s.cylinder[3].topY = 1;
            s.cylinder[7].position = {10, 0, -20};  // behind the eye
            for (int k : {5, 9}) calcABCD(&s.sphere[k]);
            for (int k : {3, 7}) calcABCD(&s.cylinder[k]);
        },
        [](const SceneTables& s) {
            s.plane[0].position.y = 5;  // both planes below the eye: the floor wins, later
            calcABCD(&s.plane[0]);      // in test order though farther
        },
        [](const SceneTables& s) {
            s.plane[0].position.y = 14;  // the nearer one last
            s.plane[1].position.y = 5;
            calcABCD(&s.plane[0]);
            calcABCD(&s.plane[1]);
        },
        [](const SceneTables& s) {
            s.plane[0].position.y = -2;   // both planes above the eye: the ceiling wins,
            s.plane[1].position.y = -16;  // later in test order though farther
            calcABCD(&s.plane[0]);
            calcABCD(&s.plane[1]);
        },
        [](const SceneTables& s) {
            s.plane[1].axisV = {0, 0.2f, 1};  // a tilted floor
            calcABCD(&s.plane[1]);
        },
        [](const SceneTables& s) {
            // A pillar's cap in view as a second mirror: its rays start on their own shaft
            // and leave an object that shares its shaft's prefilter verdict.
            s.sphere[11].reflectivity = 1;
        },
        [](const SceneTables& s) {
            // Two neighbouring caps as the only mirrors: their codes a range of two.
            s.sphere[MIRROR].reflectivity = 0;
            s.sphere[10].reflectivity = 1;
            s.sphere[11].reflectivity = 1;
        },
    };
    // Both kernel widths: a tilted plane takes a kernel of its own.
    for (size_t i = 0; i < std::size(changes) * 2; ++i) {
        const bool sse2 = i % 2 == 1;
        forceSse2Kernels(sse2);
        setupScene();
        changes[i / 2](sceneTables());
        for (const Size& size : {Size{64, 40}, Size{33, 3}}) {
            SCOPED_TRACE(testing::Message() << "scene " << i / 2 << (sse2 ? ", SSE2, " : ", ")
                                            << size.width << "x" << size.height);
            std::vector<uint8_t> a(size_t(size.width * size.height)), b(a.size());
            Screen sa{size.width, size.height, 8, a.data()};
            Screen sb{size.width, size.height, 8, b.data()};
            hall::Tables t = hall::makeTables(size.width, size.height);
            PerPixelPrecs view = t.view();
            FrameStats fa, fb;
            renderFaithful(&sa, &view, &fa);
            renderFast(&sb, nullptr, 3, &fb);
            EXPECT_EQ(a, b);
            EXPECT_EQ(fa.mirrorPixels, fb.mirrorPixels);
            EXPECT_EQ(fa.backgroundPixels, fb.backgroundPixels);
        }
    }
    forceSse2Kernels(false);
}

TEST(FastEngine, SetUpFollowsASceneChangeAtTheSameSize) {
    // The engine keeps a frame's set-up while the size and the scene stay; a frame right
    // after a change at the same size must see the new scene, not the kept boxes.
    const std::function<void(const SceneTables&)> changes[] = {
        [](const SceneTables& s) {
            s.sphere[MIRROR].position.x += 3;  // the mirror moved sideways
            calcABCD(&s.sphere[MIRROR]);
        },
        [](const SceneTables& s) {
            s.cylinder[9].position.x -= 2.5f;  // a pillar and its cap moved
            s.sphere[9].position.x -= 2.5f;
            calcABCD(&s.cylinder[9]);
            calcABCD(&s.sphere[9]);
        },
        [](const SceneTables& s) { s.sphere[9].reflectivity = 0.5f; },  // a pillar cap as a mirror
        [](const SceneTables& s) {
            s.plane[1].position.y += 1;  // a higher floor
            calcABCD(&s.plane[1]);
        },
    };
    constexpr int32_t W = 97, H = 89;
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(testing::Message() << "change " << i);
        hall::render(W, H, 3);  // the unchanged scene's set-up, kept
        changes[i](sceneTables());
        hall::Tables t = hall::makeTables(W, H);
        PerPixelPrecs view = t.view();
        std::vector<uint8_t> faithful(size_t(W * H));
        Screen sf{W, H, 8, faithful.data()};
        renderFaithful(&sf, &view, nullptr);
        for (int threads : {1, 3}) {
            std::vector<uint8_t> fast(faithful.size());
            Screen s{W, H, 8, fast.data()};
            renderFast(&s, &view, threads, nullptr);
            EXPECT_EQ(fast, faithful) << threads << " threads";
        }
        setupScene();
    }
}

TEST(FastEngine, InlineVectorOpsEqualTheModule) {
    // The fast engine shades with inline copies of the vector operations.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 20) * float((seed & 3) + 1);
    };
    for (int i = 0; i < 20000; ++i) {
        const Vec3 a{next(), next(), next()}, b{next(), next(), next()};
        Vec3 n1 = a, n2 = a;
        Vnormalize(&n1);
        InlineVectorOps::normalize(&n2);
        ASSERT_EQ(std::memcmp(&n1, &n2, sizeof n1), 0) << i;
        ASSERT_TRUE(Vdot(&a, &b) == InlineVectorOps::dot(&a, &b)) << i;
        Vec3 s1, s2, d1, d2;
        Vscale(&a, &s1, b.x);
        InlineVectorOps::scale(&a, &s2, b.x);
        ASSERT_EQ(std::memcmp(&s1, &s2, sizeof s1), 0) << i;
        Vsub(&a, &b, &d1);
        InlineVectorOps::sub(&a, &b, &d2);
        ASSERT_EQ(std::memcmp(&d1, &d2, sizeof d1), 0) << i;
    }
}
