// The fast engine's reflected rays in double: wherever the single-ray cast or a lane
// kernel calls its outcome certain, it is castReflectedRay's in 80-bit arithmetic (the
// object met and the hit point rounded to single precision), for the hall's own mirror
// rays and for rays that graze, run level or vertical, or leave no object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "raytrace/raytrac0_fast/frame.h"
#include "raytrace/raytrac0_fast/reflect_bounded.h"
#include "raytrace/raytrac0_fast/reflect_kernels.h"
#include "tests/raytrac0/hall_fixture.h"

using namespace raytrac0;

namespace {

struct Ray {
    Vec3 o, r;
    const Object* self;
};

// What the exact cast gives.
struct Expected {
    const Object* object;
    bool moved;
    Vec3 point;
};

Expected exactOutcome(const Ray& ray) {
    const Hit hit = castReflectedRay(&ray.o, &ray.r, ray.self);
    Expected e{hit.object, hit.t < NO_HIT_DIST, {}};
    if (e.moved) {
        e.point = {static_cast<float>(ray.o.x + hit.t * ray.r.x),
                   static_cast<float>(ray.o.y + hit.t * ray.r.y),
                   static_cast<float>(ray.o.z + hit.t * ray.r.z)};
    }
    return e;
}

// The reflected rays of the hall's mirror pixels at width x height, as the faithful
// render casts them.
std::vector<Ray> hallMirrorRays(int32_t width, int32_t height) {
    setupScene();
    setFrameLight();
    const hall::Tables t = hall::makeTables(width, height);
    std::vector<Ray> rays;
    for (size_t k = 0; k < t.dirs.size(); ++k) {
        const Vec3 u = t.dirs[k];
        const Hit hit = castPrimaryRay(&u, t.twoA[k]);
        if (hit.object == nullptr || !(hit.object->reflectivity > 0)) continue;
        Vec3 point{static_cast<float>(u.x * hit.t), static_cast<float>(u.y * hit.t),
                   static_cast<float>(u.z * hit.t)};
        Vec3 normal, reflected;
        shadeSurface(hit.object, &point, &u, &normal, &reflected);
        rays.push_back({point, reflected, hit.object});
    }
    return rays;
}

float unit(uint32_t* seed) {
    *seed = *seed * 1664525u + 1013904223u;
    return float(*seed >> 8) / float(1 << 24);
}

// Rays in the hall that tell: from random points toward the rims of pillars and of the
// mirror (a few single-precision steps either side of a tangent), level, vertical and
// axis-aligned ones, and rays from the mirror's surface.
std::vector<Ray> tellingRays() {
    setupScene();
    const SceneTables s = sceneTables();
    const Object* mirror = &s.sphere[MIRROR];
    std::vector<Ray> rays;
    uint32_t seed = 77;
    for (int i = 0; i < 4000; ++i) {
        const Vec3 o{-60 + 120 * unit(&seed), -11 + 26 * unit(&seed), 20 + 150 * unit(&seed)};
        // Toward the rim of a random pillar's shaft or cap, or of the mirror.
        const int k = int(unit(&seed) * 65);
        const Object& target = k < 64 && (i & 1) ? s.cylinder[k] : s.sphere[k];
        const float side = (i & 2) ? 1.0f : -1.0f;
        Vec3 aim{target.position.x + side * target.radius * (1 + (unit(&seed) - 0.5f) * 1e-6f),
                 target.kind == KIND_CYLINDER ? o.y - 5 + 10 * unit(&seed) : target.position.y,
                 target.position.z};
        Vec3 r{aim.x - o.x, aim.y - o.y, aim.z - o.z};
        Vnormalize(&r);
        rays.push_back({o, r, (i % 5 == 0) ? mirror : nullptr});
    }
    for (const Vec3 r : {Vec3{1, 0, 0}, Vec3{0, 0, 1}, Vec3{0, 1, 0}, Vec3{0, -1, 0},
                         Vec3{0.6f, 0, 0.8f}, Vec3{-0.6f, 0, -0.8f}}) {
        for (const Vec3 o :
             {Vec3{0, 0, 0}, Vec3{s.cylinder[9].position.x, 3, s.cylinder[9].position.z},
              Vec3{12, 0, 48}, Vec3{-40, -11.5f, 150}}) {
            rays.push_back({o, r, nullptr});
        }
    }
    return rays;
}

// The outcome a lane kernel or the single-ray cast reports, as the exact one has it.
void expectAgrees(const Ray& ray, const Object* object, bool moved, Vec3 point, const char* what,
                  size_t i) {
    const Expected e = exactOutcome(ray);
    ASSERT_EQ(object, e.object) << what << " ray " << i;
    ASSERT_EQ(moved, e.moved) << what << " ray " << i;
    if (!moved) return;
    ASSERT_EQ(point.x, e.point.x) << what << " ray " << i;
    ASSERT_EQ(point.y, e.point.y) << what << " ray " << i;
    ASSERT_EQ(point.z, e.point.z) << what << " ray " << i;
}

// The single-ray cast over every object: certain outcomes are exact; returns how many
// were certain.
size_t checkSingleRays(const std::vector<Ray>& rays) {
    const SceneTables s = sceneTables();
    auto keepAll = [](double, uint64_t*) {};
    size_t certain = 0;
    for (size_t i = 0; i < rays.size(); ++i) {
        ReflectedOutcome out;
        if (!castReflectedBounded(s, rays[i].o, rays[i].r, rays[i].self, keepAll, &out)) continue;
        ++certain;
        expectAgrees(rays[i], out.object, out.moved, out.point, "single", i);
    }
    return certain;
}

// Prefilter tables that keep every object for every ray: discs that hold every start,
// every sphere tested on its own.
Lanes keepEverything() {
    Lanes lanes;
    for (int k = 0; k < shaftSlots; ++k) {
        lanes.cx[k] = 0;
        lanes.cz[k] = 0;
        lanes.cr2[k] = 1e12;
        lanes.x0[k] = lanes.z0[k] = -1e6;
        lanes.x1[k] = lanes.z1[k] = 1e6;
        lanes.shaftOf[k] = k < NUM_CYLINDERS ? k : -1;
    }
    for (int g = 0; g < groupCount; ++g) {
        lanes.gx[g] = 0;
        lanes.gz[g] = 0;
        lanes.gr2[g] = 1e12;
        lanes.gx0[g] = lanes.gz0[g] = -1e6;
        lanes.gx1[g] = lanes.gz1[g] = 1e6;
    }
    for (int k = 0; k < NUM_SPHERES; ++k) {
        lanes.ownSpheres.push_back(k);
        lanes.ownR2.push_back(1e12);
    }
    return lanes;
}

const Object* objectOfCode(const SceneTables& s, int64_t code) {
    if (code == 0) return nullptr;
    if (code < firstCurvedCode) return &s.plane[code - 1];
    const int64_t k = code - firstCurvedCode;
    return k < NUM_SPHERES ? &s.sphere[k] : &s.cylinder[k - NUM_SPHERES];
}

int64_t codeOf(const SceneTables& s, const Object* o) {
    if (o == nullptr) return -1;  // leaves nothing: a code no object has
    if (o->kind == KIND_PLANE) return 1 + (o - s.plane);
    if (o->kind == KIND_SPHERE) return firstCurvedCode + (o - s.sphere);
    return firstCurvedCode + NUM_SPHERES + (o - s.cylinder);
}

// How the kernel reads the row: backwards through the column list (every lane group
// gathered), or in column order (lane groups of consecutive columns, read as runs).
enum class Columns { backwards, inOrder };

// A lane kernel over every object: certain outcomes are exact; returns how many were.
size_t checkKernel(const ReflectKernels& kernels, const std::vector<Ray>& rays, const Lanes& lanes,
                   Columns order = Columns::backwards) {
    const SceneTables s = sceneTables();
    const size_t n = rays.size(), padded = (n + rowPad - 1) / rowPad * rowPad;
    // A row of n columns holding the rays' starts, directions and codes.
    std::vector<double> in[3], out[8];
    for (auto& v : in) v.assign(n, 0);
    for (auto& v : out) v.assign(padded, 0);
    std::vector<Vec3> r(n), normal(n);
    std::vector<int64_t> self(n), obj(padded), moved(padded), flag(padded);
    std::vector<int32_t> column(n);
    for (size_t j = 0; j < n; ++j) {
        const size_t c = order == Columns::backwards ? n - 1 - j : j;
        column[j] = int32_t(c);
        in[0][c] = rays[j].o.x;
        in[1][c] = rays[j].o.y;
        in[2][c] = rays[j].o.z;
        r[c] = rays[j].r;
        self[c] = codeOf(s, rays[j].self);
    }
    const ReflectArrays a{column.data(), in[0].data(),  in[1].data(),  in[2].data(),  r.data(),
                          normal.data(), self.data(),   out[5].data(), out[6].data(), out[7].data(),
                          out[0].data(), out[1].data(), obj.data(),    moved.data(),  flag.data(),
                          out[2].data(), out[3].data(), out[4].data()};
    const ReflectScene scene{s.plane, s.sphere, s.cylinder, &lanes};
    kernels.cast(&scene, int32_t(n), &a);
    size_t certain = 0;
    for (size_t j = 0; j < n; ++j) {
        if (flag[j] != 0) continue;
        ++certain;
        const Vec3 point{float(out[2][j]), float(out[3][j]), float(out[4][j])};
        expectAgrees(rays[j], objectOfCode(s, obj[j]), moved[j] != 0, point, "kernel", j);
    }
    return certain;
}

bool holds(Bounded<double> b, Ext exact) {
    return Ext(lowEnd(b)) <= exact && exact <= Ext(highEnd(b));
}

// Every term's bound holds the value that the exact step computes, for one ray and every
// object: the planes' denominators and distances, the constants, each sphere's and
// shaft's discriminant and (where it is surely positive) roots, and the hit point.
void checkTerms(const Ray& ray, size_t i) {
    const SceneTables s = sceneTables();
    const Vec3 &o = ray.o, &r = ray.r;
    for (int p = 0; p < NUM_PLANES; ++p) {
        const Object& pl = s.plane[p];
        const PlaneTerms<double> terms = planeTerms<double>(pl, o.x, o.y, o.z, r.x, r.y, r.z);
        const Ext den = (Ext{pl.abc[0]} * r.x + Ext{pl.abc[1]} * r.y) + Ext{pl.abc[2]} * r.z;
        const Ext num =
            ((Ext{pl.abc[0]} * o.x + Ext{pl.abc[1]} * o.y) + pl.d) + Ext{pl.abc[2]} * o.z;
        ASSERT_TRUE(holds(terms.den, den)) << "plane " << p << " ray " << i;
        if (std::fabs(terms.den.v) > 2 * terms.den.e) {
            ASSERT_TRUE(holds(terms.tp, -num / den)) << "plane " << p << " ray " << i;
        }
    }
    const ReflectedConsts k = reflectedConsts(r);
    const ConstTerms<double> c = constTerms<double>(r.x, r.y, r.z);
    const Ext a = Ext{r.x} * r.x + Ext{r.y} * r.y + Ext{r.z} * r.z;
    const Ext a2 = Ext{static_cast<float>(Ext{r.x} * r.x)} + static_cast<float>(Ext{r.z} * r.z);
    ASSERT_TRUE(holds(c.fourA, 4 * a)) << i;
    ASSERT_TRUE(holds(c.halfInv, Ext{0.5} / a)) << i;
    ASSERT_TRUE(holds(c.fourA2, 4 * a2)) << i;
    if (a2 > 0) {
        ASSERT_TRUE(holds(c.halfInv2, Ext{0.5} / a2)) << i;
    }

    for (int j = 0; j < NUM_SPHERES; ++j) {
        const Object& sp = s.sphere[j];
        const RootTerms<double> terms =
            sphereTerms<double>(sp, o.x, o.y, o.z, r.x, r.y, r.z, k.fourA, k.halfInv);
        const Ext ex = Ext{o.x} - sp.position.x, ey = Ext{o.y} - sp.position.y,
                  ez = Ext{o.z} - sp.position.z;
        const Ext b = 2 * ((r.x * ex + r.y * ey) + r.z * ez);
        const Ext cc = ((ex * ex + ey * ey) + ez * ez) - Ext{sp.radius} * sp.radius;
        const Ext disc = b * b - cc * k.fourA;
        ASSERT_TRUE(holds(terms.disc, disc)) << "sphere " << j << " ray " << i;
        if (!(lowEnd(terms.disc) > 0)) continue;
        const Ext q = squareRoot(disc);
        ASSERT_TRUE(holds(terms.nearRoot, (q + b) * k.negHalfInv))
            << "sphere " << j << " ray " << i;
        ASSERT_TRUE(holds(terms.farRoot, (q - b) * k.halfInv)) << "sphere " << j << " ray " << i;
    }
    if (!(a2 > 0)) return;  // a vertical ray: no shaft roots
    for (int j = 0; j < NUM_CYLINDERS; ++j) {
        const Object& cy = s.cylinder[j];
        const RootTerms<double> terms = cylinderTerms<double>(
            cy, o.x, o.z, r.x, r.z, k.fourA2, k.negHalfInv2, relative(double(k.halfInv2)));
        const Ext ex = Ext{o.x} - cy.position.x, ez = Ext{o.z} - cy.position.z;
        const Ext b = 2 * (r.x * ex + r.z * ez);
        const Ext cc = (ex * ex + ez * ez) - Ext{cy.radius} * cy.radius;
        const Ext disc = b * b - cc * k.fourA2;
        ASSERT_TRUE(holds(terms.disc, disc)) << "shaft " << j << " ray " << i;
        if (!(lowEnd(terms.disc) > 0)) continue;
        const Ext q = squareRoot(disc);
        ASSERT_TRUE(holds(terms.nearRoot, (b + q) * k.negHalfInv2))
            << "shaft " << j << " ray " << i;
        ASSERT_TRUE(holds(terms.farRoot, (q - b) * k.halfInv2)) << "shaft " << j << " ray " << i;
    }
    const Hit hit = castReflectedRay(&o, &r, ray.self);
    if (!(hit.t < NO_HIT_DIST)) return;
    const Bounded<double> t = relative(double(hit.t));
    ASSERT_TRUE(holds(hitCoordinate<double>(o.x, t, r.x), o.x + hit.t * r.x)) << i;
    ASSERT_TRUE(holds(hitCoordinate<double>(o.y, t, r.y), o.y + hit.t * r.y)) << i;
    ASSERT_TRUE(holds(hitCoordinate<double>(o.z, t, r.z), o.z + hit.t * r.z)) << i;
}

}  // namespace

