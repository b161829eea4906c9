// The hall seen from other cameras: the scene moved by minus the eye with its textures kept
// in place, the directions turned, and the fast engine byte-equal to the faithful one for
// poses where a shortcut of its own could break, and for many random ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "raytrace/raytrac0.h"
#include "raytrace/raytrac0_fast/row_kernels.h"
#include "tests/raytrac0/hall_fixture.h"
#include "tests/support/sanitized.h"

using namespace raytrac0;

namespace {

using support::sanitized;

// Sets a camera for the scope, and the default again after it.
struct CameraScope {
    explicit CameraScope(const HallCamera& c) { setCamera(c); }
    ~CameraScope() { setCamera(HallCamera{}); }
    CameraScope(const CameraScope&) = delete;
    CameraScope& operator=(const CameraScope&) = delete;
};

struct Pose {
    const char* what;
    HallCamera camera;
    // The double path can decide most pixels: not where the eye lies on a surface (every
    // near root's sign is a rounding) or so far out that the hit points fall on texel edges.
    bool decisive = true;
};

// Poses where a shortcut could break. Pillar (i, 0) stands at x = -56, z = 40 + 16 i, and
// pillar (0, 0)'s cap is the sphere of radius 4 about (-56, -4, 40).
const Pose kPoses[] = {
    {"inside the pillar grid", {0, 0, 90, 30, 0}},
    {"inside the grid, looking back and down", {-20, 2, 120, 200, -25}},
    {"touching a pillar's cap", {-56, 0, 40, 10, -60}, false},
    {"along a pillar row", {-56, 0, 20, 0, 0}},
    {"along a pillar row, sideways", {-56, 3, 20, 0.5, 2}},
    {"pitch +89", {4, 1, 60, 15, 89}},
    {"pitch -89", {4, 1, 60, -15, -89}},
    {"just under the ceiling", {0, 15.9f, 50, 45, 10}},
    {"just above the floor", {0, -11.9f, 50, -45, -10}},
    {"under the mirror looking up", {12, -6, 48, 0, 80}},
    {"under the mirror, touching it", {12, 0, 48, 33, 89}, false},
    {"far outside the hall looking back", {30, 4, -400, 0, 0}},
    {"far outside, above the ceiling", {0, 200, -300, 20, -30}},
    {"far outside, below the floor", {500, -100, 96, 270, 15}},
    {"very far out", {1e7f, 3e6f, -2e7f, 120, -10}, false},
    {"yaw 90", {0, 0, 30, 90, 0}},
    {"yaw 180", {0, 0, 170, 180, 0}},
    {"yaw 270", {60, 0, 96, 270, 0}},
    {"yaw -90 pitched", {-70, 5, 96, -90, 20}},
    {"inside a shaft", {-56, -10, 40, 40, 0}},
    // Pillars that reach behind the eye's plane, seen beside it: their boxes are cut there.
    {"beside a pillar, pitched up", {-49.5f, 0, 40, -45, 30}},
    {"beside a pillar, looking down past it", {-50, -6, 44, 100, -40}},
    // Just beyond the distance (twice the grown radius) where a row narrows a shaft to the
    // columns between its tangent planes, pitched so that its image leans.
    {"a pillar's wedge at its widest, looking up at it", {-47.9f, 0, 40, -90, 60}},
    {"a pillar's wedge at its widest, looking down past it", {-56, 3, 48.1f, 170, -70}},
    {"inside the mirror", {12, 14, 48, 60, -20}},
    {"turned only", {0, 0, 0, 7, -3}},
    {"moved only", {1.5f, -2, 3, 0, 0}},
    // The formulas' own outcome, from both engines, without a crash: objects moved beyond
    // the single-precision range, and values that are not numbers.
    {"beyond the float range", {3e38f, 0, -3e38f, 10, 5}, false},
    {"not a number", {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 0}, false},
    {"infinite", {0, std::numeric_limits<float>::infinity(), 0, 30, 0}, false},
    {"yaw not a number", {0, 0, 0, std::numeric_limits<double>::quiet_NaN(), 0}, false},
};

hall::Picture renderWith(const HallCamera& c, int32_t w, int32_t h, int threads, bool onTheFly) {
    CameraScope scope(c);
    return hall::render(w, h, threads, onTheFly);
}

void expectSame(const hall::Picture& fast, const hall::Picture& faithful) {
    ASSERT_EQ(fast.pixels.size(), faithful.pixels.size());
    size_t differing = 0, first = 0;
    for (size_t k = 0; k < fast.pixels.size(); ++k) {
        if (fast.pixels[k] != faithful.pixels[k] && differing++ == 0) first = k;
    }
    EXPECT_EQ(differing, 0u) << faithful.width << "x" << faithful.height << ", first at column "
                             << first % size_t(faithful.width) << " row "
                             << first / size_t(faithful.width);
    EXPECT_EQ(fast.stats.mirrorPixels, faithful.stats.mirrorPixels);
    EXPECT_EQ(fast.stats.backgroundPixels, faithful.stats.backgroundPixels);
}

// Slowed builds (a sanitizer, the software extended type, WebAssembly) take a sample.
constexpr bool slowBuild = sanitized || softExtended;

// Fast against faithful at a size, on one thread and several, from tables and on the fly
// (in a slowed build one thread from tables, three on the fly).
void checkPose(const HallCamera& c, int32_t w, int32_t h) {
    const hall::Picture faithful = renderWith(c, w, h, -1, false);
    for (int threads : {1, 3}) {
        for (bool onTheFly : {false, true}) {
            if (slowBuild && onTheFly != (threads == 3)) continue;
            SCOPED_TRACE(testing::Message()
                         << threads << " threads" << (onTheFly ? ", on the fly" : ", tables"));
            expectSame(renderWith(c, w, h, threads, onTheFly), faithful);
        }
    }
}

HallCamera randomCamera(std::mt19937* gen) {
    std::uniform_real_distribution<float> x(-80, 80), y(-11.9f, 15.9f), z(-30, 180);
    std::uniform_real_distribution<double> yaw(-400, 400), pitch(-maxPitch, maxPitch);
    HallCamera c{x(*gen), y(*gen), z(*gen), yaw(*gen), pitch(*gen)};
    // One in eight outside the hall, above, below or far away.
    if ((*gen)() % 8 == 0) {
        c.y *= 20;
        c.z *= 10;
    }
    return c;
}

}  // namespace

