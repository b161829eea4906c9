// The 2 x 2 and 4 x 4 block steps, driven block by block over real frames and on hit
// grids set up by hand.
#include <cstring>

#include "fixture.h"

namespace raytrac1_test {
namespace {

// The coarse pass of a frame: every step-th grid point traced into the hit grid.
void coarsePass(int step) {
    for (int r = 0; r < GRID_ROWS; r += step) {
        for (int c = 0; c < GRID_COLUMNS; c += step) {
            traceRay(dirAt(r, c), varsAt(r, c), hitAt(r, c), r);
        }
    }
}

bool sameObjects(const Hit* a, const Hit* b, const Hit* c, const Hit* d) {
    return a->object == b->object && c->object == d->object && a->object == c->object;
}

// The four corners of the 2 x 2 block whose top-left grid point is (r, c).
bool quarterAgrees(int r, int c) {
    return sameObjects(hitAt(r, c), hitAt(r, c + 2), hitAt(r + 2, c), hitAt(r + 2, c + 2));
}

// A mixed 2 x 2 block: the top-left pixel is shaded from its stored sample (traced, or filled
// by a neighbouring block), the other three are traced, so they are the every-pixel picture's.
bool quarterMatches(const Frame& frame, const Frame& everyPixel, int r, int c) {
    if (frame.at(c, r) != shadeHit(hitAt(r, c), dirAt(r, c)->y)) return false;
    return frame.at(c + 1, r) == everyPixel.at(c + 1, r) &&
           frame.at(c, r + 1) == everyPixel.at(c, r + 1) &&
           frame.at(c + 1, r + 1) == everyPixel.at(c + 1, r + 1);
}

struct FrameCase {
    int32_t time;
    uint64_t rays2, rays4;
};
const FrameCase FRAME_CASES[] = {{0, 17413, 5940}, {1000, 17431, 5970}};

TEST(Blocks2x2, EachBlockTracesThreeRaysExactlyWhenItsCornersDisagree) {
    for (const FrameCase& fc : FRAME_CASES) {
        const Frame everyPixel = render(fc.time, 1);
        const Frame reference = render(fc.time, 2);

        Frame frame;
        beginFrame1(fc.time);
        coarsePass(2);
        const std::vector<Hit> samples(hitBuffer, hitBuffer + HIT_COLUMNS * HIT_ROWS);
        const uint64_t start = tracedRays;
        int mixed = 0;
        for (int r = 0; r < PIXEL_ROWS; r += 2) {
            for (int c = 0; c < PIXEL_COLUMNS; c += 2) {
                const bool uniform = quarterAgrees(r, c);
                const uint64_t before = tracedRays;
                handleRender2x2(hitAt(r, c), dirAt(r, c), varsAt(r, c), r,
                                frame.bytes.data() + r * PIXEL_COLUMNS + c);
                ASSERT_EQ(tracedRays - before, uniform ? 0u : 3u) << r << "," << c;
                if (!uniform) {
                    ++mixed;
                    ASSERT_TRUE(quarterMatches(frame, everyPixel, r, c)) << r << "," << c;
                }
            }
        }
        EXPECT_EQ(16261 + (tracedRays - start), fc.rays2) << fc.time;
        EXPECT_EQ(16261 + 3 * mixed, static_cast<int>(fc.rays2)) << fc.time;
        EXPECT_EQ(frame.pixels(), reference.pixels()) << fc.time;
        // The block step never writes the hit grid.
        for (int i = 0; i < HIT_COLUMNS * HIT_ROWS; ++i) {
            ASSERT_EQ(hitBuffer[i].object, samples[i].object) << i;
            ASSERT_EQ(hitBuffer[i].point, samples[i].point) << i;
            ASSERT_EQ(hitBuffer[i].normal, samples[i].normal) << i;
        }
    }
}

TEST(Blocks4x4, EachBlockTracesTheMissingSamplesAndItsMixedQuarters) {
    for (const FrameCase& fc : FRAME_CASES) {
        const Frame everyPixel = render(fc.time, 1);
        const Frame reference = render(fc.time, 4);

        Frame frame;
        beginFrame1(fc.time);
        coarsePass(4);
        const uint64_t start = tracedRays;
        for (int r = 0; r < PIXEL_ROWS; r += 4) {
            for (int c = 0; c < PIXEL_COLUMNS; c += 4) {
                Hit* inner[5] = {hitAt(r, c + 2), hitAt(r + 2, c), hitAt(r + 2, c + 2),
                                 hitAt(r + 2, c + 4), hitAt(r + 4, c + 2)};
                // No earlier block touches H11, H21 and H12.
                ASSERT_EQ(inner[2]->object, nullptr);
                ASSERT_EQ(inner[3]->object, nullptr);
                ASSERT_EQ(inner[4]->object, nullptr);
                int missing = 0;
                Object* heldBefore[5];
                for (int i = 0; i < 5; ++i) {
                    heldBefore[i] = inner[i]->object;
                    missing += heldBefore[i] == nullptr;
                }
                const bool uniform =
                    sameObjects(hitAt(r, c), hitAt(r, c + 4), hitAt(r + 4, c), hitAt(r + 4, c + 4));
                Object* O = hitAt(r, c)->object;

                const uint64_t before = tracedRays;
                handleRender4x4(hitAt(r, c), dirAt(r, c), varsAt(r, c), r,
                                frame.bytes.data() + r * PIXEL_COLUMNS + c);
                const uint64_t rays = tracedRays - before;

                if (uniform) {
                    ASSERT_EQ(rays, 0u) << r << "," << c;
                    // Sphere and floor blocks leave their inner samples for the neighbours;
                    // an empty block fills none (H10 and H01 keep what neighbours left).
                    for (int i = 0; i < 5; ++i) {
                        const bool expectEmpty =
                            O->kind == KIND_NOTHING && (i >= 2 || heldBefore[i] == nullptr);
                        ASSERT_EQ(inner[i]->object == nullptr, expectEmpty) << r << "," << c;
                    }
                    continue;
                }
                int mixedQuarters = 0;
                for (int q = 0; q < 4; ++q) {
                    const int qr = r + 2 * (q / 2);
                    const int qc = c + 2 * (q % 2);
                    if (quarterAgrees(qr, qc)) continue;
                    ++mixedQuarters;
                    ASSERT_TRUE(quarterMatches(frame, everyPixel, qr, qc)) << qr << "," << qc;
                }
                ASSERT_EQ(rays, static_cast<uint64_t>(missing + 3 * mixedQuarters))
                    << r << "," << c;
            }
        }
        EXPECT_EQ(4131 + (tracedRays - start), fc.rays4) << fc.time;
        EXPECT_EQ(frame.pixels(), reference.pixels()) << fc.time;
    }
}

TEST(Blocks4x4, AgreeingCornersEverywhereCostOnlyTheCoarseRays) {
    initOnce();
    beginFrame1(0);
    // No floor and every sphere behind the eye: every sample sees nothing.
    const std::vector<int32_t> floor(planeYt, planeYt + GRID_ROWS);
    for (int r = 0; r < GRID_ROWS; ++r) planeYt[r] = -1;
    for (Object& s : sphere) {
        s.position = {0, 0, -8192};
        calcABCD(&s);
    }
    Frame frame;
    const uint64_t before = tracedRays;
    coarsePass(4);
    for (int r = 0; r < PIXEL_ROWS; r += 4) {
        for (int c = 0; c < PIXEL_COLUMNS; c += 4) {
            handleRender4x4(hitAt(r, c), dirAt(r, c), varsAt(r, c), r,
                            frame.bytes.data() + r * PIXEL_COLUMNS + c);
        }
    }
    EXPECT_EQ(tracedRays - before, 4131u);
    EXPECT_EQ(frame.pixels(), std::vector<uint8_t>(framePixels, 0));
    std::copy(floor.begin(), floor.end(), planeYt);
}

// Time 0 shows sphere 1 around pixel (160, 100); empty corners around it hide it.
TEST(BlockRules, SphereBetweenEmptyCornersIsNotDrawn) {
    for (int size : {2, 4}) {
        const Frame everyPixel = render(0, 1);
        ASSERT_GE(everyPixel.at(161, 101), 128);  // sphere 1 is there
        beginFrame1(0);
        for (int j = 0; j <= size; j += 2) {
            for (int i = 0; i <= size; i += 2) {
                hitAt(100 + j, 160 + i)->object =
                    (i % size == 0 && j % size == 0) ? &nothing : nullptr;
            }
        }
        Frame frame;
        uint8_t* out = frame.bytes.data() + 100 * PIXEL_COLUMNS + 160;
        const uint64_t before = tracedRays;
        if (size == 2) {
            handleRender2x2(hitAt(100, 160), dirAt(100, 160), varsAt(100, 160), 100, out);
        } else {
            handleRender4x4(hitAt(100, 160), dirAt(100, 160), varsAt(100, 160), 100, out);
            EXPECT_EQ(hitAt(102, 162)->object, nullptr);
            EXPECT_EQ(hitAt(102, 164)->object, nullptr);
            EXPECT_EQ(hitAt(104, 162)->object, nullptr);
        }
        EXPECT_EQ(tracedRays, before) << size;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) EXPECT_EQ(frame.at(160 + x, 100 + y), 0) << size;
        }
    }
}

