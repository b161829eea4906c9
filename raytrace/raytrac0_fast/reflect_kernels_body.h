// The reflected-ray kernels' bodies, compiled once per lane width (see row_kernels_body.h):
// the decisions of reflect_bounded.h on its terms, lane by lane, and the prefilter.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "raytrace/raytrac0_fast/reflect_bounded.h"
#include "raytrace/raytrac0_fast/reflect_kernels.h"
#include "raytrace/raytrac0_fast/row_kernels_body.h"

namespace raytrac0 {
namespace {

typedef Bounded<DLanes> BLanes;

constexpr double infinityValue = __builtin_inf();

inline BLanes select(LLanes m, BLanes a, BLanes b) {
    return {select(m, a.v, b.v), select(m, a.e, b.e)};
}

// The planes in test order, as reflectedPlaneBounded: t and obj updated; returns the lanes
// where an outcome is not certain.
inline LLanes lanesPlanes(const Object* planes, DLanes ox, DLanes oy, DLanes oz, DLanes rx,
                          DLanes ry, DLanes rz, LLanes self, BLanes* t, LLanes* obj) {
    LLanes unsure = LLanes{};
    for (int p = 0; p < NUM_PLANES; ++p) {
        const PlaneTerms<DLanes> terms = planeTerms(planes[p], ox, oy, oz, rx, ry, rz);
        // A sum of exact products that is 0 with no bound is 0 in both arithmetics.
        const LLanes zero = (terms.den.v == 0) & (terms.den.e == 0);
        const LLanes signKnown = absOf(terms.den.v) > widenFactor * terms.den.e;
        const LLanes pos = lowEnd(terms.tp) > 0, notPos = highEnd(terms.tp) <= 0;
        const LLanes active = self != (1 + p);
        const LLanes hit = active & signKnown & pos;
        unsure |= active & ~zero & ~(signKnown & (pos | notPos));
        *t = select(hit, terms.tp, *t);
        *obj = select(hit, LLanes{} + (1 + p), *obj);
    }
    return unsure;
}

// The planes' B and D where every plane is level (A = C = 0), as the hall's are.
struct LevelPlanes {
    bool all = true;
    double b[NUM_PLANES], d[NUM_PLANES];
};
inline LevelPlanes levelPlanesOf(const Object* planes) {
    LevelPlanes level;
    for (int p = 0; p < NUM_PLANES; ++p) {
        level.all = level.all && planes[p].abc[0] == 0 && planes[p].abc[2] == 0;
        level.b[p] = planes[p].abc[1];
        level.d[p] = planes[p].d;
    }
    return level;
}

// lanesPlanes for level planes, their terms formed as planeTerms forms them: den = B r.y
// exact and tp within 2U |tp|. So den == 0 is certain, and elsewhere the sign of tp is
// certain exactly where tp is finite (an infinite tp's bound makes an end NaN, as NaN does).
inline LLanes lanesLevelPlanes(const LevelPlanes& level, DLanes oy, DLanes ry, LLanes self,
                               BLanes* t, LLanes* obj) {
    LLanes unsure = LLanes{};
    for (int p = 0; p < NUM_PLANES; ++p) {
        const DLanes den = level.b[p] * ry;
        const DLanes tp = -(level.b[p] * oy + level.d[p]) / den;
        const LLanes active = self != (1 + p);
        const LLanes finite = absOf(tp) < infinityValue;
        const LLanes hit = active & finite & (tp > 0);
        unsure |= active & ~(finite | (den == 0));
        *t = select(hit, BLanes{tp, 2 * unitRoundoff * absOf(tp)}, *t);
        *obj = select(hit, LLanes{} + (1 + p), *obj);
    }
    return unsure;
}

// reflectedConsts in lanes, rounded to single precision (lanes whose roundings are not
// certain in *unsure), each pair formed on the first candidate that needs it: the spheres'
// 4 a and 0.5 / a; the shafts' 4 a2, the rounded -0.5 / a2 and 0.5 / a2 bounded.
struct ConstLanes {
    bool formed = false;
    DLanes four, half;
    BLanes halfBounded;
};
inline void formSphereConsts(DLanes rx, DLanes ry, DLanes rz, ConstLanes* k, LLanes* unsure) {
    const ConstPair<DLanes> c = sphereConstTerms(rx, ry, rz);
    *k = {true, roundSingle(c.four, unsure), roundSingle(c.halfInv, unsure), BLanes{}};
}
inline void formShaftConsts(DLanes rx, DLanes rz, ConstLanes* k, LLanes* unsure) {
    const ConstPair<DLanes> c = shaftConstTerms(rx, rz);
    *k = {true, roundSingle(c.four, unsure), roundSingle(-c.halfInv, unsure), c.halfInv};
}

// A candidate's roots against the hit so far, as offerRoots: replaces it where surely
// nearer; returns the lanes where an outcome is not certain.
inline LLanes offerRootLanes(const RootTerms<DLanes>& roots, LLanes active, int64_t code, BLanes* t,
                             LLanes* obj) {
    const LLanes miss = highEnd(roots.disc) < 0;
    const LLanes real = lowEnd(roots.disc) > 0;
    const LLanes nearPos = lowEnd(roots.nearRoot) > 0, nearNotPos = highEnd(roots.nearRoot) <= 0;
    const LLanes farPos = lowEnd(roots.farRoot) > 0, farNotPos = highEnd(roots.farRoot) <= 0;
    const BLanes cand = select(nearPos, roots.nearRoot, roots.farRoot);
    const LLanes isHit = real & (nearPos | (nearNotPos & farPos));
    const Verdict v = nearer(cand, *t);
    const LLanes unsure = ~(miss | real) | (real & ~(nearPos | nearNotPos)) |
                          (real & nearNotPos & ~(farPos | farNotPos)) | (isHit & v.unsure);
    const LLanes rep = active & isHit & v.replace;
    *t = select(rep, cand, *t);
    *obj = select(rep, LLanes{} + code, *obj);
    return active & unsure;
}

// The slots among the groupSize from `first` whose disc's box meets the box
// [xlo, xhi] x [zlo, zhi]: bit k for slot first + k.
inline uint64_t slotsInBox(const Lanes& lanes, int first, double xlo, double xhi, double zlo,
                           double zhi) {
    uint64_t slots = 0;
#pragma GCC unroll 8
    for (int k = 0; k < groupSize; k += laneCount) {
        const int s = first + k;
        const LLanes meets = (load(&lanes.x0[s]) <= xhi) & (load(&lanes.x1[s]) >= xlo) &
                             (load(&lanes.z0[s]) <= zhi) & (load(&lanes.z1[s]) >= zlo);
        slots |= laneBits(meets) << k;
    }
    return slots;
}

// The smallest and the largest lane of v.
inline double lowestLane(DLanes v) {
    double m = v[0];
    for (int i = 1; i < laneCount; ++i) m = std::min(m, v[i]);
    return m;
}
inline double highestLane(DLanes v) {
    double m = v[0];
    for (int i = 1; i < laneCount; ++i) m = std::max(m, v[i]);
    return m;
}

// Lane bits of the rays that may meet the sphere s (inflated squared radius r2) before
// limit, as the prefilter tests a sphere; a = r . r.
inline uint64_t sphereKept(const Object& s, double r2, DLanes ox, DLanes oy, DLanes oz, DLanes rx,
                           DLanes ry, DLanes rz, DLanes a, DLanes limit) {
    const DLanes ex = ox - s.position.x, ey = oy - s.position.y, ez = oz - s.position.z;
    const DLanes b = rx * ex + ry * ey + rz * ez;
    const DLanes c = ex * ex + ey * ey + ez * ez - r2;
    const DLanes disc = b * b - a * c;
    return keptLanes(c, b, disc, -1e-6 * (b * b + a * c), -b - a * limit);
}

// The disc test of slot s, as prefilterReflected tests a shaft: lane bits of the rays that
// may meet it before limit; a2 = r.x^2 + r.z^2.
inline uint64_t slotKept(const Lanes& lanes, int s, DLanes ox, DLanes oz, DLanes rx, DLanes rz,
                         DLanes a2, DLanes limit) {
    const DLanes sx = ox - lanes.cx[s], sz = oz - lanes.cz[s];
    const DLanes sb = rx * sx + rz * sz;
    const DLanes sc = sx * sx + sz * sz - lanes.cr2[s];
    const DLanes sd = sb * sb - a2 * sc;
    return keptLanes(sc, sb, sd, -1e-6 * (sb * sb + a2 * sc), -sb - a2 * limit);
}

// prefilterReflected's shafts for a lane group of rays: the slots (bit s: slot s) whose
// shaft a ray of `rays` (lane bits) may meet before limit; every slot where a ray is near
// vertical (the disc test cannot tell there).
//
// A shaft that a ray may meet before limit has its entry on the segment from o to
// o + limit r, so its disc's box meets the segment's; the box of the group's segments
// picks the slots that get the disc test. (A disc test of the groups' discs first would
// drop a tenth of the groups that pass their boxes, for more than it saves.)
static_assert(shaftSlots <= 64);
inline uint64_t cullSlots(const Lanes& lanes, DLanes ox, DLanes oz, DLanes rx, DLanes rz, DLanes a2,
                          DLanes limit, uint64_t rays, bool vertical) {
    if (vertical) return ~uint64_t{0} >> (64 - shaftSlots);
    // The box of the rays' segments; the other lanes take the ends of the first ray's.
    DLanes sx = ox, sz = oz, ex = ox + limit * rx, ez = oz + limit * rz;
    if (rays != (uint64_t{1} << laneCount) - 1) {
        const LLanes in = ((LLanes{} + int64_t(rays)) >> laneIndex() & 1) != 0;
        const int first = std::countr_zero(rays);
        sx = select(in, sx, splat(sx[first]));
        sz = select(in, sz, splat(sz[first]));
        ex = select(in, ex, splat(ex[first]));
        ez = select(in, ez, splat(ez[first]));
    }
    const LLanes xUp = sx <= ex, zUp = sz <= ez;
    const double xlo = lowestLane(select(xUp, sx, ex)), xhi = highestLane(select(xUp, ex, sx));
    const double zlo = lowestLane(select(zUp, sz, ez)), zhi = highestLane(select(zUp, ez, sz));
    // The groups whose slots' boxes' box meets the segments', a lane group of them at a
    // time (no branch a group).
    static_assert(groupCount % laneCount == 0);
    uint64_t groups = 0;
    for (int g = 0; g < groupCount; g += laneCount) {
        const LLanes meets = (load(&lanes.gx0[g]) <= xhi) & (load(&lanes.gx1[g]) >= xlo) &
                             (load(&lanes.gz0[g]) <= zhi) & (load(&lanes.gz1[g]) >= zlo);
        groups |= laneBits(meets) << g;
    }
    // The rays' lines in the floor plane, unit normals n: the disc test keeps a slot only
    // where c <= 0 or disc >= its tolerance, so (b^2 + (r x e)^2 = a2 |e|^2) only where the
    // centre's distance d = n . e from the line has d^2 <= R^2 + 2e-6 |e|^2, roundings
    // aside. The centre lies within R of the box in x and in z (its disc's box meets it), so
    // |e|^2 <= 2 D^2 + 4 R^2 for the box's diagonal D, and d^2 <= R^2 (1 + 1e-4) + 5e-6 D^2
    // wherever the test keeps: a slot farther from every ray's line needs no test.
    const DLanes invLength = 1.0 / sqrtOf(a2);
    const DLanes nx = -rz * invLength, nz = rx * invLength;
    const double dx = xhi - xlo, dz = zhi - zlo;
    const double slack = 5e-6 * (dx * dx + dz * dz);
    uint64_t slots = 0;
    for (; groups != 0; groups &= groups - 1) {
        const int g = std::countr_zero(groups);
        for (uint64_t in = slotsInBox(lanes, g * groupSize, xlo, xhi, zlo, zhi); in != 0;
             in &= in - 1) {
            const int s = g * groupSize + std::countr_zero(in);
            const DLanes d = nx * (ox - lanes.cx[s]) + nz * (oz - lanes.cz[s]);
            const double reach2 = lanes.cr2[s] * (1 + 1e-4) + slack;
            if ((laneBits(~(d * d > reach2)) & rays) == 0) continue;  // NaN goes to the test
            const uint64_t kept = slotKept(lanes, s, ox, oz, rx, rz, a2, limit) & rays;
            slots |= uint64_t(kept != 0) << s;
        }
    }
    return slots;
}

// Nothing that begins beyond the hit so far (planes' or curved) can replace it: the limit
// of the prefilter's tests.
inline DLanes limitOf(BLanes t) {
    return highEnd(t) * (1 + 1e-6) + 1e-6;
}

// A lane group's curved candidates after the planes: the shafts the prefilter keeps, then
// the caps of those met and the other spheres, each tested only where some ray may still
// meet it before the hit so far. The order of the tests is free: a replacement is made
// only where the candidate is surely nearer (bounds above 0 at a positive distance), so a
// certain outcome is the nearest object whatever the order; equal distances are in doubt.
struct Candidates {
    const ReflectScene& scene;
    DLanes ox, oy, oz, rx, ry, rz;
    LLanes self;
    uint64_t rays;  // lane bits of the rays still certain
    BLanes t;
    LLanes obj, unsure;
    ConstLanes shaftK, sphereK;