// The floor tilted, so that the planes take their general terms (the hall's are level).
void tiltFloor() {
    sceneTables().plane[1].axisV = {0, 0.2f, 1};
    calcABCD(&sceneTables().plane[1]);
}

TEST(ReflectedBounded, TermsBoundTheExtendedOnes) {
    const std::vector<Ray> sets[] = {hallMirrorRays(160, 100), tellingRays()};
    for (bool tilted : {false, true}) {
        if (tilted) tiltFloor();
        for (const std::vector<Ray>& rays : sets) {
            for (size_t i = 0; i < rays.size(); ++i) {
                checkTerms(rays[i], i);
                if (testing::Test::HasFatalFailure()) return;
            }
        }
    }
    setupScene();
}

TEST(ReflectedBounded, HallMirrorRaysAreExactAndNearlyAllCertain) {
    const std::vector<Ray> rays = hallMirrorRays(320, 200);
    ASSERT_GT(rays.size(), 5000u);
    const Lanes lanes = keepEverything();
    const size_t single = checkSingleRays(rays);
    const size_t sse2 = checkKernel(reflectKernelsSse2(), rays, lanes);
    const size_t best = checkKernel(reflectKernelsBest(), rays, lanes);
    EXPECT_EQ(checkKernel(reflectKernelsSse2(), rays, lanes, Columns::inOrder), sse2);
    EXPECT_EQ(checkKernel(reflectKernelsBest(), rays, lanes, Columns::inOrder), best);
    // A bound that gives up where it need not would send many rays the exact way.
    EXPECT_GT(single, rays.size() * 999 / 1000);
    EXPECT_GT(sse2, rays.size() * 999 / 1000);
    EXPECT_GT(best, rays.size() * 999 / 1000);
}