// Four corners on one sphere never trace, even with another sphere in front of the block.
TEST(BlockRules, UniformSphereBlockIgnoresASphereInFront) {
    initOnce();
    beginFrame1(0);
    Hit* h = hitAt(100, 160);
    const Vec3fp normals[4] = {{0, 0, 4096}, {100, 0, 4000}, {0, -100, 4000}, {100, -100, 3900}};
    Hit* corners[4] = {h, h + 1, h + HIT_COLUMNS, h + HIT_COLUMNS + 1};
    for (int i = 0; i < 4; ++i) {
        corners[i]->object = &sphere[2];
        corners[i]->normal = normals[i];
    }
    sphere[0].position = {0, 0, 2048};  // right in front of the block
    calcABCD(&sphere[0]);
    Frame frame;
    uint8_t* out = frame.bytes.data() + 100 * PIXEL_COLUMNS + 160;
    const uint64_t before = tracedRays;
    handleRender2x2(h, dirAt(100, 160), varsAt(100, 160), 100, out);
    EXPECT_EQ(tracedRays, before);
    auto mid = [](Vec3fp a, Vec3fp b) {
        return Vec3fp{avg(a.x, b.x), avg(a.y, b.y), avg(a.z, b.z)};
    };
    const Vec3fp n1 = mid(normals[0], normals[1]);
    const Vec3fp n2 = mid(normals[0], normals[2]);
    const Vec3fp n3 = mid(normals[0], normals[3]);
    EXPECT_EQ(out[0], shadeNormal(&normals[0], 3));
    EXPECT_EQ(out[1], shadeNormal(&n1, 3));
    EXPECT_EQ(out[PIXEL_COLUMNS], shadeNormal(&n2, 3));
    EXPECT_EQ(out[PIXEL_COLUMNS + 1], shadeNormal(&n3, 3));
}