    __attribute__((always_inline)) uint64_t live(LLanes active) const {
        return rays & laneBits(active & ~unsure);
    }

    __attribute__((always_inline)) void offerShaft(int k) {
        const int64_t code = firstCurvedCode + NUM_SPHERES + k;
        if (!shaftK.formed) formShaftConsts(rx, rz, &shaftK, &unsure);
        const RootTerms<DLanes> roots = cylinderTerms(scene.cylinders[k], ox, oz, rx, rz,
                                                      shaftK.four, shaftK.half, shaftK.halfBounded);
        unsure |= offerRootLanes(roots, self != code, code, &t, &obj);
    }

    // The sphere k (inflated squared radius r2) where a ray may meet it; a = r . r.
    __attribute__((always_inline)) void offerSphere(int k, double r2, DLanes a) {
        const int64_t code = firstCurvedCode + k;
        const LLanes active = self != code;
        const uint64_t others = live(active);
        if (others == 0) return;  // the sphere every ray leaves
        const Object& s = scene.spheres[k];
        if ((sphereKept(s, r2, ox, oy, oz, rx, ry, rz, a, limitOf(t)) & others) == 0) return;
        if (!sphereK.formed) formSphereConsts(rx, ry, rz, &sphereK, &unsure);
        const RootTerms<DLanes> roots =
            sphereTerms(s, ox, oy, oz, rx, ry, rz, sphereK.four, sphereK.half);
        unsure |= offerRootLanes(roots, active, code, &t, &obj);
    }

