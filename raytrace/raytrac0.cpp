// The floating-point renderer: the hall of pillars under a cloud ceiling, with a mirror
// sphere. This file holds the scene, its set-up, the two ray casts, the shading and the
// reference frame render; raytrac0_fast/ holds the engine that raytraceRun0 uses.
#include "raytrace/raytrac0.h"

#include <cmath>

#include "gfx/gfxtools.h"
#include "raytrace/raytrac0_internal.h"
#include "raytrace/progress.h"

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

Hit castPrimaryRay(const Vec3* u, float twoA) {
    const Object* hit = nullptr;
    Ext t = NO_HIT_DIST;
    for (const Object& pl : plane) primaryPlane(&pl, *u, &hit, &t);
    if (twoA != 0) {
        const Ext inv = 1 / Ext{twoA};
        for (const Object& s : sphere) primarySphere(&s, *u, twoA, inv, &hit, &t);
    }
    const Ext a = Ext{u->x} * u->x + Ext{u->z} * u->z;
    for (const Object& c : cylinder) primaryCylinder(&c, *u, a, &hit, &t);
    return {hit, t};
}

Hit castReflectedRay(const Vec3* o, const Vec3* r, const Object* self) {
    const Object* hit = nullptr;
    Ext t = NO_HIT_DIST;
    for (const Object& pl : plane) {
        if (&pl != self) reflectedPlane(&pl, *o, *r, &hit, &t);
    }
    const ReflectedConsts k = reflectedConsts(*r);
    for (const Object& s : sphere) {
        if (&s != self) reflectedSphere(&s, *o, *r, k, &hit, &t);
    }
    for (const Object& c : cylinder) {
        if (&c != self) reflectedCylinder(&c, *o, *r, k, &hit, &t);
    }
    return {hit, t};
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

void renderFaithful(Screen* screen, const PerPixelPrecs* tables, FrameStats* stats) {
    FrameStats counts;
    setFrameLight();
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
            const Vec3 u = tables->dirs[k];
            const Hit hit = castPrimaryRay(&u, tables->twoA[k]);
            if (hit.t < NO_HIT_DIST) {
                hitPoint = {static_cast<float>(u.x * hit.t), static_cast<float>(u.y * hit.t),
                            static_cast<float>(u.z * hit.t)};
            }
            if (hit.object == nullptr) {
                ++counts.backgroundPixels;
                *out++ = background;
                continue;
            }
            const int32_t shade1 = shadeSurface(hit.object, &hitPoint, &u, &normal, &reflected);
            if (!(hit.object->reflectivity > 0)) {
                *out++ = paletteIndex(hit.object, shade1);
                continue;
            }
            // One reflected ray from the mirror; its surface is shaded with the mirror's
            // normal as the incident vector.
            ++counts.mirrorPixels;
            const Vec3 mirrorNormal = normal;
            const Vec3 o = hitPoint;
            const Hit hit2 = castReflectedRay(&o, &reflected, hit.object);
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
            const int32_t shade2 =
                shadeSurface(hit2.object, &hitPoint, &mirrorNormal, &normal, &reflected);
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
    setCamera(*camera);
}

// The fast engine, on all cores; renderFaithful is its reference.
void raytraceRun0(Screen* screen, int32_t /*time*/) {
    renderFast(screen, &perPixelPrecs, 0, nullptr);
}
