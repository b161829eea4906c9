// The fast engine's row kernels: the per-column double work of a row with error bounds
// (bounded.h), in one build for SSE2 and, on x86-64 processors that have it,
// one for AVX2. The engine (rows.cpp) owns the arrays and the exact fallback.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raytrace/raytrac0_internal.h"

namespace raytrac0 {

// Columns beyond the row's width that every array has, for the widest lane group.
constexpr int rowPad = 4;

// One row's columns. Directions and hit points hold single-precision values; t and te are
// the eye ray's distance and its bound; obj is 0 (none), 1 + plane or
// firstCurvedCode + curved index (spheres, then shafts); flag is nonzero where the pixel
// must be redone exactly.
struct RowArrays {
    double *ux, *uy, *uz, *ta;
    double *t, *te;
    double *hx, *hy, *hz;
    int64_t *obj, *flag;
};
constexpr int64_t firstCurvedCode = 1 + NUM_PLANES;

// Per object code (RowArrays.obj): 1 for a mirror's, 0 for every other (and none), and
// the object's first palette index (its family's) as paletteIndex forms it. The codes from
// mirrorLow on, mirrorCount of them, are the mirrors', if they are consecutive (the hall
// has one); mirrorCount is 0 if they are not (or there are none).
constexpr int objectCodes = int(firstCurvedCode) + NUM_SPHERES + NUM_CYLINDERS;
struct RowCodes {
    uint8_t mirrorOfCode[objectCodes] = {};
    uint32_t paletteOfCode[objectCodes] = {};
    int64_t mirrorLow = 0;
    uint64_t mirrorCount = 0;
};

// Curved hits gathered for shading, field by field: field f of entry j at
// soa[f * padded + j]; the fields are the hit point, the object's abc, the incident
// vector and 1 for a sphere (0 for a shaft).
constexpr int curvedFields = 10;

// What a sphere's or a shaft's shading needs, per object (by code - firstCurvedCode): its
// abc and its kind, a sum of the flags below, as a double.
struct CurvedObject {
    double ax, ay, az, kind;
};
constexpr double curvedSphere = 1;  // a sphere (else a shaft)
constexpr double curvedMirror = 2;  // reflectivity > 0: its normal and reflection are kept

// What a plane's shading needs, per plane (see shadePlane): the normal facing away from
// the eye, the texture mapping and the texture; for a scene moved by minus the eye, the
// eye's x and z, added to the hit point before the lookup (see hallPoint).
struct PlaneShading {
    double nx, ny, nz;
    double xScale, zScale, zOffset, size;
    int32_t mask;
    const uint8_t* texture;
    bool moved = false;
    double eyeX = 0, eyeZ = 0;
};

struct RowKernels {
    int lanes;
    // Directions of image-plane points (xs[c], y, 1); flag[c] set where not certain.
    // True when any flag is set. Moderate: every xs[c] and y is 0 or of a magnitude in
    // [2^-90, 2^30] (see moderateCoordinates).
    bool (*directions)(const float* xs, float y, int32_t width, bool moderate, const RowArrays* w);
    // The same from the per-pixel tables' entries of the row's columns.
    void (*tableDirections)(const Vec3* dirs, const float* twoA, int32_t width, const RowArrays* w);
    // The row's directions turned by m (row-major, see rotatedDirectionWith), normalised,
    // and their twoA; flag[c] set where not certain. True when any flag is set.
    bool (*rotate)(const double* m, int32_t width, const RowArrays* w);
    // The same from the tables' directions of the row's columns at dirs (read for columns
    // [0, width) only), in place of tableDirections.
    bool (*rotateTable)(const double* m, const Vec3* dirs, int32_t width, const RowArrays* w);
    // Eye rays against level planes (A = C = 0); sets t, te, obj and clears flag.
    void (*levelPlanes)(const Object* planes, int32_t width, const RowArrays* w);
    // Eye rays against any planes; sets t, te, obj and flag (where a plane's side is not
    // certain).
    void (*eyePlanes)(const Object* planes, int32_t width, const RowArrays* w);
    // Eye rays of columns [first, last] against one sphere or shaft, in test order.
    void (*sphere)(const Object* s, int64_t code, int first, int last, const RowArrays* w);
    void (*shaft)(const Object* c, int64_t code, int first, int last, const RowArrays* w);
    // Hit points u t, rounded to single precision; flags what is not certain.
    void (*hitPoints)(int32_t width, const RowArrays* w);
    // Shading of n curved hits: shade, normal and reflected direction (component k of
    // entry j at [k * padded + j]) of every certain entry; unsure[j] nonzero for the others.
    void (*curved)(const double* soa, size_t padded, size_t n, const Vec3* lightDir, int32_t* shade,
                   float* normal, float* reflected, int64_t* unsure);
    // Shading of the eye hits on spheres and shafts that are not flagged, read from the
    // row's arrays: shade[c] where certain, and for a mirror also normal[c] and
    // reflected[c]; flag set where not certain.
    void (*curvedRow)(const CurvedObject* objects, const Vec3* lightDir, int32_t width,
                      const RowArrays* w, int32_t* shade, Vec3* normal, Vec3* reflected);
    // Reflected-ray prefilter over `slots` (a multiple of 4, at most 64) shafts with
    // centres (cx, cz) and inflated squared radii cr2: bit k set where the ray from
    // (ox, oz) along (rx, rz) may meet shaft k before limit (see prefilterReflected).
    // Shading of the eye hits on planes that are not flagged: shade[c] where certain, flag
    // set where not.
    void (*planes)(const PlaneShading* planes, int32_t width, const RowArrays* w, int32_t* shade);
    // The bytes of columns [0, width) of a chunk at column base as plain pixels show them
    // (background, or the object's palette entry from shade), into out; the columns the
    // caller writes again, flagged or a mirror's, into events (base + column, in order,
    // at most width + laneCount entries written); returns their count. Adds the plain
    // background columns to *backgrounds.
    size_t (*rowBytes)(const RowCodes* codes, uint8_t background, int32_t width, int32_t base,
                       const RowArrays* w, const int32_t* shade, uint8_t* out, int32_t* events,
                       uint64_t* backgrounds);
    uint64_t (*shaftsKept)(const double* cx, const double* cz, const double* cr2, int slots,
                           double ox, double oz, double rx, double rz, double limit);
};

RowKernels rowKernelsSse2();
// The AVX2 kernels where the processor and the build have them; otherwise the SSE2 ones.
RowKernels rowKernelsBest();

}  // namespace raytrac0