TEST(ReflectedBounded, TellingRaysAreExactWhereCertain) {
    const std::vector<Ray> rays = tellingRays();
    const Lanes lanes = keepEverything();
    for (bool tilted : {false, true}) {
        SCOPED_TRACE(tilted ? "tilted floor" : "level floor");
        if (tilted) tiltFloor();
        const size_t single = checkSingleRays(rays);
        checkKernel(reflectKernelsSse2(), rays, lanes);
        checkKernel(reflectKernelsBest(), rays, lanes);
        // The rims are a few steps away: some are decided, some left to the exact cast.
        EXPECT_GT(single, rays.size() / 2);
        EXPECT_LT(single, rays.size());
    }
    setupScene();
}

TEST(ReflectedBounded, TheEnginesPrefilterDropsNothingTheRaysMeet) {
    // The fast engine's own prefilter tables (the shafts' groups and boxes, each cap tested
    // alone where its shaft is kept) in place of ones that keep everything: rays aimed at
    // the rims of shafts and caps, and the mirror's own, still agree where certain.
    setupScene();
    const SceneTables s = sceneTables();
    const fast::Frame& f = fast::preparedFrame(s, cameraView({}), s.plane, 64, 40);
    size_t caps = 0;
    for (const std::vector<Ray>& rays : {tellingRays(), hallMirrorRays(320, 200)}) {
        for (const Ray& ray : rays) {
            const Object* met = exactOutcome(ray).object;
            caps += met != nullptr && met->kind == KIND_SPHERE && met - s.sphere < NUM_CYLINDERS;
        }
        for (const Columns order : {Columns::backwards, Columns::inOrder}) {
            checkKernel(reflectKernelsSse2(), rays, f.lanes, order);
            checkKernel(reflectKernelsBest(), rays, f.lanes, order);
        }
    }
    EXPECT_GT(caps, 100u);  // the caps' own test is exercised
}

TEST(ReflectedBounded, ProductsOfTheTermsBoundTheExtendedOnes) {
    // Operands whose exact value lies anywhere in their interval, up to its ends.
    uint32_t seed = 5;
    for (int i = 0; i < 20000; ++i) {
        const double v = (unit(&seed) - 0.5) * 64, e = std::fabs(v) * 1e-9 * unit(&seed);
        const double s = double(unit(&seed) - 0.5f);
        const Ext at = Ext(v) + Ext(e) * (2 * Ext(unit(&seed)) - 1);
        ASSERT_TRUE(holds(byExact(Bounded<double>{v, e}, s), at * s)) << i;
        ASSERT_TRUE(holds(squareOf(Bounded<double>{v, e}), at * at)) << i;
    }
}
