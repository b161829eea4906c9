// The floating-point renderer: the hall of pillars under a cloud ceiling, with a mirror
// sphere. This file holds the scene, its set-up, the two ray casts, the shading and the
// reference frame render; raytrac0_fast/ holds the engine that raytraceRun0 uses.
#include "raytrace/raytrac0.h"

#include <cmath>

#include "gfx/gfxtools.h"
#include "raytrace/progress.h"
#include "raytrace/raytrac0_internal.h"

namespace raytrac0 {

// The test order of both casts is the order of these arrays.
static Object plane[NUM_PLANES];
static Object sphere[NUM_SPHERES];
static Object cylinder[NUM_CYLINDERS];
static Vec3 lightDir;
static PerPixelPrecs perPixelPrecs;
static uint8_t ceilingTex[CEILING_SIZE * CEILING_SIZE];
static uint8_t floorTex[FLOOR_SIZE * FLOOR_SIZE];
// The project's addition: where the hall is seen from (the default: the demo's own view).
static HallCamera camera;

void setCamera(const HallCamera& c) {
    camera = c;
}

HallCamera currentCamera() {
    return camera;
}

SceneTables sceneTables() {
    return {plane, sphere, cylinder, &lightDir, &perPixelPrecs, ceilingTex, floorTex};
}

void calcABCD(Object* object) {
    switch (object->kind) {
        case KIND_PLANE: {
            // The plane A x + B y + C z + D = 0; only the reference point's y enters D.
            Vec3 n;
            Vcross(&object->axisU, &object->axisV, &n);
            Vnormalize(&n);
            object->abc[0] = n.x;
            object->abc[1] = n.y;
            object->abc[2] = n.z;
            object->d = -object->position.y;
            break;
        }
        case KIND_SPHERE: {
            const Vec3& p = object->position;
            const Ext r = object->radius;
            object->abc[0] = p.x;
            object->abc[1] = p.y;
            object->abc[2] = p.z;
            // Twice the constant term of the eye-ray equation (the eye is the origin).
            object->d = static_cast<float>(
                2 * (((Ext{p.x} * p.x + Ext{p.y} * p.y) + Ext{p.z} * p.z) - r * r));
            break;
        }
        case KIND_CYLINDER: {
            const Vec3& p = object->position;
            const Ext r = object->radius;
            object->abc[0] = p.x;
            object->abc[1] = 0.0f;
            object->abc[2] = p.z;
            object->d = static_cast<float>((Ext{p.x} * p.x + Ext{p.z} * p.z) - r * r);
            break;
        }
        default:
            break;
    }
}

CameraSteps cameraSteps(int32_t width, int32_t height) {
    CameraSteps s;
    s.xStep = static_cast<float>(Ext{2} / (width - 1));
    // x0 from the stored, rounded step; y0 from the unrounded one.
    s.x0 = static_cast<float>(Ext{s.xStep} * -(width / 2));
    s.yStepExact = (static_cast<Ext>(height) / width) * (Ext{2} / (height - 1));
    s.yStep = static_cast<float>(s.yStepExact);
    s.y0 = static_cast<float>(s.yStepExact * (height / 2));
    return s;
}

void cameraCoords(int32_t width, int32_t height, float* xs, float* ys) {
    const CameraSteps s = cameraSteps(width, height);
    float x = s.x0;
    for (int32_t c = 0; c < width; ++c) {
        xs[c] = x;
        x = static_cast<float>(Ext{x} + s.xStep);
    }
    float y = s.y0;
    for (int32_t r = 0; r < height; ++r) {
        ys[r] = y;
        y = static_cast<float>(Ext{y} - s.yStep);
    }
}

void pixelDirection(float x, float y, Vec3* dir, float* twoA) {
    pixelDirectionWith<ModuleVectorOps>(x, y, dir, twoA);
}

void fillPerPixel(int32_t width, int32_t height, Vec3* dirs, float* twoA) {
    // The same accumulation as cameraCoords, written out so the set-up needs no scratch.
    const CameraSteps s = cameraSteps(width, height);
    size_t k = 0;
    float y = s.y0;
    for (int32_t r = 0; r < height; ++r) {
        float x = s.x0;
        for (int32_t c = 0; c < width; ++c) {
            pixelDirection(x, y, &dirs[k], &twoA[k]);
            ++k;
            x = static_cast<float>(Ext{x} + s.xStep);
        }
        y = static_cast<float>(Ext{y} - s.yStep);
    }
}

// A horizontal plane. Its normal is axisU x axisV = (0, -1, 0) and its D is -positionY
// (see calcABCD), so -y - positionY = 0: the plane lies at y = -positionY, and
// positionY is the height negated.
static void setPlane(Object* o, float positionY, int32_t family) {
    *o = Object{};
    o->kind = KIND_PLANE;
    o->position = {0.0f, positionY, 0.0f};
    o->axisU = {1.0f, 0.0f, 0.0f};
    o->axisV = {0.0f, 0.0f, 1.0f};
    o->colorFamily = family;
}

// Pillar (i, j): a shaft and its cap on a grid of 16 units, displaced by a sine.
static void setPillar(int32_t i, int32_t j) {
    // The sine in double: every stored coordinate comes out as from an extended sine.
    const Ext s = std::sin(static_cast<double>(i * j * j));
    const float x = static_cast<float>(16 * (j - Ext{3.5}) + Ext{5.3333335f} * s);
    const float z = static_cast<float>(16 * ((i - Ext{3.5}) - Ext{0.25} * j) + 96 + 4 * s);
    const float top = static_cast<float>(10 * s - 4);
    const int32_t family = (i ^ j) & 3;

    Object* shaft = &cylinder[8 * i + j];
    *shaft = Object{};
    shaft->kind = KIND_CYLINDER;
    shaft->position = {x, 0.0f, z};
    shaft->radius = 4.0f;
    shaft->topY = top;
    shaft->colorFamily = family;

    Object* cap = &sphere[8 * i + j];
    *cap = Object{};
    cap->kind = KIND_SPHERE;
    cap->position = {x, top, z};
    cap->radius = 4.0f;
    cap->colorFamily = family;
}

void setupScene() {
    // Heights negated (see setPlane): the ceiling at y = 16, the floor at y = -12.
    setPlane(&plane[0], -16.0f, 3);  // the ceiling, y = 16
    setPlane(&plane[1], 12.0f, 2);   // the floor, y = -12
    for (int32_t i = 0; i < 8; ++i) {
        for (int32_t j = 0; j < 8; ++j) setPillar(i, j);
    }
    Object* mirror = &sphere[MIRROR];
    *mirror = Object{};
    mirror->kind = KIND_SPHERE;
    mirror->position = {12.0f, 16.0f, 48.0f};
    mirror->radius = 16.0f;
    mirror->reflectivity = 1.0f;
    mirror->colorFamily = 0;

    for (Object& o : plane) calcABCD(&o);
    for (Object& o : sphere) calcABCD(&o);
    for (Object& o : cylinder) calcABCD(&o);

    const ImggenParams params = generateImageParamsCloud(128, 128, 0, 63, 1, 255, 127, 7, 3);
    genCloudTexture(CEILING_SIZE, CEILING_SIZE, 0, 63, &params, ceilingTex);
    genGridTexture(FLOOR_SIZE, FLOOR_SIZE, floorTex);
}

Hit castPrimaryRayIn(const SceneTables& s, const Vec3* u, float twoA) {
    const Object* hit = nullptr;
    Ext t = NO_HIT_DIST;
    for (int k = 0; k < NUM_PLANES; ++k) primaryPlane(&s.plane[k], *u, &hit, &t);
    if (twoA != 0) {
        const Ext inv = 1 / Ext{twoA};
        for (int k = 0; k < NUM_SPHERES; ++k) primarySphere(&s.sphere[k], *u, twoA, inv, &hit, &t);
    }
    const Ext a = Ext{u->x} * u->x + Ext{u->z} * u->z;
    for (int k = 0; k < NUM_CYLINDERS; ++k) primaryCylinder(&s.cylinder[k], *u, a, &hit, &t);
    return {hit, t};
}

Hit castReflectedRayIn(const SceneTables& s, const Vec3* o, const Vec3* r, const Object* self) {
    const Object* hit = nullptr;
    Ext t = NO_HIT_DIST;
    for (int k = 0; k < NUM_PLANES; ++k) {
        if (&s.plane[k] != self) reflectedPlane(&s.plane[k], *o, *r, &hit, &t);
    }
    const ReflectedConsts kc = reflectedConsts(*r);
    for (int k = 0; k < NUM_SPHERES; ++k) {
        if (&s.sphere[k] != self) reflectedSphere(&s.sphere[k], *o, *r, kc, &hit, &t);
    }
    for (int k = 0; k < NUM_CYLINDERS; ++k) {
        if (&s.cylinder[k] != self) reflectedCylinder(&s.cylinder[k], *o, *r, kc, &hit, &t);
    }
    return {hit, t};
}

Hit castPrimaryRay(const Vec3* u, float twoA) {
    return castPrimaryRayIn(sceneTables(), u, twoA);
}

Hit castReflectedRay(const Vec3* o, const Vec3* r, const Object* self) {
    return castReflectedRayIn(sceneTables(), o, r, self);
}

int32_t shadeSurface(const Object* object, const Vec3* point, const Vec3* incident, Vec3* normal,
                     Vec3* reflected) {
    const ShadeTables tables{&lightDir, ceilingTex, floorTex};
    return shadeSurfaceWith<ModuleVectorOps>(tables, object, point, incident, normal, reflected);
}

void setFrameLight() {
    lightDir = {-0.25f, -0.5f, 0.875f};
    Vnormalize(&lightDir);
    Vneg(&lightDir);
}

void sinCosDegrees(double degrees, double* s, double* c) {
    // Reduced exactly to [-45, 45] degrees and a quarter turn, so that a multiple of 90
    // gives 0 and 1 exactly.
    const double reduced = std::fmod(degrees, 360.0);
    const long quarter = std::lround(reduced / 90);
    const double rest = (reduced - 90.0 * double(quarter)) * (3.14159265358979323846 / 180);
    const double sr = std::sin(rest), cr = std::cos(rest);
    switch ((quarter % 4 + 4) % 4) {
        case 0:
            *s = sr, *c = cr;
            break;
        case 1:
            *s = cr, *c = -sr;
            break;
        case 2:
            *s = -sr, *c = -cr;
            break;
        default:
            *s = -cr, *c = sr;
            break;
    }
}

CameraView cameraView(const HallCamera& camera) {
    CameraView v;
    v.moved = camera.x != 0 || camera.y != 0 || camera.z != 0;
    v.rotated = camera.yaw != 0 || camera.pitch != 0;
    v.eye = {camera.x, camera.y, camera.z};
    if (!v.rotated) return v;
    // Yaw about +y (positive to the right), then pitch about the turned x axis (positive up):
    // m = yaw x pitch.
    double sy, cy, sp, cp;
    sinCosDegrees(camera.yaw, &sy, &cy);
    sinCosDegrees(camera.pitch, &sp, &cp);
    const double m[3][3] = {{cy, -sy * sp, sy * cp}, {0, cp, sp}, {-sy, -cy * sp, cy * cp}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) v.m[i][j] = m[i][j];
    }
    return v;
}