    __attribute__((always_inline)) void run() {
        const Lanes& lanes = *scene.lanes;
        const DLanes a2 = rx * rx + rz * rz;
        const bool vertical = (laneBits(~(a2 > 1e-12)) & rays) != 0;
        const uint64_t slots = cullSlots(lanes, ox, oz, rx, rz, a2, limitOf(t), rays, vertical);
        uint64_t met = 0;  // bit k: shaft k kept for some ray
        bool moved = false;
        for (uint64_t bits = slots; bits != 0; bits &= bits - 1) {
            const int s = std::countr_zero(bits);
            const int k = lanes.shaftOf[s];
            if (k < 0) continue;
            uint64_t kept = live(LLanes{} - 1);
            // Once a candidate may have moved the hit nearer, the disc test again with it.
            if (moved && !vertical) kept &= slotKept(lanes, s, ox, oz, rx, rz, a2, limitOf(t));
            if (kept == 0) continue;
            met |= uint64_t{1} << k;
            if ((kept & laneBits(self != firstCurvedCode + NUM_SPHERES + k)) == 0) continue;
            offerShaft(k);
            moved = true;
        }
        const DLanes a = rx * rx + ry * ry + rz * rz;
        // A cap shares its shaft's verdict (see Lanes): only those of the shafts kept.
        static_assert(NUM_CYLINDERS <= 64);
        for (uint64_t caps = met & lanes.capOf[0]; caps != 0; caps &= caps - 1) {
            const int k = std::countr_zero(caps);
            offerSphere(k, lanes.capR2[k], a);
        }
        // The sphere that every ray leaves (the mirror) is skipped without a test.
        const int64_t left =
            laneBits(self == self[0]) == (uint64_t{1} << laneCount) - 1 ? self[0] : 0;
        const int* own = lanes.ownSpheres.data();
        const double* ownR2 = lanes.ownR2.data();
        for (size_t j = 0, count = lanes.ownSpheres.size(); j < count; ++j) {
            if (firstCurvedCode + own[j] != left) offerSphere(own[j], ownR2[j], a);
        }
    }
};

// The row's entries of a lane group's columns; a Vec3's component k is float k of it.
struct RowEntries {
    int32_t column[laneCount];
};
static_assert(sizeof(Vec3) == 3 * sizeof(float));
#if defined(RAYTRAC0_AVX2)
inline __m128i columnsOf(const RowEntries& at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at.column));
}
// The masked forms, from zeros with every lane enabled: the plain ones start from an
// undefined value, which GCC 12 warns about.
inline DLanes gathered(const double* p, const RowEntries& at) {
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    return (DLanes)_mm256_mask_i32gather_pd(_mm256_setzero_pd(), p, columnsOf(at), all, 8);
}
inline DLanes gathered(const Vec3* p, int k, const RowEntries& at) {
    const __m128i index = _mm_mullo_epi32(columnsOf(at), _mm_set1_epi32(3));
    const __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    return (DLanes)_mm256_cvtps_pd(_mm_mask_i32gather_ps(
        _mm_setzero_ps(), reinterpret_cast<const float*>(p) + k, index, all, 4));
}
inline LLanes gathered(const int64_t* p, const RowEntries& at) {
    return (LLanes)_mm256_mask_i32gather_epi64(_mm256_setzero_si256(),
                                               reinterpret_cast<const long long*>(p), columnsOf(at),
                                               _mm256_set1_epi64x(-1), 8);
}
#else
inline DLanes gathered(const double* p, const RowEntries& at) {
    DLanes v;
    for (int i = 0; i < laneCount; ++i) v[i] = p[at.column[i]];
    return v;
}
inline DLanes gathered(const Vec3* p, int k, const RowEntries& at) {
    DLanes v;
    for (int i = 0; i < laneCount; ++i) {
        const Vec3& e = p[at.column[i]];
        v[i] = k == 0 ? e.x : k == 1 ? e.y : e.z;
    }
    return v;
}
inline LLanes gathered(const int64_t* p, const RowEntries& at) {
    LLanes v;
    for (int i = 0; i < laneCount; ++i) v[i] = p[at.column[i]];
    return v;
}
#endif

