// The fast engine's frame set-up: the conservative boxes of the spheres and shafts on the
// image plane, the reflected-ray prefilter's lanes, the camera coordinates, the shading
// constants and the object codes, kept from frame to frame while the scene and the size stay.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "raytrace/raytrac0_fast/frame.h"

namespace raytrac0::fast {
namespace {

constexpr double halfPi = 1.57079632679489661923;
constexpr float infinityF = std::numeric_limits<float>::infinity();

Range widen(Range r) {
    if (r.lo <= r.hi) {
        r.lo -= boundGrow * (1 + std::fabs(r.lo));
        r.hi += boundGrow * (1 + std::fabs(r.hi));
    }
    return r;
}

// Ratios lateral / depth over a disc of radius rad centred at (lateral, depth), seen from
// the origin of its plane, for depths > 0 only.
Range ratioRange(double lateral, double depth, double rad) {
    const double rho = std::hypot(lateral, depth);
    if (!(rho > rad * 1.0001)) return {};  // the origin is (nearly) inside: no bound
    const double alpha = std::atan2(lateral, depth);
    const double beta = std::asin(rad / rho);
    const double loAngle = alpha - beta, hiAngle = alpha + beta;
    if (loAngle >= halfPi || hiAngle <= -halfPi) return {infinityD, -infinityD};  // all behind
    Range r;
    r.lo = loAngle <= -halfPi ? -infinityD : std::tan(loAngle);
    r.hi = hiAngle >= halfPi ? infinityD : std::tan(hiAngle);
    return r;
}

// The heights between which an eye ray can see anything: an eye ray's t after the planes
// is the distance to the last plane in test order that it meets, so with horizontal planes
// only, a downward ray ends the planes at the last plane below the eye and an upward one
// at the last plane above it; no sphere or shaft point beyond them can be nearer. When
// that cannot be said (a plane that is not horizontal), the bounds are infinite.
struct Visible {
    double floorY = -infinityD;
    double ceilingY = infinityD;
};

Visible visibleHeights(const SceneTables& s) {
    Visible v;
    for (int k = 0; k < NUM_PLANES; ++k) {
        const Object& p = s.plane[k];
        if (p.abc[0] != 0 || p.abc[2] != 0 || (p.abc[1] != 1 && p.abc[1] != -1)) return {};
        const double y = -double(p.d) / p.abc[1];  // B y + D = 0
        if (y < 0) v.floorY = y;
        if (y > 0) v.ceilingY = y;
    }
    return v;
}

// Margin in height around the floor and the ceiling: a hit that far beyond a plane is
// farther than the plane by vastly more than any rounding.
double heightMargin(double y) {
    return radiusGrow * (1 + std::fabs(y));
}

// Narrows a box's y range to the heights an eye ray can see, for an object no nearer than
// depth zMin (> 0).
void clipToVisible(Range* y, const Visible& v, double zMin) {
    if (v.floorY > -infinityD) {
        const double low = v.floorY - heightMargin(v.floorY);  // below the eye
        y->lo = std::max(y->lo, low / zMin);
    }
    if (v.ceilingY < infinityD) {
        const double high = v.ceilingY + heightMargin(v.ceilingY);  // above the eye
        y->hi = std::min(y->hi, high / zMin);
    }
}

Box sphereBox(const Object& s, const Visible& v) {
    const double rad = grownRadius(s);
    Box b{ratioRange(s.position.x, s.position.z, rad), ratioRange(s.position.y, s.position.z, rad)};
    const double zMin = s.position.z - rad;
    if (zMin > 1e-6) clipToVisible(&b.y, v, zMin);
    return {widen(b.x), widen(b.y)};
}

Box shaftBox(const Object& c, const Visible& v) {
    const double rad = grownRadius(c);
    Box b;
    b.x = widen(ratioRange(c.position.x, c.position.z, rad));
    const double zMin = c.position.z - rad, zMax = c.position.z + rad;
    if (!(zMin > 1e-6)) return b;  // reaches the eye's depth: no bound in y
    // The shaft has no bottom: below, only the floor bounds it.
    const double top = c.topY + heightMargin(c.topY);
    b.y.hi = top > 0 ? top / zMin : top / zMax;
    clipToVisible(&b.y, v, zMin);
    b.y = widen(b.y);
    return b;
}

// ---- Boxes for a camera away from the default. ----
//
// The eye rays' directions are m (x, y, 1) normalised, for the grid's (x, y): the boxes are
// those of the objects in the camera's coordinates, m^T p, on its image plane z = 1.
// The radius is the one the exact test sees (its constant term is stored in single
// precision, which far from the eye makes the sphere or shaft as good as larger), grown as
// grownRadius grows it and by 1e-6 of the distance for the single-precision rounding of
// the turned directions (a few 1e-7 of their angle).

struct Point3 {
    double x, y, z;
};

Point3 toCamera(const CameraView& v, double x, double y, double z) {
    const double(&m)[3][3] = v.m;
    return {m[0][0] * x + m[1][0] * y + m[2][0] * z, m[0][1] * x + m[1][1] * y + m[2][1] * z,
            m[0][2] * x + m[1][2] * y + m[2][2] * z};
}

// The radius of an object rho2 from the eye (squared, in the tested coordinates) whose
// exact test has the constant term rho2 - r^2 = dTerm, at most reach from the eye.
double boxRadius(const Object& o, double rho2, double dTerm, double reach) {
    const double effective = std::sqrt(std::max(0.0, rho2 - dTerm));
    const double r = std::max(double(o.radius), effective);
    return r * (1 + radiusGrow) + radiusGrow + 1e-6 * reach;
}

Box sphereBoxTurned(const Object& s, const CameraView& v) {
    const double px = s.position.x, py = s.position.y, pz = s.position.z;
    const double rho2 = px * px + py * py + pz * pz;
    const double reach = std::sqrt(rho2) + 2 * std::fabs(double(s.radius)) + 1;
    const double rad = boxRadius(s, rho2, 0.5 * double(s.d), reach);
    const Point3 c = toCamera(v, px, py, pz);
    return {widen(ratioRange(c.x, c.z, rad)), widen(ratioRange(c.y, c.z, rad))};
}

// A range of ratios lateral / depth over points of which some may lie behind the eye's
// plane: only its sign can be told, and only where every point's lateral has one.
Range signRange(double lo, double hi) {
    Range r;
    if (hi <= 0) r.hi = 0;
    if (lo >= 0) r.lo = 0;
    return r;
}

// The length of the steepest direction (x, y, 1) of the picture's columns x and rows y,
// generously rounded up (the rays' directions are these turned, to within their rounding).
double pictureSpread(const std::vector<float>& xs, const std::vector<float>& ys) {
    double x = 0, y = 0;
    for (float v : xs) x = std::max(x, std::fabs(double(v)));
    for (float v : ys) y = std::max(y, std::fabs(double(v)));
    x = 1.01 * x + 0.01;
    y = 1.01 * y + 0.01;
    return std::sqrt(1 + x * x + y * y);
}

// The depth below which no point the picture shows lies, for an object at least `distance`
// from the eye: a point its rays reach lies at a depth of at least its distance over
// `spread`, the length of the steepest direction (x, y, 1) of the picture (see
// pictureSpread); half of that. 0 when nothing can be said.
double nearestDepth(double distance, double spread) {
    return distance > 0 ? 0.5 * distance / spread : 0;
}

// A shaft in the camera's coordinates: the box of its visible part, the heights from
// below the floor's margin to its top (or the ceiling), a square prism of the grown radius;
// its eight corners bound its image where all lie ahead, and are all behind it where none
// does. Where some lie ahead and some do not, the prism is cut at the depth nearestDepth
// gives, in front of which the picture shows none of it (it is as far from the eye as its
// axis less the square's half diagonal): the corners beyond the cut and the points where
// the edges cross it bound the image (its sign alone where the eye is too near to say).
// Without a floor below the eye the shaft reaches down without end: no bound.
// The shaft's wedge (see Wedge) for its radius rad about (px, pz) in the eye's horizontal
// plane: the horizontal part of a ray meeting it lies within asin(rad / rho) of the axis'
// direction u, between t- and t+ (u turned by -+ that angle), where cross(t-, h) >= 0 and
// cross(h, t+) >= 0. Those planes' normals turned into the camera's coordinates give the
// lines. Off where the eye is too near the shaft for a narrow wedge.
Wedge shaftWedge(double px, double pz, double rad, const CameraView& v, double xMax) {
    const double rho = std::sqrt(px * px + pz * pz);
    const double grown = rad * (1 + radiusGrow) + 1e-6 * rho;
    if (!(rho > 2 * grown)) return {};
    const double s = grown / rho, cs = std::sqrt(1 - s * s);
    const double ux = px / rho, uz = pz / rho;
    const double tmx = ux * cs + uz * s, tmz = uz * cs - ux * s;
    const double tpx = ux * cs - uz * s, tpz = uz * cs + ux * s;
    const Point3 n[2] = {toCamera(v, -tmz, 0, tmx), toCamera(v, tpz, 0, -tpx)};
    Wedge w;
    w.on = true;
    for (int i = 0; i < 2; ++i) {
        w.a[i] = n[i].x;
        w.b[i] = n[i].y;
        w.c[i] = n[i].z;
    }
    w.slack = 1e-6 * (2 + xMax);
    return w;
}

Box shaftBoxTurned(const Object& c, const Visible& vis, const CameraView& v, double spread,
                   double xMax, Wedge* wedge) {
    *wedge = Wedge{};
    if (!(vis.floorY > -infinityD)) return {};
    const double px = c.position.x, pz = c.position.z;
    const double top = std::min(double(c.topY), vis.ceilingY);
    const double yLow = vis.floorY - heightMargin(vis.floorY);
    const double yHigh = top + heightMargin(top);
    if (!(yLow <= yHigh))
        return {{infinityD, -infinityD}, {infinityD, -infinityD}};  // none of it is visible
    const double rho2 = px * px + pz * pz;
    const double reach = std::sqrt(rho2 + std::max(yLow * yLow, yHigh * yHigh)) +
                         2 * std::fabs(double(c.radius)) + 1;
    const double rad = boxRadius(c, rho2, double(c.d), reach);
    *wedge = shaftWedge(px, pz, rad, v, xMax);
    const double grow = 1e-6 * reach;  // the heights' share of the directions' rounding
    Point3 corner[8];
    Range x{infinityD, -infinityD}, y{infinityD, -infinityD}, lateralX{infinityD, -infinityD},
        lateralY{infinityD, -infinityD};
    bool allAhead = true, allBehind = true;
    auto project = [&x, &y](const Point3& q) {
        x = {std::min(x.lo, q.x / q.z), std::max(x.hi, q.x / q.z)};
        y = {std::min(y.lo, q.y / q.z), std::max(y.hi, q.y / q.z)};
    };
    for (int k = 0; k < 8; ++k) {
        const Point3 q =
            toCamera(v, px + ((k & 1) ? rad : -rad), (k & 2) ? yHigh + grow : yLow - grow,
                     pz + ((k & 4) ? rad : -rad));
        corner[k] = q;
        allAhead = allAhead && q.z > 1e-6;
        allBehind = allBehind && q.z < -1e-6;
        lateralX = {std::min(lateralX.lo, q.x), std::max(lateralX.hi, q.x)};
        lateralY = {std::min(lateralY.lo, q.y), std::max(lateralY.hi, q.y)};
        if (q.z > 0) project(q);
    }
    if (allBehind) return {{infinityD, -infinityD}, {infinityD, -infinityD}};
    if (allAhead) return {widen(x), widen(y)};
    const double cut = nearestDepth(std::sqrt(rho2) - rad * std::sqrt(2.0), spread);
    if (!(cut > 1e-6)) {
        return {widen(signRange(lateralX.lo, lateralX.hi)),
                widen(signRange(lateralY.lo, lateralY.hi))};
    }
    x = y = {infinityD, -infinityD};
    for (int k = 0; k < 8; ++k) {
        const Point3& a = corner[k];
        if (a.z >= cut) project(a);
        // The edges from corner k to the corners one bit above it.
        for (int bit = 1; bit < 8; bit <<= 1) {
            if (k & bit) continue;
            const Point3& b = corner[k | bit];
            if ((a.z >= cut) == (b.z >= cut)) continue;
            const double s = (cut - a.z) / (b.z - a.z);
            project({a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), cut});
        }
    }
    return {widen(x), widen(y)};  // empty where every corner lies before the cut
}

// The boxes at an eye moved but not turned: the default view's, with the radius the exact
// test sees (grownRadius of it is at least boxRadius).
// The heights' margins grow by 1e-6 of the reach too (the directions' rounding).
Visible grownVisible(Visible v, double grow) {
    v.floorY -= grow;
    v.ceilingY += grow;
    return v;
}

Box sphereBoxMoved(const Object& s, const Visible& v) {
    Object grown = s;
    const double px = s.position.x, py = s.position.y, pz = s.position.z;
    const double rho2 = px * px + py * py + pz * pz;
    const double reach = std::sqrt(rho2) + 2 * std::fabs(double(s.radius)) + 1;
    grown.radius = float(boxRadius(s, rho2, 0.5 * double(s.d), reach) * 1.0001);
    return sphereBox(grown, grownVisible(v, 1e-6 * reach));
}

Box shaftBoxMoved(const Object& c, const Visible& v) {
    Object grown = c;
    const double px = c.position.x, pz = c.position.z;
    const double rho2 = px * px + pz * pz;
    const double top = c.topY;
    const double reach = std::sqrt(rho2 + top * top + 1e6) + 2 * std::fabs(double(c.radius)) + 1;
    grown.radius = float(boxRadius(c, rho2, double(c.d), reach) * 1.0001);
    grown.topY = std::nextafter(float(top + 1e-6 * reach), infinityF);
    return shaftBox(grown, grownVisible(v, 1e-6 * reach));
}

// The slot of shaft k: grid cell (i, j) = (k / 8, k % 8) goes to the quarter holding it.
int slotOfShaft(int k) {
    if (shaftSlots != 64 || groupSize != 16) return k;
    const int i = k / 8, j = k % 8;
    return ((i / 4) * 2 + j / 4) * 16 + (i % 4) * 4 + j % 4;
}

void fillLanes(const SceneTables& s, Lanes* lanes) {
    for (int k = 0; k < shaftSlots; ++k) lanes->shaftOf[k] = -1;
    for (int k = 0; k < shaftSlots; ++k) {
        lanes->shaftOf[k < NUM_CYLINDERS ? slotOfShaft(k) : k] = k < NUM_CYLINDERS ? k : -1;
    }
    double rad[shaftSlots];
    for (int slot = 0; slot < shaftSlots; ++slot) {
        const int k = lanes->shaftOf[slot];
        const bool real = k >= 0;
        rad[slot] = real ? grownRadius(s.cylinder[k]) : 0;
        lanes->cx[slot] = real ? s.cylinder[k].position.x : 1e30;
        lanes->cz[slot] = real ? s.cylinder[k].position.z : 0;
        lanes->cr2[slot] = rad[slot] * rad[slot];
        lanes->x0[slot] = lanes->cx[slot] - rad[slot];
        lanes->x1[slot] = lanes->cx[slot] + rad[slot];
        lanes->z0[slot] = lanes->cz[slot] - rad[slot];
        lanes->z1[slot] = lanes->cz[slot] + rad[slot];
    }
    for (int g = 0; g < groupCount; ++g) {
        // Centre: the mean of the real members; radius: the farthest member's edge, grown.
        double sx = 0, sz = 0;
        int count = 0;
        for (int slot = g * groupSize; slot < (g + 1) * groupSize; ++slot) {
            if (lanes->shaftOf[slot] < 0) continue;
            sx += lanes->cx[slot];
            sz += lanes->cz[slot];
            ++count;
        }
        const double x = count > 0 ? sx / count : 0, z = count > 0 ? sz / count : 0;
        double reach = 0;
        for (int slot = g * groupSize; slot < (g + 1) * groupSize; ++slot) {
            if (lanes->shaftOf[slot] < 0) continue;
            const double edge =
                std::hypot(lanes->cx[slot] - x, lanes->cz[slot] - z) + std::fabs(rad[slot]);
            reach = std::max(reach, edge);
        }
        reach = count > 0 ? reach * (1 + radiusGrow) + radiusGrow : 0;
        lanes->gx[g] = count > 0 ? x : 1e30;
        lanes->gz[g] = z;
        lanes->gr2[g] = reach * reach;
        lanes->gx0[g] = lanes->gz0[g] = infinityD;
        lanes->gx1[g] = lanes->gz1[g] = -infinityD;
        for (int slot = g * groupSize; slot < (g + 1) * groupSize; ++slot) {
            lanes->gx0[g] = std::min(lanes->gx0[g], lanes->x0[slot]);
            lanes->gx1[g] = std::max(lanes->gx1[g], lanes->x1[slot]);
            lanes->gz0[g] = std::min(lanes->gz0[g], lanes->z0[slot]);
            lanes->gz1[g] = std::max(lanes->gz1[g], lanes->z1[slot]);
        }
    }
    lanes->ownSpheres.clear();
    lanes->ownR2.clear();
    for (int k = 0; k < NUM_SPHERES; ++k) {
        const Object& sp = s.sphere[k];
        const bool cap = k < NUM_CYLINDERS && sp.position.x == s.cylinder[k].position.x &&
                         sp.position.z == s.cylinder[k].position.z &&
                         sp.radius <= s.cylinder[k].radius && sp.radius >= 0;
        if (cap) {
            lanes->capOf[k >> 6] |= uint64_t{1} << (k & 63);
            lanes->capR2[k] = grownRadius(sp) * grownRadius(sp);
        } else {
            lanes->ownSpheres.push_back(k);
            lanes->ownR2.push_back(grownRadius(sp) * grownRadius(sp));
        }
    }
}

// A plane's shading constants, as shadePlane takes them.
// The spheres and shafts by their nearest distance from the eye (the centre's distance,
// a shaft's in x and z, less the radius; 0 for an eye inside), nearest first.
void orderNearFirst(const SceneTables& s, int* order) {
    double nearest[numCurved];
    auto reach = [](double rho2, double radius2) {
        return std::sqrt(rho2) - std::sqrt(std::max(radius2, 0.0));
    };
    for (int k = 0; k < NUM_SPHERES; ++k) {
        const Object& o = s.sphere[k];
        const double rho2 = double(o.position.x) * o.position.x +
                            double(o.position.y) * o.position.y +
                            double(o.position.z) * o.position.z;
        nearest[k] = reach(rho2, rho2 - 0.5 * double(o.d));  // d is twice rho2 - radius^2
    }
    for (int k = 0; k < NUM_CYLINDERS; ++k) {
        const Object& o = s.cylinder[k];
        const double rho2 =
            double(o.position.x) * o.position.x + double(o.position.z) * o.position.z;
        nearest[NUM_SPHERES + k] = reach(rho2, rho2 - double(o.d));
    }
    for (int k = 0; k < numCurved; ++k) order[k] = k;
    std::stable_sort(order, order + numCurved,
                     [&](int a, int b) { return nearest[a] < nearest[b]; });
}

// Every value 0 or of a magnitude in [2^-90, 2^30] (NaN is not).
bool moderateCoordinates(const std::vector<float>& values) {
    return std::all_of(values.begin(), values.end(), [](float v) {
        const double a = std::fabs(double(v));
        return a == 0 || (a >= 0x1p-90 && a <= 0x1p30);
    });
}

PlaneShading planeShading(const ShadeTables& tables, const Object& plane) {
    const bool isCeiling = hallPlaneOf(tables, &plane)->position.y <= 0;
    PlaneShading p;
    p.nx = plane.abc[0];
    p.ny = isCeiling ? -double(plane.abc[1]) : double(plane.abc[1]);
    p.nz = plane.abc[2];
    const PlaneTexture& map = isCeiling ? ceilingTexture : floorTexture;
    p.xScale = map.xScale;
    p.zScale = map.zScale;
    p.zOffset = map.zOffset;
    p.size = map.size;
    p.mask = map.mask;
    p.texture = isCeiling ? tables.ceilingTex : tables.floorTex;
    p.moved = tables.movedPlanes != nullptr;
    p.eyeX = tables.eye.x;
    p.eyeZ = tables.eye.z;
    return p;
}

// The part of a frame that follows from the scene, the camera and the size alone.
void setUpFrame(const SceneTables& scene, const CameraView& view, const Object* hallPlanes,
                int32_t width, int32_t height, Frame* frame) {
    Frame& f = *frame;
    f.scene = scene;
    f.view = view;
    f.width = width;
    f.height = height;
    f.shade = {scene.lightDir, scene.ceilingTex, scene.floorTex};
    if (view.moved) {
        f.shade.movedPlanes = scene.plane;
        f.shade.hallPlanes = hallPlanes;
        f.shade.eye = view.eye;
    }
    f.xs.resize(size_t(f.width));
    f.ys.resize(size_t(f.height));
    cameraCoords(f.width, f.height, f.xs.data(), f.ys.data());
    f.moderateCoordinates = moderateCoordinates(f.xs) && moderateCoordinates(f.ys);
    fillLanes(scene, &f.lanes);
    for (int k = 0; k < NUM_PLANES; ++k) f.planeShading[k] = planeShading(f.shade, scene.plane[k]);
    f.levelPlanes = true;
    for (int k = 0; k < NUM_PLANES; ++k) {
        if (scene.plane[k].abc[0] != 0 || scene.plane[k].abc[2] != 0) f.levelPlanes = false;
    }
    for (int k = 0; k < numCurved; ++k) {
        const Object* o = curved(f, k);
        const double kind =
            (o->kind == KIND_SPHERE ? curvedSphere : 0) + (o->reflectivity > 0 ? curvedMirror : 0);
        f.curvedObjects[k] = {o->abc[0], o->abc[1], o->abc[2], kind};
    }
    f.reflectScene = {scene.plane, scene.sphere, scene.cylinder, &f.lanes};
    int64_t mirrorHigh = -1;
    for (int64_t code = 1; code < firstCurvedCode + numCurved; ++code) {
        const Object* o = objectOfCode(f, code);
        f.codes.mirrorOfCode[code] = o->reflectivity > 0;
        f.codes.paletteOfCode[code] = static_cast<uint32_t>(o->colorFamily) * 64u;
        if (f.codes.mirrorOfCode[code] == 0) continue;
        if (mirrorHigh < 0) f.codes.mirrorLow = code;
        mirrorHigh = code;
    }
    f.codes.mirrorCount = uint64_t(mirrorHigh + 1 - f.codes.mirrorLow);
    for (int64_t code = f.codes.mirrorLow; code <= mirrorHigh; ++code) {
        if (f.codes.mirrorOfCode[code] == 0) f.codes.mirrorCount = 0;  // not consecutive: the table
    }
    const Visible visible = visibleHeights(scene);
    const double spread = pictureSpread(f.xs, f.ys);
    double xMax = 0;
    for (float x : f.xs) xMax = std::max(xMax, std::fabs(double(x)));
    for (int k = 0; k < NUM_SPHERES; ++k) {
        const Object& s = scene.sphere[k];
        f.box[k] = view.rotated ? sphereBoxTurned(s, view)
                   : view.moved ? sphereBoxMoved(s, visible)
                                : sphereBox(s, visible);
    }
    for (int k = 0; k < NUM_CYLINDERS; ++k) {
        const Object& c = scene.cylinder[k];
        Wedge& wedge = f.wedge[NUM_SPHERES + k];
        wedge = Wedge{};
        f.box[NUM_SPHERES + k] = view.rotated
                                     ? shaftBoxTurned(c, visible, view, spread, xMax, &wedge)
                                 : view.moved ? shaftBoxMoved(c, visible)
                                              : shaftBox(c, visible);
    }
    orderNearFirst(scene, f.nearFirst);
}

bool sameView(const CameraView& a, const CameraView& b) {
    return a.moved == b.moved && a.rotated == b.rotated &&
           std::memcmp(&a.eye, &b.eye, sizeof a.eye) == 0 && std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

// A frame set up for a size and the scene's objects as they were, byte for byte. On whole
// cache lines, as every thread of a frame reads it and none may share a line with it that
// the calling thread writes.
struct alignas(64) PreparedFrame {
    int32_t width = 0, height = 0;
    Object plane[NUM_PLANES], sphere[NUM_SPHERES], cylinder[NUM_CYLINDERS];
    // Where the frame's objects are (the module's or a moved copy), and the camera.
    const Object* source = nullptr;
    CameraView view;
    Frame frame;

    bool fits(const SceneTables& s, const CameraView& v, int32_t w, int32_t h) const {
        return width == w && height == h && source == s.plane && sameView(view, v) &&
               std::memcmp(plane, s.plane, sizeof plane) == 0 &&
               std::memcmp(sphere, s.sphere, sizeof sphere) == 0 &&
               std::memcmp(cylinder, s.cylinder, sizeof cylinder) == 0;
    }
};

}  // namespace

// The engine relies on the normal and reflected slots being written before they are read;
// a mirror plane would read a reflected direction left by an earlier pixel.
bool sceneSuitsTheEngine(const SceneTables& s) {
    for (int k = 0; k < NUM_PLANES; ++k) {
        if (s.plane[k].reflectivity > 0) return false;
    }
    return true;
}

// The calling thread's frame for this scene and size, set up again only when either has
// changed since its last frame: the set-up (the objects' boxes above all) costs as much
// as a few rows, and on many threads it would hold all of them back.
Frame& preparedFrame(const SceneTables& scene, const CameraView& view, const Object* hallPlanes,
                     int32_t width, int32_t height) {
    thread_local std::unique_ptr<PreparedFrame> kept;
    if (kept == nullptr) kept = std::make_unique<PreparedFrame>();
    PreparedFrame& p = *kept;
    if (!p.fits(scene, view, width, height)) {
        p.width = width;
        p.height = height;
        p.source = scene.plane;
        p.view = view;
        std::memcpy(p.plane, scene.plane, sizeof p.plane);
        std::memcpy(p.sphere, scene.sphere, sizeof p.sphere);
        std::memcpy(p.cylinder, scene.cylinder, sizeof p.cylinder);
        p.frame = Frame{};  // the set-up adds to some fields
        setUpFrame(scene, view, hallPlanes, width, height, &p.frame);
    }
    return p.frame;
}

}  // namespace raytrac0::fast