void moveScene(const SceneTables& hall, const Vec3& eye, Object* movedPlane, Object* movedSphere,
               Object* movedCylinder) {
    auto minusEye = [&](const Vec3& p) {
        return Vec3{static_cast<float>(Ext{p.x} - eye.x), static_cast<float>(Ext{p.y} - eye.y),
                    static_cast<float>(Ext{p.z} - eye.z)};
    };
    for (int k = 0; k < NUM_PLANES; ++k) {
        Object& o = movedPlane[k] = hall.plane[k];
        // position.y is minus the plane's height (calcABCD's D): the height minus eye.y.
        o.position.y = static_cast<float>(Ext{o.position.y} + eye.y);
        calcABCD(&o);
    }
    for (int k = 0; k < NUM_SPHERES; ++k) {
        Object& o = movedSphere[k] = hall.sphere[k];
        o.position = minusEye(o.position);
        calcABCD(&o);
    }
    for (int k = 0; k < NUM_CYLINDERS; ++k) {
        Object& o = movedCylinder[k] = hall.cylinder[k];
        o.position = minusEye(o.position);
        o.topY = static_cast<float>(Ext{o.topY} - eye.y);
        calcABCD(&o);
    }
}

// The scene a frame is drawn in: the module's own at an unmoved eye, else these copies.
static Object movedPlane[NUM_PLANES];
static Object movedSphere[NUM_SPHERES];
static Object movedCylinder[NUM_CYLINDERS];