TEST(HallCamera, DefaultCameraIsTheDemosView) {
    // Set explicitly, the default camera draws today's picture in both engines.
    const int32_t w = slowBuild ? 41 : 97, h = slowBuild ? 23 : 89;
    const hall::Picture before = hall::render(w, h);
    EXPECT_EQ(renderWith(HallCamera{}, w, h, -1, false).pixels, before.pixels);
    EXPECT_EQ(renderWith(HallCamera{}, w, h, 3, true).pixels, before.pixels);
}

TEST(HallCamera, MovedPlanesKeepTheirHeightsAndTextures) {
    // The eye above the ceiling: the moved ceiling lies 4 below it (its position.y, minus its
    // height, is now positive) and is still the ceiling, textured where the hall's is.
    setupScene();
    const SceneTables hall = sceneTables();
    const Vec3 eye{3, 20, -5};
    Object plane[NUM_PLANES], sphere[NUM_SPHERES], cylinder[NUM_CYLINDERS];
    moveScene(hall, eye, plane, sphere, cylinder);
    SceneTables moved = hall;
    moved.plane = plane;
    moved.sphere = sphere;
    moved.cylinder = cylinder;
    const Vec3 down{0, -1, 0};
    const Hit h = castPrimaryRayIn(moved, &down, 2);
    EXPECT_EQ(h.object, &plane[1]);  // the floor, later in test order
    EXPECT_EQ(double(h.t), 32.0);
    const Vec3 up{0, 1, 0};
    EXPECT_EQ(castPrimaryRayIn(moved, &up, 2).object, nullptr);

    const ShadeTables hallShade{hall.lightDir, hall.ceilingTex, hall.floorTex};
    ShadeTables movedShade = hallShade;
    movedShade.movedPlanes = plane;
    movedShade.hallPlanes = hall.plane;
    movedShade.eye = eye;
    setFrameLight();
    for (const Vec3 p : {Vec3{-4, 16, 0}, Vec3{37.25f, 16, 101.5f}, Vec3{-90, -12, 7.75f}}) {
        const int k = p.y > 0 ? 0 : 1;
        const Vec3 inMoved{p.x - eye.x, p.y - eye.y, p.z - eye.z};
        const Vec3 incident{0.1f, k == 0 ? 0.7f : -0.7f, 0.7f};
        Vec3 n1, n2, r1{}, r2{};
        EXPECT_EQ(
            shadeSurfaceWith<ModuleVectorOps>(movedShade, &plane[k], &inMoved, &incident, &n1, &r1),
            shadeSurfaceWith<ModuleVectorOps>(hallShade, &hall.plane[k], &p, &incident, &n2, &r2))
            << p.x << " " << p.y << " " << p.z;
        EXPECT_EQ(std::memcmp(&n1, &n2, sizeof n1), 0);
    }
    // Shafts keep their tops in the hall: topY moves with the eye.
    EXPECT_EQ(cylinder[5].topY, hall.cylinder[5].topY - 20);
    EXPECT_EQ(sphere[5].position.y, hall.sphere[5].position.y - 20);
}

