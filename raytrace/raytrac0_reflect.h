// A mirror pixel's reflected ray in double with error bounds (raytrac0_bounded.h): the
// tests of castReflectedRay in the same order with the same tie rules, then the hit point
// o + t r rounded to single precision. Every step reports whether its outcome is certain;
// where one is not, the caller casts the ray in the exact arithmetic instead.
//
// Each function mirrors one exact step (raytrac0_internal.h) operation by operation, so
// that every bound covers the same chain of roundings.
#pragma once

#include <bit>
#include <cstdint>

#include "raytrace/raytrac0_bounded.h"
#include "raytrace/raytrac0_internal.h"
#include "raytrace/raytrac0_reflect_rays.h"

namespace raytrac0 {
namespace {

using BoundedD = Bounded<double>;

// a times a value that both arithmetics hold exactly: operator* without the terms of a
// second bound, which the compiler cannot drop (0 times an infinite value is no 0).
template <class T>
Bounded<T> byExact(Bounded<T> a, T s) {
    const T v = a.v * s;
    return {v, a.e * absOf(s) + kU * absOf(v)};
}

// The nearest hit so far: the object (null: none) and its distance.
struct BoundedHit {
    const Object* object;
    BoundedD t;
};

// a rounded to single precision, when every value of its interval rounds alike.
inline bool roundSingleSure(BoundedD a, float* out) {
    const float lo = static_cast<float>(lowEnd(a)), hi = static_cast<float>(highEnd(a));
    *out = lo;
    return lo == hi;  // false for NaN
}

// reflectedConsts(r), with halfInv2 as a bounded double.
struct BoundedConsts {
    double fourA, halfInv, negHalfInv;
    double fourA2, negHalfInv2;
    BoundedD halfInv2;
};

// The constants in double; false where a rounding to single precision is not certain.
inline bool boundedConstsOf(const Vec3& r, BoundedConsts* k) {
    const double rx = r.x, ry = r.y, rz = r.z;
    const BoundedD a = sum3(rx * rx, ry * ry, rz * rz);
    float fourA, halfInv, fourA2, negHalfInv2;
    // The squares are exact in double, so their single-precision roundings are the exact
    // ones; -0.5 / a rounds to the negation of 0.5 / a.
    const double sx = static_cast<float>(rx * rx), sz = static_cast<float>(rz * rz);
    const BoundedD a2 = difference(sx, -sz);
    const BoundedD halfInv2 = exact(0.5) / a2;
    if (!roundSingleSure(scaled(a, 4), &fourA) || !roundSingleSure(exact(0.5) / a, &halfInv) ||
        !roundSingleSure(scaled(a2, 4), &fourA2) || !roundSingleSure(-halfInv2, &negHalfInv2)) {
        return false;
    }
    *k = {fourA, halfInv, -double(halfInv), fourA2, negHalfInv2, halfInv2};
    return true;
}

// The constants as the exact step has them, its one unrounded value bounded.
inline BoundedConsts boundedConstsFrom(const ReflectedConsts& e) {
    return {e.fourA,       e.halfInv, e.negHalfInv, e.fourA2, e.negHalfInv2,
            relative(double(e.halfInv2))};
}

// A candidate distance against the hit so far: replaces it where surely nearer; false
// where that is not certain.
inline bool offerRoots(const Object* object, BoundedD nearRoot, BoundedD farRoot,
                       BoundedHit* hit) {
    BoundedD cand{};
    if (lowEnd(nearRoot) > 0) {
        cand = nearRoot;
    } else if (!(highEnd(nearRoot) <= 0)) {
        return false;
    } else if (lowEnd(farRoot) > 0) {
        cand = farRoot;
    } else {
        return highEnd(farRoot) <= 0;  // behind the start: no hit
    }
    if (highEnd(cand) < lowEnd(hit->t)) {
        *hit = {object, cand};
        return true;
    }
    return lowEnd(cand) >= highEnd(hit->t);
}

// reflectedPlane: a positive distance replaces the hit whatever it was.
inline bool reflectedPlaneBounded(const Object* pl, const Vec3& o, const Vec3& r,
                                  BoundedHit* hit) {
    const double A = pl->abc[0], B = pl->abc[1], C = pl->abc[2];
    const BoundedD den = sum3(A * r.x, B * r.y, C * r.z);
    // A sum of exact products that is 0 with no bound is 0 in both arithmetics.
    if (den.v == 0 && den.e == 0) return true;
    if (!(absOf(den.v) > kWiden * den.e)) return false;
    const BoundedD num = (sum2(A * o.x, B * o.y) + exact(double(pl->d))) + exact(C * o.z);
    const BoundedD tp = -num / den;
    if (lowEnd(tp) > 0) {
        *hit = {pl, tp};
        return true;
    }
    return highEnd(tp) <= 0;
}

// o - p per coordinate: exact in double nearly always, and then without a bound.
inline BoundedD offset(float o, float p) {
    return difference(double(o), double(p));
}

inline bool reflectedSphereBounded(const Object* s, const Vec3& o, const Vec3& r,
                                   const BoundedConsts& k, BoundedHit* hit) {
    const BoundedD ex = offset(o.x, s->position.x);
    const BoundedD ey = offset(o.y, s->position.y);
    const BoundedD ez = offset(o.z, s->position.z);
    const BoundedD b =
        scaled((byExact(ex, double(r.x)) + byExact(ey, double(r.y))) + byExact(ez, double(r.z)), 2);
    const double rad = s->radius;
    const BoundedD c = ((ex * ex + ey * ey) + ez * ez) - exact(rad * rad);
    const BoundedD disc = b * b - byExact(c, k.fourA);
    if (highEnd(disc) < 0) return true;
    if (!(lowEnd(disc) > 0)) return false;
    const BoundedD q = sqrtOf(disc);
    return offerRoots(s, byExact(q + b, k.negHalfInv), byExact(q - b, k.halfInv), hit);
}

inline bool reflectedCylinderBounded(const Object* cy, const Vec3& o, const Vec3& r,
                                     const BoundedConsts& k, BoundedHit* hit) {
    const BoundedD ex = offset(o.x, cy->position.x);
    const BoundedD ez = offset(o.z, cy->position.z);
    const BoundedD b = scaled(byExact(ex, double(r.x)) + byExact(ez, double(r.z)), 2);
    const double rad = cy->radius;
    const BoundedD cc = (ex * ex + ez * ez) - exact(rad * rad);
    const BoundedD disc = b * b - byExact(cc, k.fourA2);
    if (highEnd(disc) < 0) return true;
    if (!(lowEnd(disc) > 0)) return false;
    const BoundedD q = sqrtOf(disc);
    return offerRoots(cy, byExact(b + q, k.negHalfInv2), (q - b) * k.halfInv2, hit);
}

// What the exact cast and its hit point give.
struct ReflectedOutcome {
    const Object* object;  // null: nothing hit
    bool moved;            // t < NO_HIT_DIST: the hit point becomes point
    Vec3 point;
};

// The reflected ray from o along r, as castReflectedRay decides it, with the curved
// objects that keep(limit, set) leaves in the set: keep is given the planes' distance
// bound (no curved object beginning beyond it can win) and a set of all objects, and may
// clear those that surely begin beyond it or are missed. False where an outcome is not
// certain.
template <class Keep>
bool castReflectedBounded(const SceneTables& s, const Vec3& o, const Vec3& r, const Object* self,
                          Keep keep, ReflectedOutcome* out) {
    BoundedHit hit{nullptr, exact(double(NO_HIT_DIST))};
    for (int p = 0; p < NUM_PLANES; ++p) {
        const Object* pl = &s.plane[p];
        if (pl != self && !reflectedPlaneBounded(pl, o, r, &hit)) return false;
    }
    uint64_t set[kCurvedWords];
    for (int w = 0; w < kCurvedWords; ++w) {
        const int inWord = NUM_SPHERES + NUM_CYLINDERS - 64 * w;
        set[w] = inWord >= 64 ? ~uint64_t{0} : (uint64_t{1} << inWord) - 1;
    }
    keep(highEnd(hit.t), set);

    BoundedConsts k;
    bool haveConsts = false;
    for (int w = 0; w < kCurvedWords; ++w) {
        for (uint64_t bits = set[w]; bits != 0; bits &= bits - 1) {
            const int j = w * 64 + std::countr_zero(bits);
            const Object* obj = j < NUM_SPHERES ? &s.sphere[j] : &s.cylinder[j - NUM_SPHERES];
            if (obj == self) continue;
            if (!haveConsts) {
                if (!boundedConstsOf(r, &k)) k = boundedConstsFrom(reflectedConsts(r));
                haveConsts = true;
            }
            const bool sure = j < NUM_SPHERES ? reflectedSphereBounded(obj, o, r, k, &hit)
                                              : reflectedCylinderBounded(obj, o, r, k, &hit);
            if (!sure) return false;
        }
    }

    out->object = hit.object;
    if (highEnd(hit.t) < double(NO_HIT_DIST)) {
        out->moved = true;
    } else if (lowEnd(hit.t) >= double(NO_HIT_DIST)) {
        out->moved = false;
        return true;
    } else {
        return false;
    }
    // o + t r as the exact step forms it: o.x + (t r.x).
    const BoundedD t = hit.t;
    return roundSingleSure(exact(double(o.x)) + byExact(t, double(r.x)), &out->point.x) &&
           roundSingleSure(exact(double(o.y)) + byExact(t, double(r.y)), &out->point.y) &&
           roundSingleSure(exact(double(o.z)) + byExact(t, double(r.z)), &out->point.z);
}

}  // namespace
}  // namespace raytrac0
