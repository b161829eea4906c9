// Inside the floating-point renderer: its records, tables and steps, for the fast engine,
// the tests and raytool. The program itself uses only raytrac0.h.
//
// Arithmetic: every quantity not stored is carried in the 80-bit extended format (Ext,
// the program's Extended: the x87's long double or its software twin);
// a value is rounded to single precision exactly where it is stored into a float or a Vec3;
// reals become integers only through truncToInt32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include "display/screen.h"
#include "gfx/vector.h"
#include "numeric/extended.h"
#include "numeric/wrap.h"
#include "raytrace/hall_camera.h"

namespace raytrac0 {

using Ext = Extended;

enum : int32_t { KIND_PLANE = 1, KIND_SPHERE = 2, KIND_CYLINDER = 3 };
constexpr int NUM_PLANES = 2;
constexpr int NUM_SPHERES = 65;  // 64 pillar tops, then the mirror
constexpr int NUM_CYLINDERS = 64;
constexpr int MIRROR = 64;  // index of the mirror in the sphere table
constexpr int CEILING_SIZE = 128;
constexpr int FLOOR_SIZE = 64;

// How a plane's texture covers it (see shadePlane): square, a power of two on a side, the
// texel of point (x, z) at row trunc((zOffset + zScale z) size) and column
// trunc((xScale x + 0.5) size), both masked so that the texture repeats.
struct PlaneTexture {
    int32_t size;
    int32_t mask;  // size - 1
    float xScale, zScale, zOffset;
};
constexpr PlaneTexture ceilingTexture{CEILING_SIZE, CEILING_SIZE - 1, 0.010416667f, 0.020833334f,
                                      1.0f};
constexpr PlaneTexture floorTexture{FLOOR_SIZE, FLOOR_SIZE - 1, 0.125f, 0.125f, 0.55f};
static_assert((CEILING_SIZE & (CEILING_SIZE - 1)) == 0 && (FLOOR_SIZE & (FLOOR_SIZE - 1)) == 0);

// The value t starts with; a t not below it does not move the hit point.
constexpr float NO_HIT_DIST = 1e9f;

struct Object {
    int32_t kind;        // KIND_PLANE, KIND_SPHERE or KIND_CYLINDER
    float reflectivity;  // above 0: a mirror
    Vec3 position;       // plane: y only; sphere: centre; cylinder: x and z of its axis
    Vec3 axisU;          // plane only
    Vec3 axisV;          // plane only
    float radius;
    float topY;    // cylinder: eye rays meet it only below this height
    float abc[3];  // set by calcABCD
    float d;       // set by calcABCD
    int32_t colorFamily;
};

struct PerPixelPrecs {
    Vec3* dirs;   // unit ray direction per pixel, row-major
    float* twoA;  // 2 x squared length of the same direction
};

// The module's file-level tables.
struct SceneTables {
    Object* plane;     // NUM_PLANES: ceiling, floor
    Object* sphere;    // NUM_SPHERES
    Object* cylinder;  // NUM_CYLINDERS
    Vec3* lightDir;
    PerPixelPrecs* perPixelPrecs;
    uint8_t* ceilingTex;  // CEILING_SIZE x CEILING_SIZE
    uint8_t* floorTex;    // FLOOR_SIZE x FLOOR_SIZE
};
SceneTables sceneTables();

// Reals become integers as the FPU stored them: truncToInt32 of numeric/extended.h.

void calcABCD(Object* object);

// The camera of width x height: steps and first coordinates of the image plane z = 1.
struct CameraSteps {
    float xStep;
    float x0;
    Ext yStepExact;
    float yStep;
    float y0;
};
CameraSteps cameraSteps(int32_t width, int32_t height);
// xs[c] and ys[r], accumulated step by step in single precision as the set-up does.
void cameraCoords(int32_t width, int32_t height, float* xs, float* ys);
// The per-pixel table entry for image-plane point (x, y, 1).
void pixelDirection(float x, float y, Vec3* dir, float* twoA);

// width x height formed without wrapping; false when either is negative or the tables
// (16 bytes a pixel) could not be addressed.
inline bool pixelCount(int32_t width, int32_t height, size_t* n) {
    if (width < 0 || height < 0) return false;
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (count > SIZE_MAX / 16) return false;
    *n = static_cast<size_t>(count);
    return true;
}
// The entries of a per-pixel table or picture buffer for width x height, the one place
// both engines size them: refused with std::bad_alloc, as an allocation that cannot be
// had is, where pixelCount refuses the size (a product that a 32-bit size_t would wrap
// must never become a small table).
inline size_t tablePixels(int32_t width, int32_t height) {
    size_t n = 0;
    if (!pixelCount(width, height, &n)) throw std::bad_alloc();
    return n;
}
// Fills tables of width x height entries.
void fillPerPixel(int32_t width, int32_t height, Vec3* dirs, float* twoA);
// Planes, pillars, mirror, their precomputed terms and both textures, into the tables.
void setupScene();

struct Hit {
    const Object* object;  // null: nothing hit
    Ext t;
};
// The casts against the module's scene, and against the objects of s (a moved scene).
Hit castPrimaryRay(const Vec3* u, float twoA);
Hit castReflectedRay(const Vec3* o, const Vec3* r, const Object* self);
Hit castPrimaryRayIn(const SceneTables& s, const Vec3* u, float twoA);
Hit castReflectedRayIn(const SceneTables& s, const Vec3* o, const Vec3* r, const Object* self);
int32_t shadeSurface(const Object* object, const Vec3* point, const Vec3* incident, Vec3* normal,
                     Vec3* reflected);

// The camera the next frame is drawn from (raytraceSetCamera0), stored as given.
void setCamera(const HallCamera& camera);
HallCamera currentCamera();

// A camera as a frame applies it: the scene moved by minus the eye, and every pixel's
// table direction turned by the rotation. At the default camera both are skipped, so the
// frame is the demo's own bit for bit.
struct CameraView {
    bool moved = false;                                  // the eye is not the origin
    bool rotated = false;                                // yaw or pitch is not 0
    Vec3 eye{};                                          // the eye in the hall's coordinates
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // hall direction = m x camera direction
};
CameraView cameraView(const HallCamera& camera);
// The rotation's sine and cosine of an angle in degrees; exact at multiples of 90.
void sinCosDegrees(double degrees, double* s, double* c);

// The hall's objects moved by minus the eye into the three arrays (NUM_PLANES, NUM_SPHERES,
// NUM_CYLINDERS), their terms formed again: spheres' and shafts' positions and the shafts'
// topY minus the eye, each plane at hall height h moved to h - eye.y (its position.y, which
// is minus its height, plus eye.y); all in single precision.
void moveScene(const SceneTables& hall, const Vec3& eye, Object* plane, Object* sphere,
               Object* cylinder);

// A table direction u turned by the view's rotation: m u in the extended type, stored,
// normalised as the set-up normalises; twoA of the result.
template <class Ops>
void rotatedDirectionWith(const CameraView& v, Vec3* u, float* twoA) {
    const Ext x = u->x, y = u->y, z = u->z;
    Vec3 w{static_cast<float>((Ext{v.m[0][0]} * x + Ext{v.m[0][1]} * y) + Ext{v.m[0][2]} * z),
           static_cast<float>((Ext{v.m[1][0]} * x + Ext{v.m[1][1]} * y) + Ext{v.m[1][2]} * z),
           static_cast<float>((Ext{v.m[2][0]} * x + Ext{v.m[2][1]} * y) + Ext{v.m[2][2]} * z)};
    Ops::normalize(&w);
    *u = w;
    *twoA = static_cast<float>(2 * ((Ext{w.x} * w.x + Ext{w.y} * w.y) + Ext{w.z} * w.z));
}

// lightDir as every frame sets it.
void setFrameLight();

struct FrameStats {
    uint64_t mirrorPixels = 0;      // eye ray hit a mirror
    uint64_t backgroundPixels = 0;  // the pixel shows a background index
    uint64_t exactPixels = 0;       // fast engine: pixels redone in the exact arithmetic
};

// Background indices of row r, modulo 256.
inline uint8_t backgroundIndex(int32_t r) {
    return static_cast<uint8_t>(208 - (r >> 3));
}
inline uint8_t reflectedBackgroundIndex(int32_t r) {
    return static_cast<uint8_t>(210 - (r >> 3));
}

// Palette index of a shaded hit: the family's entry, the shade limited to 63.
inline uint8_t paletteIndex(const Object* object, int32_t shade) {
    if (shade > 63) shade = 63;
    return static_cast<uint8_t>(static_cast<uint32_t>(object->colorFamily) * 64u +
                                static_cast<uint32_t>(shade));
}
// Brightness of a mirror pixel from the mirror's shade and the reflected surface's.
inline int32_t mirrorShade(int32_t shade1, int32_t shade2) {
    return static_cast<int32_t>(static_cast<uint32_t>(wrapMul(shade2, shade1) >> 5) + 2u);
}

// The reference frame render: sets lightDir, walks the pixels in order with the
// frame-local slots, calls signalSomething() after every row. stats may be null.
void renderFaithful(Screen* screen, const PerPixelPrecs* tables, FrameStats* stats);

// The fast engine, byte-equal to renderFaithful. tables may be null: directions are then
// computed on the fly. threads 0 means all cores. Rows reach the screen in order, one
// signalSomething() after each; later rows are untouched until then.
void renderFast(Screen* screen, const PerPixelPrecs* tables, int threads, FrameStats* stats);
// Test hook of the fast engine: every pixel whose column + row is a multiple of `every`
// takes the exact path, as a pixel whose double outcome is uncertain does (0: none).
void forceExactPixels(int every);
// Test hook of the fast engine: its SSE2 row kernels even where AVX2 ones would run.
void forceSse2Kernels(bool on);
// Test hook of the fast engine: every mirror pixel's reflected ray cast in the exact
// arithmetic, as a ray whose double outcome is uncertain is.
void forceExactReflectedRays(bool on);
// Test hook of the fast engine on several threads: a row it renders ahead throws
// std::bad_alloc on the threads chosen, as an allocation of the row's that fails does.
enum class RowsOutOfMemory { none = 0, onHelpers = 1, onTheCaller = 2, onEither = 3 };
void forceRowsOutOfMemory(RowsOutOfMemory threads);

// ---- Shading, shared by both engines. ----

// The vector operations of gfx/vector.h as the faithful renderer calls them ...
struct ModuleVectorOps {
    static void normalize(Vec3* v) { Vnormalize(v); }
    static Ext dot(const Vec3* a, const Vec3* b) { return Vdot(a, b); }
    static void scale(const Vec3* src, Vec3* dst, float s) { Vscale(src, dst, s); }
    static void sub(const Vec3* a, const Vec3* b, Vec3* out) { Vsub(a, b, out); }
};

// ... and the same arithmetic inline, for the fast engine (the tests hold them equal).
struct InlineVectorOps {
    static void normalize(Vec3* v) {
        const Ext x = v->x, y = v->y, z = v->z;
        const Ext s = x * x + y * y + z * z;
        if (s == 0 || isNaN(s)) return;
        const Ext k = 1 / squareRoot(s);
        v->x = static_cast<float>(x * k);
        v->y = static_cast<float>(y * k);
        v->z = static_cast<float>(z * k);
    }
    static Ext dot(const Vec3* a, const Vec3* b) {
        return (Ext{a->x} * b->x + Ext{a->y} * b->y) + Ext{a->z} * b->z;
    }
    static void scale(const Vec3* src, Vec3* dst, float s) {
        const Ext k = s;
        dst->x = static_cast<float>(src->x * k);
        dst->y = static_cast<float>(src->y * k);
        dst->z = static_cast<float>(src->z * k);
    }
    static void sub(const Vec3* a, const Vec3* b, Vec3* out) {
        out->x = static_cast<float>(Ext{a->x} - b->x);
        out->y = static_cast<float>(Ext{a->y} - b->y);
        out->z = static_cast<float>(Ext{a->z} - b->z);
    }
};

// The per-pixel table entry for image-plane point (x, y, 1): the unit direction and twoA.
template <class Ops>
void pixelDirectionWith(float x, float y, Vec3* dir, float* twoA) {
    Vec3 u{x, y, 1.0f};
    Ops::normalize(&u);
    *dir = u;
    *twoA = static_cast<float>(2 * ((Ext{u.x} * u.x + Ext{u.y} * u.y) + Ext{u.z} * u.z));
}

// What shading reads besides the hit.
struct ShadeTables {
    const Vec3* lightDir;
    const uint8_t* ceilingTex;
    const uint8_t* floorTex;
    // Set for a scene moved by minus the eye: its planes, the hall's planes they came from
    // and the eye. A plane is then told apart by the hall's plane and textured at the hit
    // point plus the eye, so that the textures stay where they are in the hall.
    const Object* movedPlanes = nullptr;
    const Object* hallPlanes = nullptr;
    Vec3 eye{};
};

// The hall's plane that a moved scene's plane came from (the plane itself if unmoved).
inline const Object* hallPlaneOf(const ShadeTables& tables, const Object* plane) {
    return tables.movedPlanes == nullptr ? plane : &tables.hallPlanes[plane - tables.movedPlanes];
}

// The texture's point of a hit point: in the hall's coordinates, each component rounded to
// single precision (unchanged when the scene is not moved).
inline Vec3 hallPoint(const ShadeTables& tables, const Vec3& point) {
    if (tables.movedPlanes == nullptr) return point;
    return {static_cast<float>(Ext{point.x} + tables.eye.x),
            static_cast<float>(Ext{point.y} + tables.eye.y),
            static_cast<float>(Ext{point.z} + tables.eye.z)};
}

// Diffuse and specular light on a sphere or shaft; writes the unit normal and the
// reflected direction of the incident vector.
template <class Ops>
int32_t shadeCurved(const ShadeTables& tables, const Object* object, const Vec3* point,
                    const Vec3* incident, Vec3* normal, Vec3* reflected) {
    const bool isSphere = object->kind == KIND_SPHERE;
    normal->x = static_cast<float>(Ext{point->x} - object->abc[0]);
    normal->y = isSphere ? static_cast<float>(Ext{point->y} - object->abc[1]) : 0.0f;
    normal->z = static_cast<float>(Ext{point->z} - object->abc[2]);
    Ops::normalize(normal);

    int32_t diffuse = truncToInt32(47 * Ops::dot(tables.lightDir, normal));
    if (diffuse > 47) diffuse = 47;

    const float k = static_cast<float>(2 * Ops::dot(incident, normal));
    Vec3 m;
    Ops::scale(normal, &m, k);
    Ops::sub(incident, &m, &m);
    Ops::normalize(&m);
    *reflected = m;

    Ext v = Ops::dot(tables.lightDir, reflected);
    for (int i = 0; i < 4; ++i) v = v * v;  // v to the 16th power
    int32_t specular = truncToInt32(15 * v);
    if (specular > 15) specular = 15;

    if (diffuse < 0) diffuse = 0;
    return diffuse + specular;
}

// A plane shows its texture, darkened where the incident vector grazes it.
template <class Ops>
int32_t shadePlane(const ShadeTables& tables, const Object* object, const Vec3* point,
                   const Vec3* incident, Vec3* normal) {
    const bool isCeiling = hallPlaneOf(tables, object)->position.y <= 0;
    *normal = {object->abc[0], object->abc[1], object->abc[2]};
    if (isCeiling) normal->y = -normal->y;  // both normals point away from the eye
    const Ext f = Ops::dot(incident, normal);

    const uint8_t* texture = isCeiling ? tables.ceilingTex : tables.floorTex;
    const PlaneTexture& map = isCeiling ? ceilingTexture : floorTexture;
    const int32_t size = map.size;
    const int32_t mask = map.mask;
    const float xScale = map.xScale;
    const float zScale = map.zScale;
    const float zOffset = map.zOffset;

    // Negative coordinates wrap around the texture through the mask.
    const Vec3 at = hallPoint(tables, *point);
    const int32_t row = truncToInt32((Ext{zOffset} + Ext{zScale} * at.z) * size) & mask;
    const int32_t column = truncToInt32((Ext{xScale} * at.x + Ext{0.5}) * size) & mask;
    const int32_t texel = texture[row * size + column];
    const int32_t p = wrapMul(truncToInt32(256 * f), texel);
    if (p > 8191) return 63;
    const int32_t shade = p >> 7;
    return shade < 0 ? 0 : shade;
}

template <class Ops>
int32_t shadeSurfaceWith(const ShadeTables& tables, const Object* object, const Vec3* point,
                         const Vec3* incident, Vec3* normal, Vec3* reflected) {
    switch (object->kind) {
        case KIND_SPHERE:
        case KIND_CYLINDER:
            return shadeCurved<Ops>(tables, object, point, incident, normal, reflected);
        case KIND_PLANE:
            return shadePlane<Ops>(tables, object, point, incident, normal);
        default:
            return 0;
    }
}

// ---- The exact object tests, shared by both engines (same arithmetic, same order). ----

// Eye ray against one sphere; replaces (hit, t) on a strictly nearer root.
inline void primarySphere(const Object* s, const Vec3& u, Ext twoA, Ext inv, const Object** hit,
                          Ext* t) {
    const Vec3& p = s->position;
    const Ext b = -2 * ((Ext{u.y} * p.y + Ext{p.x} * u.x) + Ext{p.z} * u.z);
    const Ext disc = b * b - twoA * s->d;
    if (disc < 0) return;
    const Ext q = squareRoot(disc);
    Ext cand;
    if ((q + b) * inv < 0) {
        cand = -((q + b) * inv);
    } else {
        cand = (q - b) * inv;
        if (!(cand > 0)) return;
    }
    if (cand < *t) {
        *hit = s;
        *t = cand;
    }
}

// Eye ray against one shaft; a is u.x^2 + u.z^2. The shaft exists only below topY.
inline void primaryCylinder(const Object* c, const Vec3& u, Ext a, const Object** hit, Ext* t) {
    const Vec3& p = c->position;
    const Ext b = -2 * (Ext{u.x} * p.x + Ext{p.z} * u.z);
    const Ext disc = b * b - (Ext{c->d} * a) * 4;
    if (disc < 0) return;
    const Ext q = squareRoot(disc);
    const Ext nearRoot = (Ext{-0.5} * (b + q)) / a;
    const Ext farRoot = (Ext{0.5} * (q - b)) / a;
    // keepFirstRoot's choice (below), written out: with the topY test it is hotter here, and
    // through a helper the compiler made the eye ray's cast 2 % longer.
    Ext cand;
    if (nearRoot > 0) {
        cand = nearRoot;
    } else if (farRoot > 0) {
        cand = farRoot;
    } else {
        return;
    }
    if (cand < *t && cand * u.y < c->topY) {
        *hit = c;
        *t = cand;
    }
}

// Eye ray against a plane: a positive distance replaces the hit whatever t was.
inline void primaryPlane(const Object* pl, const Vec3& u, const Object** hit, Ext* t) {
    const Ext den = (Ext{pl->abc[0]} * u.x + Ext{pl->abc[1]} * u.y) + Ext{pl->abc[2]} * u.z;
    if (den == 0) return;
    const Ext tp = -Ext{pl->d} / den;
    if (tp > 0) {
        *hit = pl;
        *t = tp;
    }
}

// A reflected ray meets a curved object first at its near root where that is ahead, else
// at its far one; the object replaces (hit, t) where that root is strictly nearer.
inline void keepFirstRoot(const Object* object, Ext nearRoot, Ext farRoot, const Object** hit,
                          Ext* t) {
    Ext cand;
    if (nearRoot > 0) {
        cand = nearRoot;
    } else if (farRoot > 0) {
        cand = farRoot;
    } else {
        return;
    }
    if (cand < *t) {
        *hit = object;
        *t = cand;
    }
}

// Per-ray constants of a reflected ray.
struct ReflectedConsts {
    float fourA, halfInv, negHalfInv;  // spheres
    float fourA2, negHalfInv2;         // cylinders
    Ext halfInv2;                      // cylinders, not rounded
};
inline ReflectedConsts reflectedConsts(const Vec3& r) {
    ReflectedConsts k;
    const Ext a = Ext{r.x} * r.x + Ext{r.y} * r.y + Ext{r.z} * r.z;
    k.fourA = static_cast<float>(4 * a);
    k.halfInv = static_cast<float>(Ext{0.5} / a);
    k.negHalfInv = static_cast<float>(Ext{-0.5} / a);
    const float sx = static_cast<float>(Ext{r.x} * r.x);
    const float sz = static_cast<float>(Ext{r.z} * r.z);
    const Ext a2 = Ext{sx} + sz;
    k.fourA2 = static_cast<float>(4 * a2);
    k.negHalfInv2 = static_cast<float>(Ext{-0.5} / a2);
    k.halfInv2 = Ext{0.5} / a2;
    return k;
}

inline void reflectedPlane(const Object* pl, const Vec3& o, const Vec3& r, const Object** hit,
                           Ext* t) {
    const Ext den = (Ext{pl->abc[0]} * r.x + Ext{pl->abc[1]} * r.y) + Ext{pl->abc[2]} * r.z;
    if (den == 0) return;
    const Ext tp =
        -(((Ext{pl->abc[0]} * o.x + Ext{pl->abc[1]} * o.y) + pl->d) + Ext{pl->abc[2]} * o.z) / den;
    if (tp > 0) {
        *hit = pl;
        *t = tp;
    }
}

inline void reflectedSphere(const Object* s, const Vec3& o, const Vec3& r, const ReflectedConsts& k,
                            const Object** hit, Ext* t) {
    const Ext ex = Ext{o.x} - s->position.x;
    const Ext ey = Ext{o.y} - s->position.y;
    const Ext ez = Ext{o.z} - s->position.z;
    const Ext b = 2 * ((r.x * ex + r.y * ey) + r.z * ez);
    const Ext c = ((ex * ex + ey * ey) + ez * ez) - Ext{s->radius} * s->radius;
    const Ext disc = b * b - c * k.fourA;
    if (disc < 0) return;
    const Ext q = squareRoot(disc);
    const Ext nearRoot = (q + b) * k.negHalfInv;
    const Ext farRoot = (q - b) * k.halfInv;
    keepFirstRoot(s, nearRoot, farRoot, hit, t);
}

// Reflected rays see every shaft as an unbounded vertical cylinder: no topY test.
inline void reflectedCylinder(const Object* c, const Vec3& o, const Vec3& r,
                              const ReflectedConsts& k, const Object** hit, Ext* t) {
    const Ext ex = Ext{o.x} - c->position.x;
    const Ext ez = Ext{o.z} - c->position.z;
    const Ext b = 2 * (r.x * ex + r.z * ez);
    const Ext cc = (ex * ex + ez * ez) - Ext{c->radius} * c->radius;
    const Ext disc = b * b - cc * k.fourA2;
    if (disc < 0) return;
    const Ext q = squareRoot(disc);
    const Ext nearRoot = (b + q) * k.negHalfInv2;
    const Ext farRoot = (q - b) * k.halfInv2;
    keepFirstRoot(c, nearRoot, farRoot, hit, t);
}

}  // namespace raytrac0