TEST(HallCamera, RotationIsExactAtQuarterTurns) {
    for (double deg : {0.0, 90.0, 180.0, 270.0, -90.0, 360.0, 450.0, -720.0}) {
        double s, c;
        sinCosDegrees(deg, &s, &c);
        const double q = std::fmod(std::fmod(deg, 360) + 360, 360);
        EXPECT_EQ(s, q == 90 ? 1 : q == 270 ? -1 : 0) << deg;
        EXPECT_EQ(c, q == 0 ? 1 : q == 180 ? -1 : 0) << deg;
    }
    // Yaw 90 looks along +x: the middle of a 3 x 3 screen turns to (1, 0, 0).
    const CameraView v = cameraView({0, 0, 0, 90, 0});
    Vec3 u{0, 0, 1};
    float twoA = 0;
    rotatedDirectionWith<ModuleVectorOps>(v, &u, &twoA);
    EXPECT_EQ(u.x, 1.0f);
    EXPECT_EQ(u.y, 0.0f);
    EXPECT_EQ(u.z, 0.0f);
    EXPECT_EQ(twoA, 2.0f);
    // Pitch up looks up.
    u = {0, 0, 1};
    rotatedDirectionWith<ModuleVectorOps>(cameraView({0, 0, 0, 0, 30}), &u, &twoA);
    EXPECT_NEAR(u.y, 0.5, 1e-6);
}

TEST(HallCamera, SetCameraHoldsPitchAtTheLimit) {
    HallCamera c{1, 2, 3, 45, 120};
    raytraceSetCamera0(&c);
    EXPECT_EQ(currentCamera().pitch, maxPitch);
    c.pitch = -95;
    raytraceSetCamera0(&c);
    EXPECT_EQ(currentCamera().pitch, -maxPitch);
    EXPECT_EQ(currentCamera().yaw, 45);
    setCamera(HallCamera{});
}

TEST(HallCamera, FastEqualsFaithfulAtTellingPoses) {
    for (const Pose& p : kPoses) {
        SCOPED_TRACE(p.what);
        checkPose(p.camera, slowBuild ? 32 : 320, slowBuild ? 20 : 200);
    }
}

TEST(HallCamera, FastEqualsFaithfulOnAHorizonRow) {
    // Height 3: the middle row's direction has y exactly 0, and pitch 0 keeps it so.
    for (const HallCamera& c : {HallCamera{0, 0, 30, 37, 0}, HallCamera{-56, 5, 20, 0, 0},
                                HallCamera{10, -3, 200, 180, 0}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z << "," << c.yaw);
        checkPose(c, 33, 3);
        checkPose(c, 106, 7);
    }
}

TEST(HallCamera, FastEqualsFaithfulAtRandomCameras) {
    std::mt19937 gen(20270102);
    const int count = slowBuild ? 12 : 300;
    for (int i = 0; i < count; ++i) {
        const HallCamera c = randomCamera(&gen);
        SCOPED_TRACE(testing::Message() << "camera " << i << ": " << c.x << "," << c.y << "," << c.z
                                        << "," << c.yaw << "," << c.pitch);
        const int32_t w = 24 + int32_t(gen() % 40), h = 2 + int32_t(gen() % 30);
        const hall::Picture faithful = renderWith(c, w, h, -1, false);
        expectSame(renderWith(c, w, h, 1 + int(gen() % 3), gen() % 2 == 0), faithful);
    }
}

TEST(HallCamera, FastEqualsFaithfulAtRandomCamerasLarger) {
    if (slowBuild) GTEST_SKIP() << "large sizes run in the plain build";
    std::mt19937 gen(1990);
    for (int i = 0; i < 12; ++i) {
        const HallCamera c = randomCamera(&gen);
        SCOPED_TRACE(testing::Message() << "camera " << i << ": " << c.x << "," << c.y << "," << c.z
                                        << "," << c.yaw << "," << c.pitch);
        const int32_t w = i < 3 ? 640 : 320, h = i < 3 ? 480 : 200;
        const hall::Picture faithful = renderWith(c, w, h, -1, false);
        expectSame(renderWith(c, w, h, 4, i % 2 == 0), faithful);
    }
}

TEST(HallCamera, FewPixelsNeedTheExactPath) {
    // The turned directions and the moved scene keep the double path decisive: a moved
    // camera's frame takes the exact path about as rarely as the default one.
    if (slowBuild) GTEST_SKIP() << "full-size frames run in the plain build";
    for (const Pose& p : kPoses) {
        if (!p.decisive) continue;
        const hall::Picture fast = renderWith(p.camera, 320, 200, 1, false);
        EXPECT_LT(fast.stats.exactPixels, 640u) << p.what;
    }
}