// The components of laneCount Vec3s in a row, lanes of x, y and z.
inline void componentsOfRun(const Vec3* p, DLanes* x, DLanes* y, DLanes* z) {
#if defined(RAYTRAC0_AVX2)
    {  // four: floats 0-3, 4-7 and 8-11 shuffled
        FLanes f0, f1, f2;
        std::memcpy(&f0, p, sizeof f0);
        std::memcpy(&f1, reinterpret_cast<const float*>(p) + 4, sizeof f1);
        std::memcpy(&f2, reinterpret_cast<const float*>(p) + 8, sizeof f2);
        const FLanes xs =
            __builtin_shufflevector(__builtin_shufflevector(f0, f1, 0, 3, 6, 0), f2, 0, 1, 2, 5);
        const FLanes ys =
            __builtin_shufflevector(__builtin_shufflevector(f0, f1, 1, 4, 7, 0), f2, 0, 1, 2, 6);
        const FLanes zs =
            __builtin_shufflevector(__builtin_shufflevector(f0, f1, 2, 5, 0, 0), f2, 0, 1, 4, 7);
        *x = __builtin_convertvector(xs, DLanes);
        *y = __builtin_convertvector(ys, DLanes);
        *z = __builtin_convertvector(zs, DLanes);
    }
#else
    for (int i = 0; i < laneCount; ++i) {
        (*x)[i] = p[i].x;
        (*y)[i] = p[i].y;
        (*z)[i] = p[i].z;
    }
#endif
}

