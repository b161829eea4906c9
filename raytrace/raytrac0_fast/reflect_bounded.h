// A mirror pixel's reflected ray in double with error bounds (bounded.h): the
// tests of castReflectedRay in the same order with the same tie rules, then the hit point
// o + t r rounded to single precision. Every step reports whether its outcome is certain;
// where one is not, the caller casts the ray in the exact arithmetic instead.
//
// The terms (disc, roots, distances, constants) are formed by one template for a single
// double and for the lane kernels (reflect_kernels_body.h), each mirroring its exact step
// (raytrac0_internal.h) operation by operation, so that every bound covers the same chain
// of roundings; the decisions on them are written once for each form.
#pragma once

#include <bit>
#include <cstdint>

#include "raytrace/raytrac0_fast/bounded.h"
#include "raytrace/raytrac0_fast/reflect_kernels.h"
#include "raytrace/raytrac0_internal.h"

namespace raytrac0 {
namespace {

using BoundedD = Bounded<double>;

// a times a value that both arithmetics hold exactly: operator* without the terms of a
// second bound, which the compiler cannot drop (0 times an infinite value is no 0).
template <class T>
Bounded<T> byExact(Bounded<T> a, T s) {
    const T v = a.v * s;
    return {v, a.e * absOf(s) + unitRoundoff * absOf(v)};
}

// a * a: |A^2 - v^2| <= (2 |v| + e) e for |A - v| <= e; fewer terms than operator*.
template <class T>
Bounded<T> squareOf(Bounded<T> a) {
    const T v = a.v * a.v;
    return {v, (2 * absOf(a.v) + a.e) * a.e + unitRoundoff * v};
}

// ---- The terms, for one double (T = double) or a group of lanes (T = DLanes). ----

// A value of T with every lane x.
template <class T>
T splatOf(double x) {
    return T{} + x;
}

// o - p per coordinate: exact in double nearly always, and then without a bound.
template <class T>
Bounded<T> offsetOf(T o, double p) {
    return difference(o, splatOf<T>(p));
}

// reflectedConsts before their roundings to single precision: 4 a, 0.5 / a, 4 a2 and
// 0.5 / a2 (the unrounded halfInv2; negHalfInv2 is the rounding of its negation). The
// squares are exact in double, so their roundings are the exact ones.
// The spheres' pair (4 a, 0.5 / a) and the shafts' (4 a2, 0.5 / a2) are formed apart, so
// that a lane group forms only those its candidates need.
template <class T>
struct ConstPair {
    Bounded<T> four, halfInv;
};
template <class T>
ConstPair<T> sphereConstTerms(T rx, T ry, T rz) {
    const Bounded<T> a = sum3(rx * rx, ry * ry, rz * rz);
    return {scaled(a, 4), exact(splatOf<T>(0.5)) / a};
}
template <class T>
ConstPair<T> shaftConstTerms(T rx, T rz) {
    const Bounded<T> a2 = difference(toSingle(rx * rx), -toSingle(rz * rz));
    return {scaled(a2, 4), exact(splatOf<T>(0.5)) / a2};
}
template <class T>
struct ConstTerms {
    Bounded<T> fourA, halfInv, fourA2, halfInv2;
};
template <class T>
ConstTerms<T> constTerms(T rx, T ry, T rz) {
    const ConstPair<T> sphere = sphereConstTerms(rx, ry, rz), shaft = shaftConstTerms(rx, rz);
    return {sphere.four, sphere.halfInv, shaft.four, shaft.halfInv};
}

// A plane's denominator and distance, as reflectedPlane forms them.
template <class T>
struct PlaneTerms {
    Bounded<T> den, tp;
};
template <class T>
PlaneTerms<T> planeTerms(const Object& pl, T ox, T oy, T oz, T rx, T ry, T rz) {
    const double A = pl.abc[0], B = pl.abc[1], C = pl.abc[2];
    if (A == 0 && C == 0) {
        // A level plane: den = B r.y exactly in both arithmetics, num = B o.y + D one
        // rounding (adding the zero products changes nothing), so the distance is two
        // roundings off and its bound needs no division of its own.
        const T den = B * ry;
        const T tp = -sum2(B * oy, splatOf<T>(pl.d)).v / den;
        return {exact(den), {tp, 2 * unitRoundoff * absOf(tp)}};
    }
    const Bounded<T> den = sum3(A * rx, B * ry, C * rz);
    const Bounded<T> num = (sum2(A * ox, B * oy) + exact(splatOf<T>(pl.d))) + exact(C * oz);
    return {den, -num / den};
}

// A sphere's or a shaft's discriminant and roots, as reflectedSphere and
// reflectedCylinder form them (the roots mean something only where disc > 0).
template <class T>
struct RootTerms {
    Bounded<T> disc, nearRoot, farRoot;
};
template <class T>
RootTerms<T> sphereTerms(const Object& s, T ox, T oy, T oz, T rx, T ry, T rz, T fourA, T halfInv) {
    const Bounded<T> ex = offsetOf(ox, s.position.x);
    const Bounded<T> ey = offsetOf(oy, s.position.y);
    const Bounded<T> ez = offsetOf(oz, s.position.z);
    const Bounded<T> b = scaled((byExact(ex, rx) + byExact(ey, ry)) + byExact(ez, rz), 2);
    const double rad = s.radius;
    const Bounded<T> c =
        ((squareOf(ex) + squareOf(ey)) + squareOf(ez)) - exact(splatOf<T>(rad * rad));
    const Bounded<T> disc = squareOf(b) - byExact(c, fourA);
    const Bounded<T> q = sqrtOf(disc);
    return {disc, byExact(q + b, -halfInv), byExact(q - b, halfInv)};
}
template <class T>
RootTerms<T> cylinderTerms(const Object& cy, T ox, T oz, T rx, T rz, T fourA2, T negHalfInv2,
                           Bounded<T> halfInv2) {
    const Bounded<T> ex = offsetOf(ox, cy.position.x);
    const Bounded<T> ez = offsetOf(oz, cy.position.z);
    const Bounded<T> b = scaled(byExact(ex, rx) + byExact(ez, rz), 2);
    const double rad = cy.radius;
    const Bounded<T> cc = (squareOf(ex) + squareOf(ez)) - exact(splatOf<T>(rad * rad));
    const Bounded<T> disc = squareOf(b) - byExact(cc, fourA2);
    const Bounded<T> q = sqrtOf(disc);
    return {disc, byExact(b + q, negHalfInv2), (q - b) * halfInv2};
}

// One coordinate of the hit point before its rounding: o.x + (t r.x), as the exact step.
template <class T>
Bounded<T> hitCoordinate(T o, Bounded<T> t, T r) {
    return exact(o) + byExact(t, r);
}

// ---- One ray. ----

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
    double fourA, halfInv, fourA2, negHalfInv2;
    BoundedD halfInv2;
};

// The constants in double; false where a rounding to single precision is not certain.
inline bool boundedConstsOf(const Vec3& r, BoundedConsts* k) {
    const ConstTerms<double> c = constTerms<double>(r.x, r.y, r.z);
    float fourA, halfInv, fourA2, negHalfInv2;
    if (!roundSingleSure(c.fourA, &fourA) || !roundSingleSure(c.halfInv, &halfInv) ||
        !roundSingleSure(c.fourA2, &fourA2) || !roundSingleSure(-c.halfInv2, &negHalfInv2)) {
        return false;
    }
    *k = {fourA, halfInv, fourA2, negHalfInv2, c.halfInv2};
    return true;
}

// The constants as the exact step has them, its one unrounded value bounded.
inline BoundedConsts boundedConstsFrom(const ReflectedConsts& e) {
    return {e.fourA, e.halfInv, e.fourA2, e.negHalfInv2, relative(double(e.halfInv2))};
}

// A candidate's roots against the hit so far: replaces it where surely nearer; false
// where that is not certain.
inline bool offerRoots(const Object* object, const RootTerms<double>& roots, BoundedHit* hit) {
    if (highEnd(roots.disc) < 0) return true;  // missed
    if (!(lowEnd(roots.disc) > 0)) return false;
    BoundedD cand{};
    if (lowEnd(roots.nearRoot) > 0) {
        cand = roots.nearRoot;
    } else if (!(highEnd(roots.nearRoot) <= 0)) {
        return false;
    } else if (lowEnd(roots.farRoot) > 0) {
        cand = roots.farRoot;
    } else {
        return highEnd(roots.farRoot) <= 0;  // behind the start: no hit
    }
    if (highEnd(cand) < lowEnd(hit->t)) {
        *hit = {object, cand};
        return true;
    }
    return lowEnd(cand) >= highEnd(hit->t);
}

// reflectedPlane: a positive distance replaces the hit whatever it was.
inline bool reflectedPlaneBounded(const Object* pl, const Vec3& o, const Vec3& r, BoundedHit* hit) {
    const PlaneTerms<double> p = planeTerms<double>(*pl, o.x, o.y, o.z, r.x, r.y, r.z);
    // A sum of exact products that is 0 with no bound is 0 in both arithmetics.
    if (p.den.v == 0 && p.den.e == 0) return true;
    if (!(absOf(p.den.v) > widenFactor * p.den.e)) return false;
    if (lowEnd(p.tp) > 0) {
        *hit = {pl, p.tp};
        return true;
    }
    return highEnd(p.tp) <= 0;
}

inline bool reflectedSphereBounded(const Object* s, const Vec3& o, const Vec3& r,
                                   const BoundedConsts& k, BoundedHit* hit) {
    return offerRoots(s, sphereTerms<double>(*s, o.x, o.y, o.z, r.x, r.y, r.z, k.fourA, k.halfInv),
                      hit);
}

inline bool reflectedCylinderBounded(const Object* cy, const Vec3& o, const Vec3& r,
                                     const BoundedConsts& k, BoundedHit* hit) {
    return offerRoots(
        cy, cylinderTerms<double>(*cy, o.x, o.z, r.x, r.z, k.fourA2, k.negHalfInv2, k.halfInv2),
        hit);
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
    uint64_t set[curvedWords];
    for (int w = 0; w < curvedWords; ++w) {
        const int inWord = NUM_SPHERES + NUM_CYLINDERS - 64 * w;
        set[w] = inWord >= 64 ? ~uint64_t{0} : (uint64_t{1} << inWord) - 1;
    }
    keep(highEnd(hit.t), set);

    BoundedConsts k;
    bool haveConsts = false;
    for (int w = 0; w < curvedWords; ++w) {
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
    const BoundedD t = hit.t;
    return roundSingleSure(hitCoordinate<double>(o.x, t, r.x), &out->point.x) &&
           roundSingleSure(hitCoordinate<double>(o.y, t, r.y), &out->point.y) &&
           roundSingleSure(hitCoordinate<double>(o.z, t, r.z), &out->point.z);
}

}  // namespace
}  // namespace raytrac0