// Floor interpolation takes the pattern from averaged points and the brightness from each
// pixel's own direction.
TEST(BlockRules, UniformFloorBlockLightsEachRowByItsOwnDirection) {
    initOnce();
    beginFrame1(0);
    coarsePass(2);
    Hit* h = hitAt(196, 40);
    ASSERT_TRUE(quarterAgrees(196, 40));
    ASSERT_EQ(h->object, &plane);
    Frame frame;
    uint8_t* out = frame.bytes.data() + 196 * PIXEL_COLUMNS + 40;
    handleRender2x2(h, dirAt(196, 40), varsAt(196, 40), 196, out);
    const Hit* far[3] = {h + 1, h + HIT_COLUMNS, h + HIT_COLUMNS + 1};
    const int offsets[3] = {1, PIXEL_COLUMNS, PIXEL_COLUMNS + 1};
    const int rows[3] = {196, 197, 197};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[offsets[i]],
                  shadeFloor(avg(h->point.x, far[i]->point.x), avg(h->point.z, far[i]->point.z),
                             dirAt(rows[i], 41)->y, -4096))
            << i;
    }
}

// A shared sample that the block above traced onto a nearer sphere keeps that sphere's normal
// and family for its own pixel; its neighbours average it with the block's family.
TEST(BlockRules, SharedSampleFromANearerSphere) {
    initOnce();
    beginFrame1(0);
    Hit* h = hitAt(100, 160);
    Hit* H10 = h + 1;
    for (Hit* corner : {h, h + 2, h + 2 * HIT_COLUMNS, h + 2 * HIT_COLUMNS + 2}) {
        corner->object = &sphere[1];
        corner->normal = {-992, -1985, 3475};
    }
    H10->object = &sphere[2];
    H10->normal = {0, 0, 2048};
    Frame frame;
    uint8_t* out = frame.bytes.data() + 100 * PIXEL_COLUMNS + 160;
    const uint64_t before = tracedRays;
    handleRender4x4(h, dirAt(100, 160), varsAt(100, 160), 100, out);
    EXPECT_EQ(tracedRays, before);
    EXPECT_EQ(H10->object, &sphere[2]);
    EXPECT_EQ(out[2], shadeNormal(&H10->normal, 3));
    const Vec3fp mid{avg(-992, 0), avg(-1985, 0), avg(3475, 2048)};
    EXPECT_EQ(out[1], shadeNormal(&mid, 2));
    EXPECT_EQ(out[3], shadeNormal(&mid, 2));
    EXPECT_EQ(out[0], 128 + 63);
    // H01 was filled from the block's own corners.
    EXPECT_EQ((h + HIT_COLUMNS)->object, &sphere[1]);
    EXPECT_EQ(out[2 * PIXEL_COLUMNS], 128 + 63);
}