void renderFaithful(Screen* screen, const PerPixelPrecs* tables, FrameStats* stats) {
    FrameStats counts;
    setFrameLight();
    const CameraView view = cameraView(camera);
    SceneTables scene = sceneTables();
    ShadeTables shade{&lightDir, ceilingTex, floorTex};
    if (view.moved) {
        moveScene(scene, view.eye, movedPlane, movedSphere, movedCylinder);
        scene.plane = movedPlane;
        scene.sphere = movedSphere;
        scene.cylinder = movedCylinder;
        shade.movedPlanes = movedPlane;
        shade.hallPlanes = plane;
        shade.eye = view.eye;
    }
    // Frame-local slots: they carry over from pixel to pixel.
    Vec3 hitPoint;
    Vec3 normal;
    Vec3 reflected;

    uint8_t* out = screen->pixels;
    size_t k = 0;
    for (int32_t r = 0; r < screen->height; ++r) {
        const uint8_t background = backgroundIndex(r);
        const uint8_t reflectedBackground = reflectedBackgroundIndex(r);
        for (int32_t c = 0; c < screen->width; ++c, ++k) {
            Vec3 u = tables->dirs[k];
            float twoA = tables->twoA[k];
            if (view.rotated) rotatedDirectionWith<ModuleVectorOps>(view, &u, &twoA);
            const Hit hit = castPrimaryRayIn(scene, &u, twoA);
            if (hit.t < NO_HIT_DIST) {
                hitPoint = {static_cast<float>(u.x * hit.t), static_cast<float>(u.y * hit.t),
                            static_cast<float>(u.z * hit.t)};
            }
            if (hit.object == nullptr) {
                ++counts.backgroundPixels;
                *out++ = background;
                continue;
            }
            const int32_t shade1 = shadeSurfaceWith<ModuleVectorOps>(shade, hit.object, &hitPoint,
                                                                     &u, &normal, &reflected);
            if (!(hit.object->reflectivity > 0)) {
                *out++ = paletteIndex(hit.object, shade1);
                continue;
            }
            // One reflected ray from the mirror; its surface is shaded with the mirror's
            // normal as the incident vector.
            ++counts.mirrorPixels;
            const Vec3 mirrorNormal = normal;
            const Vec3 o = hitPoint;
            const Hit hit2 = castReflectedRayIn(scene, &o, &reflected, hit.object);
            if (hit2.t < NO_HIT_DIST) {
                hitPoint = {static_cast<float>(o.x + hit2.t * reflected.x),
                            static_cast<float>(o.y + hit2.t * reflected.y),
                            static_cast<float>(o.z + hit2.t * reflected.z)};
            }
            if (hit2.object == nullptr) {
                ++counts.backgroundPixels;
                *out++ = reflectedBackground;
                continue;
            }
            const int32_t shade2 = shadeSurfaceWith<ModuleVectorOps>(
                shade, hit2.object, &hitPoint, &mirrorNormal, &normal, &reflected);
            *out++ = paletteIndex(hit2.object, mirrorShade(shade1, shade2));
        }
        signalSomething();
    }
    if (stats != nullptr) *stats = counts;
}

}  // namespace raytrac0