TEST(HallCamera, Sse2KernelsAndForcedExactPixelsAgree) {
    // The two-lane kernels, and pixels forced onto the exact path (whose turned directions
    // are then formed exactly from the table's), give the same bytes at moved cameras.
    std::mt19937 gen(4711);
    for (int i = 0; i < (slowBuild ? 4 : 24); ++i) {
        const HallCamera c = randomCamera(&gen);
        SCOPED_TRACE(testing::Message() << "camera " << i << ": " << c.x << "," << c.y << "," << c.z
                                        << "," << c.yaw << "," << c.pitch);
        const hall::Picture faithful = renderWith(c, 64, 40, -1, false);
        forceSse2Kernels(true);
        expectSame(renderWith(c, 64, 40, 2, i % 2 == 0), faithful);
        forceSse2Kernels(false);
        forceExactPixels(3);
        expectSame(renderWith(c, 64, 40, 2, i % 2 == 1), faithful);
        forceExactPixels(0);
    }
}

TEST(HallCamera, TurnKernelsEqualTheExactTurnWhereCertain) {
    // The row kernels' turned directions, where they call them certain, are the exact
    // ones bit for bit (twoA too), for both lane widths, at quarter turns (exact zeros and
    // ones in the rotation) and at random angles; nearly none is left in doubt.
    const int32_t W = slowBuild ? 67 : 331, H = slowBuild ? 31 : 97;
    const hall::Tables t = hall::makeTables(W, H);
    std::mt19937 gen(77);
    std::uniform_real_distribution<double> yaw(-360, 360), pitch(-maxPitch, maxPitch);
    std::vector<HallCamera> cameras = {{0, 0, 0, 90, 0},
                                       {0, 0, 0, 180, 0},
                                       {0, 0, 0, -90, 89},
                                       {0, 0, 0, 0, -89},
                                       {0, 0, 0, 270, 45}};
    for (int i = 0; i < (slowBuild ? 3 : 20); ++i)
        cameras.push_back({0, 0, 0, yaw(gen), pitch(gen)});
    for (const RowKernels& kernels : {rowKernelsBest(), rowKernelsSse2()}) {
        std::vector<double> a[9];
        for (auto& v : a) v.assign(W + rowPad, 0.0);
        std::vector<int64_t> obj(W + rowPad), flag(W + rowPad);
        const RowArrays arrays{a[0].data(), a[1].data(), a[2].data(), a[3].data(),
                               a[4].data(), a[5].data(), a[6].data(), a[7].data(),
                               a[8].data(), obj.data(),  flag.data()};
        for (const HallCamera& c : cameras) {
            const CameraView v = cameraView(c);
            size_t flagged = 0;
            for (int32_t r = 0; r < H; ++r) {
                const size_t base = size_t(r) * W;
                // The turn of the row's arrays, and the turn that reads the tables
                // itself, which must leave the same arrays.
                kernels.tableDirections(&t.dirs[base], &t.twoA[base], W, &arrays);
                const bool unsure = kernels.rotate(&v.m[0][0], W, &arrays);
                std::vector<double> turned[4];
                for (int k = 0; k < 4; ++k) turned[k].assign(a[k].begin(), a[k].begin() + W);
                const std::vector<int64_t> turnedFlag(flag.begin(), flag.begin() + W);
                ASSERT_EQ(kernels.rotateTable(&v.m[0][0], &t.dirs[base], W, &arrays), unsure);
                for (int k = 0; k < 4; ++k) {
                    ASSERT_EQ(std::memcmp(turned[k].data(), a[k].data(), W * sizeof(double)), 0);
                }
                ASSERT_TRUE(std::equal(turnedFlag.begin(), turnedFlag.end(), flag.begin()));
                for (int32_t col = 0; col < W; ++col) {
                    if (flag[size_t(col)] != 0) {
                        ++flagged;
                        continue;
                    }
                    Vec3 u = t.dirs[base + size_t(col)];
                    float twoA = 0;
                    rotatedDirectionWith<ModuleVectorOps>(v, &u, &twoA);
                    const Vec3 got{float(a[0][size_t(col)]), float(a[1][size_t(col)]),
                                   float(a[2][size_t(col)])};
                    ASSERT_EQ(std::memcmp(&got, &u, sizeof u), 0)
                        << kernels.lanes << " lanes, yaw " << c.yaw << " pitch " << c.pitch
                        << ", column " << col << " row " << r;
                    ASSERT_EQ(float(a[3][size_t(col)]), twoA);
                }
            }
            EXPECT_LT(flagged, size_t(W) * H / 50) << "yaw " << c.yaw << " pitch " << c.pitch;
        }
    }
}