// Whether the group's columns are consecutive, column[0] + k in lane k.
inline bool consecutive(const RowEntries& at) {
#if defined(RAYTRAC0_AVX2)
    const __m128i step = _mm_sub_epi32(columnsOf(at), _mm_set_epi32(3, 2, 1, 0));
    const __m128i first = _mm_shuffle_epi32(step, 0);
    return _mm_movemask_epi8(_mm_cmpeq_epi32(step, first)) == 0xFFFF;
#else
    bool run = true;
    for (int k = 1; k < laneCount; ++k) run = run && at.column[k] == at.column[0] + k;
    return run;
#endif
}

// A lane group's start, direction, the mirror's normal and the code of the mirror left:
// plain loads where its columns are consecutive (nearly every group where the mirror
// fills the picture), gathers elsewhere.
struct GroupInput {
    DLanes ox, oy, oz, rx, ry, rz, nx, ny, nz;
    LLanes self;
};
inline GroupInput groupInput(const ReflectArrays* a, const RowEntries& at) {
    GroupInput in;
    if (consecutive(at)) {
        const int32_t c = at.column[0];
        in.ox = load(a->hx + c);
        in.oy = load(a->hy + c);
        in.oz = load(a->hz + c);
        componentsOfRun(a->reflected + c, &in.rx, &in.ry, &in.rz);
        componentsOfRun(a->normal + c, &in.nx, &in.ny, &in.nz);
        in.self = loadMask(a->rowObj + c);
        return in;
    }
    in.ox = gathered(a->hx, at);
    in.oy = gathered(a->hy, at);
    in.oz = gathered(a->hz, at);
    in.rx = gathered(a->reflected, 0, at);
    in.ry = gathered(a->reflected, 1, at);
    in.rz = gathered(a->reflected, 2, at);
    in.nx = gathered(a->normal, 0, at);
    in.ny = gathered(a->normal, 1, at);
    in.nz = gathered(a->normal, 2, at);
    in.self = gathered(a->rowObj, at);
    return in;
}

