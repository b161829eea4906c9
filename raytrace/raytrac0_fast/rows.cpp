// The fast engine's rows: a row's eye rays, shading and mirror pixels, a chunk of columns
// at a time, through the row kernels and the reflected-ray kernels, with every pixel in
// doubt redone in the exact arithmetic in column order.
#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "raytrace/raytrac0_fast/bounded.h"
#include "raytrace/raytrac0_fast/frame.h"
#include "raytrace/raytrac0_fast/reflect_bounded.h"

namespace raytrac0::fast {
namespace {

// Columns [first, last] of a row that lie in an object's x range; empty when first > last.
struct Span {
    int first, last, object;
};

// A chunk's reflected rays for the kernels (ReflectArrays, which read the row's arrays
// through column), rowPad entries of padding; grown only. column[j] is the pixel of entry
// j. The surfaces they meet are shaded by the row kernels through `hits`, a row of them:
// the hit point (the start where it does not move), the mirror's normal as the incident
// vector, the object met; shadeFlag starts as flag and gains the entries whose shade is
// not certain, shade2 holds the others' shades.
struct ReflectWork {
    std::vector<int32_t> column;
    std::vector<double> t, te, px, py, pz, nx, ny, nz;
    std::vector<int64_t> obj, moved, flag, shadeFlag;
    std::vector<int32_t> shade2;
    std::vector<int32_t> entryOf;         // per event left to the in-order pass: its entry, or -1
    std::vector<Vec3> normal, reflected;  // what the kernels write for a mirror: unread
    ReflectArrays a{};
    RowArrays hits{};

    // reflected is resized last: one that is long enough says every array is (also after a
    // resize that ran out of memory part way).
    void reserve(size_t n) {
        if (reflected.size() >= n) return;
        for (auto* v : {&t, &te, &px, &py, &pz, &nx, &ny, &nz}) v->resize(n);
        for (auto* v : {&obj, &moved, &flag, &shadeFlag}) v->resize(n);
        shade2.resize(n);
        normal.resize(n);
        reflected.resize(n);
        a.nx = nx.data();
        a.ny = ny.data();
        a.nz = nz.data();
        a.t = t.data();
        a.te = te.data();
        a.obj = obj.data();
        a.moved = moved.data();
        a.flag = flag.data();
        a.px = px.data();
        a.py = py.data();
        a.pz = pz.data();
        hits = {nx.data(), ny.data(), nz.data(), t.data(),   t.data(),        te.data(),
                px.data(), py.data(), pz.data(), obj.data(), shadeFlag.data()};
    }
};

// Columns a row is computed in at a time.
constexpr int32_t chunkSize = 256;

}  // namespace

// Per-thread scratch of a row, in columns (RowArrays), with rowPad columns of padding.
struct RowWork {
    std::vector<Span> spans;
    std::vector<double> ux, uy, uz, ta, t, te, hx, hy, hz;
    std::vector<int64_t> obj, flag;
    std::vector<int32_t> shade;           // shade of the eye hit
    std::vector<Vec3> normal, reflected;  // of a curved eye hit, for the mirror
    std::vector<int32_t> events;          // a chunk's flagged and mirror columns (rowBytes)
    ReflectWork reflect;                  // the chunk's reflected rays
    RowArrays a{};
    size_t width = 0;  // the columns the arrays are for