using namespace raytrac0;

void raytraceInit0(Screen* screen) {
    // The size is formed without wrapping (a 32-bit product would give tables smaller than
    // the screen). Tables that cannot be had end the program through the allocation's own
    // failure, std::bad_alloc, before the tables of an earlier set-up are let go.
    const size_t n = tablePixels(screen->width, screen->height);
    // A second set-up (a new screen) replaces the tables of the first.
    delete[] perPixelPrecs.dirs;
    delete[] perPixelPrecs.twoA;
    perPixelPrecs = {};
    perPixelPrecs.dirs = new Vec3[n];
    perPixelPrecs.twoA = new float[n];
    fillPerPixel(screen->width, screen->height, perPixelPrecs.dirs, perPixelPrecs.twoA);
    setupScene();
}

void raytraceSetCamera0(const HallCamera* camera) {
    // Pitch beyond the limit is the caller's error: held at the limit (NaN is kept, and
    // draws what the formulas give).
    HallCamera c = *camera;
    if (c.pitch > maxPitch) c.pitch = maxPitch;
    if (c.pitch < -maxPitch) c.pitch = -maxPitch;
    setCamera(c);
}

// The fast engine, on all cores; renderFaithful is its reference.
void raytraceRun0(Screen* screen, int32_t /*time*/) {
    renderFast(screen, &perPixelPrecs, 0, nullptr);
}