void kernelReflect(const ReflectScene* scene, int32_t n, const ReflectArrays* arrays) {
    const ReflectArrays local = *arrays;  // see localArrays
    const ReflectArrays* const a = &local;
    const LevelPlanes level = levelPlanesOf(scene->planes);
    for (int32_t i = 0; i < n; i += laneCount) {
        RowEntries at;
        if (i + laneCount <= n) {
            std::memcpy(at.column, a->column + i, sizeof at.column);
        } else {
            for (int k = 0; k < laneCount; ++k) at.column[k] = a->column[std::min(i + k, n - 1)];
        }
        const GroupInput in = groupInput(a, at);
        const DLanes ox = in.ox, oy = in.oy, oz = in.oz, rx = in.rx, ry = in.ry, rz = in.rz;
        const LLanes self = in.self;
        store(&a->nx[i], in.nx);
        store(&a->ny[i], in.ny);
        store(&a->nz[i], in.nz);
        BLanes t{splat(double(NO_HIT_DIST)), DLanes{}};
        LLanes obj = LLanes{};
        LLanes unsure = level.all
                            ? lanesLevelPlanes(level, oy, ry, self, &t, &obj)
                            : lanesPlanes(scene->planes, ox, oy, oz, rx, ry, rz, self, &t, &obj);

        // The rays already in doubt need no objects.
        const uint64_t rays = laneBits(~unsure & ((laneIndex() + i) < n));
        if (rays != 0) {
            Candidates c{*scene, ox, oy, oz, rx, ry, rz, self, rays, t, obj, unsure, {}, {}};
            c.run();
            t = c.t;
            obj = c.obj;
            unsure = c.unsure;
        }
        // The hit point moves where t < NO_HIT_DIST: o.x + (t r.x), as the exact step.
        const LLanes moved = highEnd(t) < double(NO_HIT_DIST);
        const LLanes kept = lowEnd(t) >= double(NO_HIT_DIST);
        LLanes pointUnsure = LLanes{};
        store(&a->px[i], select(moved, roundSingle(hitCoordinate(ox, t, rx), &pointUnsure), ox));
        store(&a->py[i], select(moved, roundSingle(hitCoordinate(oy, t, ry), &pointUnsure), oy));
        store(&a->pz[i], select(moved, roundSingle(hitCoordinate(oz, t, rz), &pointUnsure), oz));
        unsure |= ~(moved | kept) | (moved & pointUnsure);
        store(&a->t[i], t.v);
        store(&a->te[i], t.e);
        storeMask(&a->obj[i], obj);
        storeMask(&a->moved[i], moved);
        storeMask(&a->flag[i], unsure);
    }
}

inline ReflectKernels makeReflectKernels() {
    return {laneCount, kernelReflect};
}

}  // namespace
}  // namespace raytrac0