    // Out of memory part way, it is left fitted to no width (0), so that it is fitted again.
    void resize(size_t columns) {
        width = 0;
        const size_t n = columns + rowPad;
        for (auto* v : {&ux, &uy, &uz, &ta, &t, &te, &hx, &hy, &hz}) v->assign(n, 0.0);
        obj.assign(n, 0);
        flag.assign(n, 0);
        shade.assign(n, 0);
        normal.resize(n);
        reflected.resize(n);
        events.assign(size_t(chunkSize) + rowPad, 0);
        a = {ux.data(), uy.data(), uz.data(), ta.data(),  t.data(),   te.data(),
             hx.data(), hy.data(), hz.data(), obj.data(), flag.data()};
        width = columns;
    }
};

namespace {

// Keeps (sets the bit of) every object that the ray from o along r may hit before limit:
// drops those it misses by a margin, those behind o and those whose inflated entry lies
// beyond limit; a start inside an inflated object keeps it. The test nearT > limit needs
// no root: (-b - sqrt(disc)) / a > limit  <=>  m = -b - a limit > 0 and m^2 > disc.
// self, which the ray leaves, is never kept.
void prefilterReflected(const RowKernels& kernels, const Lanes& lanes, const Object* spheres,
                        const Object* self, const Vec3& o, const Vec3& r, double limit,
                        uint64_t* keep) {
    const double rx = r.x, ry = r.y, rz = r.z;
    const double a2 = rx * rx + rz * rz;
    uint64_t shafts = 0;  // bit k: shaft k kept
    if (!(a2 > 1e-12)) {  // near-vertical: every shaft goes to the exact test
        shafts = ~uint64_t{0};
    } else {
        for (int g = 0; g < groupCount; ++g) {
            // The group's disc, as the kernel tests a shaft's.
            const double ex = double(o.x) - lanes.gx[g], ez = double(o.z) - lanes.gz[g];
            const double b = rx * ex + rz * ez;
            const double c = ex * ex + ez * ez - lanes.gr2[g];
            const double disc = b * b - a2 * c;
            const double m = -b - a2 * limit;
            const bool in =
                c <= 0 || (b < 0 && disc >= -1e-6 * (b * b + a2 * c) && (m <= 0 || m * m <= disc));
            if (!in) continue;
            const int first = g * groupSize;
            const uint64_t bits =
                kernels.shaftsKept(lanes.cx + first, lanes.cz + first, lanes.cr2 + first, groupSize,
                                   o.x, o.z, rx, rz, limit);
            shafts |= shaftsOfSlots(lanes, g, bits);
        }
    }
    curvedOfShafts(lanes, shafts, keep);
    const double a = rx * rx + ry * ry + rz * rz;
    for (int k : lanes.ownSpheres) {
        const Object& sp = spheres[k];
        if (&sp == self) continue;
        const double ex = double(o.x) - sp.position.x;
        const double ey = double(o.y) - sp.position.y;
        const double ez = double(o.z) - sp.position.z;
        const double rad = grownRadius(sp);
        const double b = rx * ex + ry * ey + rz * ez;
        const double c = ex * ex + ey * ey + ez * ez - rad * rad;
        const double disc = b * b - a * c;
        const double m = -b - a * limit;
        const bool in =
            c <= 0 || (b < 0 && disc >= -1e-6 * (b * b + a * c) && (m <= 0 || m * m <= disc));
        if (in) keep[k >> 6] |= uint64_t{1} << (k & 63);
    }
}

// Narrows *x to the columns of row y that a shaft's wedge admits, widened as the boxes are;
// false where it admits none.
bool wedgeColumns(const Wedge& w, double y, Range* x) {
    const double slack = w.slack + 1e-6 * std::fabs(y);
    for (int i = 0; i < 2; ++i) {
        const double b = w.b[i] * y + w.c[i] + slack;  // kept: a x + b >= 0
        const double a = w.a[i];
        if (a > 0) {
            x->lo = std::max(x->lo, -b / a);
        } else if (a < 0) {
            x->hi = std::min(x->hi, -b / a);
        } else if (!(b >= 0)) {
            return false;
        }
    }
    x->lo -= boundGrow * (1 + std::fabs(x->lo));
    x->hi += boundGrow * (1 + std::fabs(x->hi));
    return x->lo <= x->hi;
}

// The objects whose box spans row r's y, as column spans, in test order.
void rowSpans(const Frame& f, int32_t r, std::vector<Span>* spans) {
    spans->clear();
    const double y = f.ys[r];
    for (const int k : f.nearFirst) {
        const Box& b = f.box[k];
        if (!(y >= b.y.lo && y <= b.y.hi)) continue;
        Range x = b.x;
        if (f.wedge[k].on && !wedgeColumns(f.wedge[k], y, &x)) continue;
        const auto begin = f.xs.begin(), end = f.xs.end();
        const int first = int(
            std::lower_bound(begin, end, x.lo, [](float v, double lo) { return v < lo; }) - begin);
        const int last =
            int(std::upper_bound(begin, end, x.hi, [](double hi, float v) { return hi < v; }) -
                begin) -
            1;
        if (first <= last) spans->push_back({first, last, k});
    }
}

// primaryPlane with the division done only for a plane that is hit: -D / den > 0 exactly
// when D and den are non-zero with opposite signs (the quotient of these magnitudes can
// neither underflow to 0 nor be NaN), so the sign test decides as the quotient would.
inline void primaryPlaneFast(const Object* pl, const Vec3& u, const Object** hit, Ext* t) {
    const Ext den = (Ext{pl->abc[0]} * u.x + Ext{pl->abc[1]} * u.y) + Ext{pl->abc[2]} * u.z;
    const float d = pl->d;
    if (!((d < 0 && den > 0) || (d > 0 && den < 0))) return;
    *hit = pl;
    *t = -Ext{d} / den;
}

// Eye ray against the planes and the objects of the bit set, in test order.
Hit castPrimaryCulled(const Frame& f, const Vec3& u, float twoA, const uint64_t* active) {
    const Object* hit = nullptr;
    Ext t = NO_HIT_DIST;
    for (int k = 0; k < NUM_PLANES; ++k) primaryPlaneFast(&f.scene.plane[k], u, &hit, &t);
    Ext inv = 0;  // 1 / twoA, formed when a sphere needs it
    bool haveInv = false;
    for (int w = 0; w < maskWords; ++w) {
        for (uint64_t bits = active[w]; bits != 0; bits &= bits - 1) {
            const int k = w * 64 + std::countr_zero(bits);
            if (k < NUM_SPHERES) {
                if (twoA == 0) continue;
                if (!haveInv) inv = 1 / Ext{twoA}, haveInv = true;
                primarySphere(&f.scene.sphere[k], u, twoA, inv, &hit, &t);
            } else {
                const Ext a = Ext{u.x} * u.x + Ext{u.z} * u.z;
                primaryCylinder(&f.scene.cylinder[k - NUM_SPHERES], u, a, &hit, &t);
            }
        }
    }
    return {hit, t};
}

// Reflected ray: planes exactly, then a double prefilter, then the survivors exactly.
// The reference for the rays that castReflectedFast cannot decide.
Hit castReflectedCulled(const Frame& f, const Vec3& o, const Vec3& r, const Object* self) {
    const Object* hit = nullptr;
    Ext t = NO_HIT_DIST;
    for (int k = 0; k < NUM_PLANES; ++k) {
        if (&f.scene.plane[k] != self) reflectedPlane(&f.scene.plane[k], o, r, &hit, &t);
    }
    // Nothing that begins beyond the current t can replace the hit.
    const double limit = double(t) * (1 + 1e-6) + 1e-6;
    uint64_t keep[maskWords] = {};
    prefilterReflected(f.kernels, f.lanes, f.scene.sphere, self, o, r, limit, keep);

    const ReflectedConsts kc = reflectedConsts(r);
    for (int w = 0; w < maskWords; ++w) {
        for (uint64_t bits = keep[w]; bits != 0; bits &= bits - 1) {
            const int k = w * 64 + std::countr_zero(bits);
            const Object* obj = curved(f, k);
            if (obj == self) continue;
            if (k < NUM_SPHERES) {
                reflectedSphere(obj, o, r, kc, &hit, &t);
            } else {
                reflectedCylinder(obj, o, r, kc, &hit, &t);
            }
        }
    }
    return {hit, t};
}

// Reflected ray in double with bounds, through the same prefilter; false where an outcome
// is not certain.
bool castReflectedFast(const Frame& f, const Vec3& o, const Vec3& r, const Object* self,
                       ReflectedOutcome* out) {
    static_assert(curvedWords == maskWords);
    auto keep = [&](double planesT, uint64_t* set) {
        // Nothing that begins beyond the planes' distance can replace their hit.
        const double limit = planesT * (1 + 1e-6) + 1e-6;
        prefilterReflected(f.kernels, f.lanes, f.scene.sphere, self, o, r, limit, set);
    };
    return castReflectedBounded(f.scene, o, r, self, keep, out);
}

// A reflected ray decided alone: in double where certain, else exactly.
ReflectedOutcome reflectedOutcome(const Frame& f, const Vec3& o, const Vec3& r,
                                  const Object* self) {
    ReflectedOutcome out;
    if (!f.exactReflected && castReflectedFast(f, o, r, self, &out)) {
        return out;
    }
    const Hit exact = castReflectedCulled(f, o, r, self);
    out.object = exact.object;
    out.moved = exact.t < NO_HIT_DIST;
    if (out.moved) {
        out.point = {static_cast<float>(o.x + exact.t * r.x),
                     static_cast<float>(o.y + exact.t * r.y),
                     static_cast<float>(o.z + exact.t * r.z)};
    }
    return out;
}

// The arrays from column c0 on.
RowArrays shifted(const RowArrays& a, int32_t c0) {
    return {a.ux + c0, a.uy + c0, a.uz + c0, a.ta + c0,  a.t + c0,   a.te + c0,
            a.hx + c0, a.hy + c0, a.hz + c0, a.obj + c0, a.flag + c0};
}

// The truncation of a to an integer when every value of its interval gives the same;
// false otherwise (or when it leaves the range where the exact conversion is plain).
inline bool truncCertain(double lo, double hi, int32_t* out) {
    if (!(lo > -1e9 && hi < 1e9)) return false;
    const int32_t a = int32_t(lo), b = int32_t(hi);
    *out = a;
    return a == b;
}

// The table directions of columns [c0, c1) turned by the camera, in double where that is
// certain and exactly (from the table's direction) where it is not: read from the tables
// by the turn itself, or from the row's arrays where they hold the directions.
void rotateDirections(const Frame& f, int32_t r, int32_t c0, int32_t c1, RowWork* w) {
    const RowArrays a = shifted(w->a, c0);
    const double* m = &f.view.m[0][0];
    const bool anyUnsure =
        f.tables != nullptr
            ? f.kernels.rotateTable(m, f.tables->dirs + size_t(r) * size_t(f.width) + size_t(c0),
                                    c1 - c0, &a)
            : f.kernels.rotate(m, c1 - c0, &a);
    if (!anyUnsure) return;
    for (int32_t c = c0; c < c1; ++c) {
        if (w->flag[c] == 0) continue;
        Vec3 u;
        float twoA;
        if (f.tables != nullptr) {
            u = f.tables->dirs[size_t(r) * size_t(f.width) + size_t(c)];
        } else {
            pixelDirectionWith<InlineVectorOps>(f.xs[size_t(c)], f.ys[size_t(r)], &u, &twoA);
        }
        rotatedDirectionWith<InlineVectorOps>(f.view, &u, &twoA);
        w->ux[c] = u.x;
        w->uy[c] = u.y;
        w->uz[c] = u.z;
        w->ta[c] = twoA;
    }
}

// The untouched directions of columns [c0, c1) computed as the set-up does, in double
// where that is certain and exactly where it is not.
void computedDirections(const Frame& f, int32_t r, int32_t c0, int32_t c1, RowWork* w) {
    const RowArrays a = shifted(w->a, c0);
    const bool anyUnsure =
        f.kernels.directions(f.xs.data() + c0, f.ys[size_t(r)], c1 - c0, f.moderateCoordinates, &a);
    for (int32_t c = c0; anyUnsure && c < c1; ++c) {
        if (w->flag[c] == 0) continue;
        Vec3 u;
        float twoA;
        pixelDirectionWith<InlineVectorOps>(f.xs[size_t(c)], f.ys[size_t(r)], &u, &twoA);
        w->ux[c] = u.x;
        w->uy[c] = u.y;
        w->uz[c] = u.z;
        w->ta[c] = twoA;
    }
}

// Directions of a row: read from the tables or computed as the set-up does, then turned
// by the camera (which reads the tables itself).
void rowDirections(const Frame& f, int32_t r, int32_t c0, int32_t c1, RowWork* w) {
    if (f.tables == nullptr) computedDirections(f, r, c0, c1, w);
    if (f.view.rotated) {
        rotateDirections(f, r, c0, c1, w);
    } else if (f.tables != nullptr) {
        const size_t base = size_t(r) * size_t(f.width) + size_t(c0);
        const RowArrays a = shifted(w->a, c0);
        f.kernels.tableDirections(f.tables->dirs + base, f.tables->twoA + base, c1 - c0, &a);
    }
    for (int i = 0; i < rowPad; ++i) {  // padding: a harmless copy of the last pixel
        w->ux[c1 + i] = w->ux[c1 - 1];
        w->uy[c1 + i] = w->uy[c1 - 1];
        w->uz[c1 + i] = w->uz[c1 - 1];
        w->ta[c1 + i] = w->ta[c1 - 1];
    }
}

// The eye rays of a row: the planes, then every span's object, nearest first. The order
// of the spheres and shafts changes nothing but the work: a candidate replaces only where
// it is surely nearer (strictly, the widened bounds apart) and is flagged where that is in
// doubt, so the unflagged columns end with the one nearest hit, the test order's.
void rowEyeRays(const Frame& f, int32_t c0, int32_t c1, RowWork* w) {
    const RowArrays a = shifted(w->a, c0);
    if (f.levelPlanes) {
        f.kernels.levelPlanes(f.scene.plane, c1 - c0, &a);
        for (int i = 0; i < rowPad; ++i) {
            w->t[c1 + i] = NO_HIT_DIST;
            w->te[c1 + i] = 0;
            w->obj[c1 + i] = 0;
            w->flag[c1 + i] = 0;
        }
    } else {
        f.kernels.eyePlanes(f.scene.plane, c1 - c0, &a);
    }
    for (const Span& s : w->spans) {
        const int first = std::max(s.first, c0), last = std::min(s.last, c1 - 1);
        if (first > last) continue;
        const int64_t code = firstCurvedCode + s.object;
        if (s.object < NUM_SPHERES) {
            f.kernels.sphere(&f.scene.sphere[s.object], code, first, last, &w->a);
        } else {
            f.kernels.shaft(&f.scene.cylinder[s.object - NUM_SPHERES], code, first, last, &w->a);
        }
    }
    f.kernels.hitPoints(c1 - c0, &a);
}

// shadePlane in double, from the plane's constants; false where an outcome is not certain.
bool shadePlaneBounded(const PlaneShading& c, const Vec3& point, const Vec3& incident,
                       int32_t* shade) {
    const Bounded<double> f = sum3(incident.x * c.nx, incident.y * c.ny, incident.z * c.nz);
    const double zOffset = c.zOffset, zScale = c.zScale, xScale = c.xScale, size = c.size;
    const int32_t mask = c.mask;
    const uint8_t* texture = c.texture;

    double px = point.x, pz = point.z;
    if (c.moved) {  // the hall's point, where the sums are exact (see hallPoint)
        const TwoDifference<double> x = twoDifference(px, -c.eyeX), z = twoDifference(pz, -c.eyeZ);
        if (x.err != 0 || z.err != 0) return false;
        px = toSingle(x.v);
        pz = toSingle(z.v);
    }
    const Bounded<double> rowV = scaled(sum2(zOffset, zScale * pz), size);
    const Bounded<double> colV = scaled(sum2(xScale * px, 0.5), size);
    const Bounded<double> f256 = scaled(f, 256);
    int32_t row, column, g;
    if (!truncCertain(lowEnd(rowV), highEnd(rowV), &row) ||
        !truncCertain(lowEnd(colV), highEnd(colV), &column) ||
        !truncCertain(lowEnd(f256), highEnd(f256), &g)) {
        return false;
    }
    const int32_t texel = texture[(row & mask) * int32_t(size) + (column & mask)];
    const int32_t p = wrapMul(g, texel);
    if (p > 8191) {
        *shade = 63;
    } else {
        *shade = std::max(p >> 7, 0);
    }
    return true;
}

// The exact objects of column c: those whose span holds it.
void activeAt(const std::vector<Span>& spans, int c, uint64_t* active) {
    for (int w = 0; w < maskWords; ++w) active[w] = 0;
    for (const Span& s : spans) {
        if (s.first <= c && c <= s.last) active[s.object >> 6] |= uint64_t{1} << (s.object & 63);
    }
}

// The brightness of a mirror pixel with its reflected surface shaded exactly.
int32_t exactMirrorShade(const Frame& f, const Object* object, Vec3 point, const Vec3& incident,
                         int32_t shade1) {
    Vec3 normal, reflected;
    const int32_t shade2 =
        shadeSurfaceWith<InlineVectorOps>(f.shade, object, &point, &incident, &normal, &reflected);
    return mirrorShade(shade1, shade2);
}

// The palette index a mirror pixel gives from its reflected ray's outcome; moves *hitPoint
// as the faithful render does.
uint8_t mirrorPixel(const Frame& f, int32_t shade1, const Vec3& mirrorNormal,
                    const ReflectedOutcome& hit2, uint8_t reflectedBackground, Vec3* hitPoint,
                    FrameStats* counts) {
    ++counts->mirrorPixels;
    if (hit2.moved) *hitPoint = hit2.point;
    if (hit2.object == nullptr) {
        ++counts->backgroundPixels;
        return reflectedBackground;
    }
    // Its inputs are exact now; a plane is shaded in double if that is certain.
    int32_t shade2;
    if (hit2.object->kind == KIND_PLANE &&
        shadePlaneBounded(f.planeShading[hit2.object - f.scene.plane], *hitPoint, mirrorNormal,
                          &shade2)) {
        return paletteIndex(hit2.object, mirrorShade(shade1, shade2));
    }
    return paletteIndex(hit2.object,
                        exactMirrorShade(f, hit2.object, *hitPoint, mirrorNormal, shade1));
}

// One pixel in the exact arithmetic, from the carried hit point. False when it needs a
// carried hit point that is not known.
bool exactPixel(const Frame& f, int32_t r, const Vec3& u, float twoA, const uint64_t* active,
                Vec3* hitPoint, bool* known, uint8_t* out, FrameStats* counts) {
    const Hit hit = castPrimaryCulled(f, u, twoA, active);
    if (hit.t < NO_HIT_DIST) {
        *hitPoint = {static_cast<float>(u.x * hit.t), static_cast<float>(u.y * hit.t),
                     static_cast<float>(u.z * hit.t)};
        *known = true;
    }
    if (hit.object == nullptr) {
        ++counts->backgroundPixels;
        *out = backgroundIndex(r);
        return true;
    }
    if (!*known) return false;  // shading would read the hit point of an earlier row
    Vec3 normal, reflected;
    const int32_t shade1 =
        shadeSurfaceWith<InlineVectorOps>(f.shade, hit.object, hitPoint, &u, &normal, &reflected);
    if (!(hit.object->reflectivity > 0)) {
        *out = paletteIndex(hit.object, shade1);
        return true;
    }
    const ReflectedOutcome hit2 = reflectedOutcome(f, *hitPoint, reflected, hit.object);
    *out = mirrorPixel(f, shade1, normal, hit2, reflectedBackgroundIndex(r), hitPoint, counts);
    return true;
}

// Shading of the eye hits that are certain so far, a group of lanes at a time.
void rowShading(const Frame& f, int32_t c0, int32_t c1, RowWork* w) {
    const RowArrays a = shifted(w->a, c0);
    f.kernels.planes(f.planeShading, c1 - c0, &a, w->shade.data() + c0);
    f.kernels.curvedRow(f.curvedObjects, f.shade.lightDir, c1 - c0, &a, w->shade.data() + c0,
                        w->normal.data() + c0, w->reflected.data() + c0);
}

const Object* rayObject(const Frame& f, int64_t code) {
    return code == 0 ? nullptr : objectOfCode(f, code);
}

// The chunk's mirror pixels whose reflected ray and shade are both certain: their bytes
// and counts, and as their hit point the one they leave carried (the reflected hit's where
// it moved), so that the in-order pass finds it as it finds a plain hit's. The events are
// compacted to the others, each with its entry (-1 for a flagged pixel).
size_t finishMirrors(const Frame& f, size_t events, uint8_t reflectedBackground, uint8_t* out,
                     FrameStats* counts, RowWork* w) {
    ReflectWork& rw = w->reflect;
    rw.entryOf.resize(events);
    size_t left = 0, j = 0;
    uint64_t mirrors = 0, backgrounds = 0;
    for (size_t e = 0; e < events; ++e) {
        const int32_t c = w->events[e];
        const int32_t entry = w->flag[c] == 0 ? int32_t(j++) : -1;
        if (entry < 0 || rw.shadeFlag[size_t(entry)] != 0) {
            w->events[left] = c;
            rw.entryOf[left++] = entry;
            continue;
        }
        const size_t k = size_t(entry);
        ++mirrors;
        if (rw.moved[k] != 0) {
            w->hx[c] = rw.px[k];
            w->hy[c] = rw.py[k];
            w->hz[c] = rw.pz[k];
        }
        const int64_t code = rw.obj[k];
        backgrounds += code == 0;
        const uint32_t shade = uint32_t(std::min(mirrorShade(w->shade[c], rw.shade2[k]), 63));
        const auto index = static_cast<uint8_t>(f.codes.paletteOfCode[code] + shade);
        out[c] = code == 0 ? reflectedBackground : index;
    }
    counts->mirrorPixels += mirrors;
    counts->backgroundPixels += backgrounds;
    return left;
}

// The reflected rays of the chunk's mirror pixels that are certain so far (its events
// that are not flagged), together: each starts at its eye hit point, which the pixel makes
// the carried one first, so they do not depend on each other. Entries flagged where an
// outcome is not certain. The mirror pixels whose ray and shade are certain are written
// here (see finishMirrors); returns how many events are left to the in-order pass.
size_t chunkReflections(const Frame& f, size_t events, uint8_t reflectedBackground, uint8_t* out,
                        FrameStats* counts, RowWork* w) {
    ReflectWork& rw = w->reflect;
    rw.column.resize(events);
    size_t n = 0;
    for (size_t e = 0; e < events; ++e) {
        const int32_t c = w->events[e];
        rw.column[n] = c;
        n += w->flag[c] == 0;
    }
    rw.column.resize(n);
    if (n == 0) {
        rw.entryOf.assign(events, -1);
        return events;
    }
    const size_t padded = (n + rowPad - 1) / rowPad * rowPad;
    rw.reserve(padded);
    rw.a.column = rw.column.data();
    rw.a.hx = w->hx.data();
    rw.a.hy = w->hy.data();
    rw.a.hz = w->hz.data();
    rw.a.reflected = w->reflected.data();
    rw.a.normal = w->normal.data();
    rw.a.rowObj = w->obj.data();
    f.reflectKernels.cast(&f.reflectScene, int32_t(n), &rw.a);
    // The surfaces met, shaded as a row of eye hits whose incident vectors are the mirror's
    // normals (as the mirror's shading has it).
    const int64_t allExact = f.exactReflected ? -1 : 0;
    int64_t* __restrict flag = rw.flag.data(), * __restrict shadeFlag = rw.shadeFlag.data();
    for (size_t j = 0; j < padded; ++j) shadeFlag[j] = flag[j] |= allExact;
    f.kernels.planes(f.planeShading, int32_t(n), &rw.hits, rw.shade2.data());
    f.kernels.curvedRow(f.curvedObjects, f.shade.lightDir, int32_t(n), &rw.hits, rw.shade2.data(),
                        rw.normal.data(), rw.reflected.data());
    return finishMirrors(f, events, reflectedBackground, out, counts, w);
}

// The last column of (after, before) with a hit, or -1: its hit point is the one a pixel
// at before finds carried, when none of the columns between sets another.
int32_t lastHitBetween(const int64_t* obj, int32_t after, int32_t before) {
    for (int32_t k = before - 1; k > after; --k) {
        if (obj[k] != 0) return k;
    }
    return -1;
}

// In column order, as the hit point carries from pixel to pixel: the pixels' bytes, the
// exact path for the flagged ones. False when one needs a carried hit point not known.
bool finishColumns(const Frame& f, int32_t r, int32_t c0, int32_t c1, RowWork* w, Vec3* hitPointIo,
                   bool* knownIo, uint8_t* out, FrameStats* countsIo) {
    const uint8_t background = backgroundIndex(r);
    const uint8_t reflectedBackground = reflectedBackgroundIndex(r);
    Vec3 hitPoint = *hitPointIo;
    bool known = *knownIo;
    FrameStats& counts = *countsIo;
    // Every column as a plain pixel; the flagged and the mirror pixels, the events, are
    // then written again in column order.
    const RowArrays a = shifted(w->a, c0);
    const size_t events =
        f.kernels.rowBytes(&f.codes, background, c1 - c0, c0, &a, w->shade.data() + c0, out + c0,
                           w->events.data(), &counts.backgroundPixels);
    const size_t left = chunkReflections(f, events, reflectedBackground, out, &counts, w);
    const ReflectWork& rays = w->reflect;
    // The plain hits between events set the carried hit point: only the last one counts,
    // formed when the next event reads it, or at the end.
    int32_t previous = c0 - 1;
    auto settle = [&](int32_t before) {
        const int32_t k = lastHitBetween(w->obj.data(), previous, before);
        if (k >= 0) {
            hitPoint = {float(w->hx[k]), float(w->hy[k]), float(w->hz[k])};
            known = true;
        }
    };
    for (size_t e = 0; e < left; ++e) {
        const int32_t c = w->events[e];
        settle(c);
        previous = c;
        if (w->flag[c] != 0) {
            ++counts.exactPixels;
            uint64_t active[maskWords];
            activeAt(w->spans, c, active);
            const Vec3 u{float(w->ux[c]), float(w->uy[c]), float(w->uz[c])};
            if (!exactPixel(f, r, u, float(w->ta[c]), active, &hitPoint, &known, &out[c],
                            &counts)) {
                return false;
            }
            continue;
        }
        // Column c is a mirror pixel whose reflected ray or shade is in doubt.
        known = true;
        const Object* hit = objectOfCode(f, w->obj[c]);
        hitPoint = {float(w->hx[c]), float(w->hy[c]), float(w->hz[c])};
        const size_t j = size_t(rays.entryOf[e]);
        const ReflectedOutcome hit2 =
            rays.flag[j] == 0
                ? ReflectedOutcome{rayObject(f, rays.obj[j]),
                                   rays.moved[j] != 0,
                                   {float(rays.px[j]), float(rays.py[j]), float(rays.pz[j])}}
                : reflectedOutcome(f, hitPoint, w->reflected[c], hit);
        out[c] = mirrorPixel(f, w->shade[c], w->normal[c], hit2, reflectedBackground, &hitPoint,
                             &counts);
    }
    settle(c1);
    *hitPointIo = hitPoint;
    *knownIo = known;
    return true;
}

}  // namespace

// The calling thread's row scratch, for rows of `width` columns; kept between frames.
RowWork& threadWork(size_t width) {
    thread_local RowWork work;
    if (work.width != width) work.resize(width);
    return work;
}

void RowWorkDeleter::operator()(RowWork* w) const {
    delete w;
}

OwnedRowWork newRowWork() {
    return OwnedRowWork(new RowWork);
}

void fitRowWork(RowWork* w, size_t width) {
    if (w->width != width) w->resize(width);
}

// One row into out. Returns false, leaving out partly written, when a pixel needs the
// hit point carried in and carry does not know it.
bool renderRow(const Frame& f, int32_t r, uint8_t* out, Carry* carry, FrameStats* stats,
               RowWork* w) {
    rowSpans(f, r, &w->spans);
    const int every = f.exactEvery;
    Vec3 hitPoint = carry->hitPoint;
    bool known = carry->known;
    FrameStats counts;
    // A chunk of columns at a time, so that the row's arrays stay in the nearest cache.
    for (int32_t c0 = 0; c0 < f.width; c0 += chunkSize) {
        const int32_t c1 = std::min(c0 + chunkSize, f.width);
        rowDirections(f, r, c0, c1, w);
        rowEyeRays(f, c0, c1, w);
        if (every > 0) {
            for (int32_t c = c0; c < c1; ++c) {
                if ((c + r) % every == 0) w->flag[c] = -1;
            }
        }
        rowShading(f, c0, c1, w);
        if (!finishColumns(f, r, c0, c1, w, &hitPoint, &known, out, &counts)) return false;
    }
    carry->hitPoint = hitPoint;
    carry->known = known;
    stats->mirrorPixels += counts.mirrorPixels;
    stats->backgroundPixels += counts.backgroundPixels;
    stats->exactPixels += counts.exactPixels;
    return true;
}

}  // namespace raytrac0::fast
