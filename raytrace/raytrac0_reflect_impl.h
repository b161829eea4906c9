// The reflected-ray kernels' bodies, compiled once per lane width (see raytrac0_rows_impl.h):
// the lane form of raytrac0_reflect.h, operation by operation the same arithmetic.
#pragma once

#include <bit>
#include <cstdint>

#include "raytrace/raytrac0_reflect.h"
#include "raytrace/raytrac0_reflect_rays.h"
#include "raytrace/raytrac0_rows_impl.h"

namespace raytrac0 {
namespace {

typedef Bounded<DLanes> BLanes;

// Value and bound move under one mask, so a lane can't end up with one operand's value and the
// other's error.
inline BLanes select(LLanes m, BLanes a, BLanes b) {
    return {select(m, a.v, b.v), select(m, a.e, b.e)};
}

// The planes in test order, as reflectedPlaneBounded: t and obj updated; returns the lanes
// where an outcome is not certain.
inline LLanes lanesPlanes(const Object* planes, DLanes ox, DLanes oy, DLanes oz, DLanes rx,
                          DLanes ry, DLanes rz, LLanes self, BLanes* t, LLanes* obj) {
    // The early returns of the scalar form become masks here: all lanes run all the arithmetic,
    // and a result counts only where its mask says so.
    LLanes unsure = LLanes{};
    for (int p = 0; p < NUM_PLANES; ++p) {
        const Object& pl = planes[p];
        const double A = pl.abc[0], B = pl.abc[1], C = pl.abc[2];
        const BLanes den = sum3(A * rx, B * ry, C * rz);
        // A sum of exact products that is 0 with no bound is 0 in both arithmetics.
        const LLanes zero = (den.v == 0) & (den.e == 0);
        // Where the bound reaches zero the quotient below means nothing, so both hit and the
        // certainty test include this mask.
        const LLanes signKnown = absOf(den.v) > kWiden * den.e;
        const BLanes num = (sum2(A * ox, B * oy) + exact(splat(double(pl.d)))) + exact(C * oz);
        const BLanes tp = -num / den;
        const LLanes pos = lowEnd(tp) > 0, notPos = highEnd(tp) <= 0;
        // Plane p has code 1 + p, since 0 in obj stands for no hit. The mirror a ray leaves
        // neither replaces the hit nor raises doubt.
        const LLanes active = self != (1 + p);
        const LLanes hit = active & signKnown & pos;
        // A lane is in doubt when its denominator is neither exactly zero nor of known sign, or
        // when the distance interval straddles zero. A distance interval of [-1e-9, 2e-9], for
        // example, is neither pos nor notPos.
        unsure |= active & ~zero & ~(signKnown & (pos | notPos));
        *t = select(hit, tp, *t);
        *obj = select(hit, LLanes{} + (1 + p), *obj);
    }
    return unsure;
}

// Works in whole groups, so the arrays must be padded: with 4 lanes and n = 5 the second pass
// reads and writes entries 4 to 7. The results stored here are the starting state that
// kernelReflectCurved loads, so this kernel runs first.
void kernelReflectPlanes(const Object* planes, int32_t n, const ReflectArrays* a) {
    for (int32_t i = 0; i < n; i += kLanes) {
        BLanes t{splat(double(NO_HIT_DIST)), DLanes{}};
        LLanes obj = LLanes{};
        const LLanes unsure = lanesPlanes(planes, load(&a->ox[i]), load(&a->oy[i]), load(&a->oz[i]),
                                          load(&a->rx[i]), load(&a->ry[i]), load(&a->rz[i]),
                                          loadMask(&a->self[i]), &t, &obj);
        store(&a->t[i], t.v);
        store(&a->te[i], t.e);
        storeMask(&a->obj[i], obj);
        storeMask(&a->flag[i], unsure);
    }
}

// reflectedConsts in lanes, halfInv2 bounded; lanes whose roundings are not certain in
// *unsure. The squares are exact in double, so their roundings are the exact ones.
struct ConstLanes {
    DLanes fourA, halfInv, fourA2, negHalfInv2;
    BLanes halfInv2;
};
// Where boundedConstsOf fails, the scalar cast falls back on the exact constants. Here the lane is
// only marked in *unsure, which has to gather marks over all four roundings.
inline ConstLanes lanesConsts(DLanes rx, DLanes ry, DLanes rz, LLanes* unsure) {
    ConstLanes k;
    const BLanes a = sum3(rx * rx, ry * ry, rz * rz);
    k.fourA = roundSingle(scaled(a, 4), unsure);
    k.halfInv = roundSingle(exact(splat(0.5)) / a, unsure);
    const BLanes a2 = difference(toSingle(rx * rx), -toSingle(rz * rz));
    k.fourA2 = roundSingle(scaled(a2, 4), unsure);
    k.halfInv2 = exact(splat(0.5)) / a2;
    k.negHalfInv2 = roundSingle(-k.halfInv2, unsure);
    return k;
}

// A candidate's roots against the hit so far, where real: replaces it where surely
// nearer; returns the lanes where that is not certain.
inline LLanes offerRootLanes(LLanes real, BLanes nearRoot, BLanes farRoot, LLanes active,
                             int64_t code, BLanes* t, LLanes* obj) {
    // An interval that straddles zero is in neither mask of its pair, and that is how doubt about
    // a root's sign shows.
    const LLanes nearPos = lowEnd(nearRoot) > 0, nearNotPos = highEnd(nearRoot) <= 0;
    const LLanes farPos = lowEnd(farRoot) > 0, farNotPos = highEnd(farRoot) <= 0;
    const BLanes cand = select(nearPos, nearRoot, farRoot);
    // With a near root in [-3, -2] and a far root in [4, 5] the start lies inside the object, and
    // the far root is the candidate. Where neither root is positive cand still holds the far one,
    // but isHit is clear and it goes unused.
    const LLanes isHit = real & (nearPos | (nearNotPos & farPos));
    const Verdict v = nearer(cand, *t);
    // Three doubts are gathered: the near root's sign, the far root's sign once the near one is
    // ruled out, and the comparison with the hit so far.
    const LLanes unsure = (real & ~(nearPos | nearNotPos)) |
                          (real & nearNotPos & ~(farPos | farNotPos)) | (isHit & v.unsure);
    const LLanes rep = active & isHit & v.replace;
    *t = select(rep, cand, *t);
    *obj = select(rep, LLanes{} + code, *obj);
    return active & unsure;
}

inline BLanes offsetLanes(DLanes o, double p) {
    return difference(o, splat(p));
}

inline LLanes sphereLanes(const Object& s, DLanes ox, DLanes oy, DLanes oz, DLanes rx, DLanes ry,
                          DLanes rz, const ConstLanes& k, LLanes active, int64_t code, BLanes* t,
                          LLanes* obj) {
    const BLanes ex = offsetLanes(ox, s.position.x);
    const BLanes ey = offsetLanes(oy, s.position.y);
    const BLanes ez = offsetLanes(oz, s.position.z);
    const BLanes b = scaled((byExact(ex, rx) + byExact(ey, ry)) + byExact(ez, rz), 2);
    const double rad = s.radius;
    const BLanes c = ((ex * ex + ey * ey) + ez * ez) - exact(splat(rad * rad));
    const BLanes disc = b * b - byExact(c, k.fourA);
    // A disc interval around zero sets neither mask, and the return below reports that lane as
    // unsure. The square root is taken in every lane, but offerRootLanes ignores the roots where
    // real is clear.
    const LLanes miss = highEnd(disc) < 0, real = lowEnd(disc) > 0;
    const BLanes q = sqrtOf(disc);
    const LLanes unsure = offerRootLanes(real, byExact(q + b, -k.halfInv),
                                         byExact(q - b, k.halfInv), active, code, t, obj);
    return unsure | (active & ~(miss | real));
}

// Only x and z enter, so the shaft is tested as an upright cylinder without ends.
inline LLanes cylinderLanes(const Object& cy, DLanes ox, DLanes oz, DLanes rx, DLanes rz,
                            const ConstLanes& k, LLanes active, int64_t code, BLanes* t,
                            LLanes* obj) {
    const BLanes ex = offsetLanes(ox, cy.position.x);
    const BLanes ez = offsetLanes(oz, cy.position.z);
    const BLanes b = scaled(byExact(ex, rx) + byExact(ez, rz), 2);
    const double rad = cy.radius;
    const BLanes cc = (ex * ex + ez * ez) - exact(splat(rad * rad));
    const BLanes disc = b * b - byExact(cc, k.fourA2);
    const LLanes miss = highEnd(disc) < 0, real = lowEnd(disc) > 0;
    const BLanes q = sqrtOf(disc);
    // The near root uses the constant rounded to single precision, the far root the unrounded
    // halfInv2. The latter has a bound of its own, so it needs the full bounded product and not
    // byExact.
    const LLanes unsure = offerRootLanes(real, byExact(b + q, k.negHalfInv2),
                                         (q - b) * k.halfInv2, active, code, t, obj);
    return unsure | (active & ~(miss | real));
}

void kernelReflectCurved(const Object* spheres, const Object* cylinders, int32_t n,
                         const uint64_t* sets, const ReflectArrays* a) {
    // i steps through rays and g through lane groups, because the sets are stored one per group.
    for (int32_t i = 0, g = 0; i < n; i += kLanes, ++g) {
        const DLanes ox = load(&a->ox[i]), oy = load(&a->oy[i]), oz = load(&a->oz[i]);
        const DLanes rx = load(&a->rx[i]), ry = load(&a->ry[i]), rz = load(&a->rz[i]);
        const LLanes self = loadMask(&a->self[i]);
        BLanes t{load(&a->t[i]), load(&a->te[i])};
        LLanes obj = loadMask(&a->obj[i]);
        // Doubts from the planes are carried on, since a wrong plane hit would spoil each later
        // comparison.
        LLanes unsure = loadMask(&a->flag[i]);
        const uint64_t* set = sets + size_t(g) * kCurvedWords;
        uint64_t any = 0;
        // With an empty set the constants are skipped, so their roundings can't mark a lane that
        // has no use for them.
        for (int w = 0; w < kCurvedWords; ++w) any |= set[w];
        if (any != 0) {
            const ConstLanes k = lanesConsts(rx, ry, rz, &unsure);
            for (int w = 0; w < kCurvedWords; ++w) {
                // Takes the lowest set bit first and then clears it: bits 10100 give j = 2, then
                // 4. The ascending order is the test order, which decides between equal distances.
                for (uint64_t bits = set[w]; bits != 0; bits &= bits - 1) {
                    const int j = w * 64 + std::countr_zero(bits);
                    const int64_t code = kFirstCurvedCode + j;
                    // The set is shared by the whole group, so an object may be in it for one lane
                    // while being the mirror another lane starts from.
                    const LLanes active = self != code;
                    if (j < NUM_SPHERES) {
                        unsure |= sphereLanes(spheres[j], ox, oy, oz, rx, ry, rz, k, active, code,
                                              &t, &obj);
                    } else {
                        unsure |= cylinderLanes(cylinders[j - NUM_SPHERES], ox, oz, rx, rz, k,
                                                active, code, &t, &obj);
                    }
                }
            }
        }
        // The hit point moves where t < NO_HIT_DIST: o.x + (t r.x), as the exact step.
        const LLanes moved = highEnd(t) < double(NO_HIT_DIST);
        const LLanes kept = lowEnd(t) >= double(NO_HIT_DIST);
        // Kept apart from unsure because a doubtful rounding matters only in lanes whose point
        // moves. px, py and pz are stored for all lanes and mean something only where moved is
        // set.
        LLanes pointUnsure = LLanes{};
        store(&a->px[i], roundSingle(exact(ox) + byExact(t, rx), &pointUnsure));
        store(&a->py[i], roundSingle(exact(oy) + byExact(t, ry), &pointUnsure));
        store(&a->pz[i], roundSingle(exact(oz) + byExact(t, rz), &pointUnsure));
        // A lane in neither mask has a distance interval that spans NO_HIT_DIST, so whether its
        // point moves is open.
        unsure |= ~(moved | kept) | (moved & pointUnsure);
        store(&a->t[i], t.v);
        store(&a->te[i], t.e);
        storeMask(&a->obj[i], obj);
        storeMask(&a->moved[i], moved);
        storeMask(&a->flag[i], unsure);
    }
}

// The lane count goes along because the caller must lay out one set per group of that size.
inline ReflectKernels makeReflectKernels() {
    return {kLanes, kernelReflectPlanes, kernelReflectCurved};
}

}  // namespace
}  // namespace raytrac0