// A shared sample already present is not traced again, whatever it holds.
TEST(BlockRules, PresentSharedSamplesAreReused) {
    initOnce();
    beginFrame1(0);
    coarsePass(4);
    // The first block whose corners disagree and that has a block above and to its left.
    int r = 0, c = 0;
    for (int rr = 4; rr < PIXEL_ROWS && r == 0; rr += 4) {
        for (int cc = 4; cc < PIXEL_COLUMNS; cc += 4) {
            if (!sameObjects(hitAt(rr, cc), hitAt(rr, cc + 4), hitAt(rr + 4, cc),
                             hitAt(rr + 4, cc + 4))) {
                r = rr;
                c = cc;
                break;
            }
        }
    }
    ASSERT_NE(r, 0);
    Object marker;
    marker.kind = KIND_NOTHING;
    hitAt(r, c + 2)->object = &marker;
    hitAt(r + 2, c)->object = &marker;
    Frame frame;
    const uint64_t before = tracedRays;
    handleRender4x4(hitAt(r, c), dirAt(r, c), varsAt(r, c), r,
                    frame.bytes.data() + r * PIXEL_COLUMNS + c);
    EXPECT_EQ(hitAt(r, c + 2)->object, &marker);
    EXPECT_EQ(hitAt(r + 2, c)->object, &marker);
    int mixedQuarters = 0;
    for (int q = 0; q < 4; ++q) mixedQuarters += !quarterAgrees(r + 2 * (q / 2), c + 2 * (q % 2));
    EXPECT_EQ(tracedRays - before, static_cast<uint64_t>(3 + 3 * mixedQuarters));
}

}  // namespace
}  // namespace raytrac1_test
