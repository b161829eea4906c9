// The fixed-point renderer's records, tables and steps, for its own sources, its tests and
// raytool. The program itself calls only raytrac1.h.
//
// Numbers are signed 32-bit fixed point with 12 fractional bits (FP_ONE = 1.0). Every sum,
// difference, negation, left shift and product wraps modulo 2^32, as the 32-bit machine
// did, through the helpers of numeric/wrap.h, so no signed overflow occurs.
// Right shifts of negative values are arithmetic (C++20), rounding toward minus infinity.
#pragma once

#include <cstdint>

#include "display/screen.h"
#include "numeric/wrap.h"

namespace raytrac1 {

constexpr int32_t FP_ONE = 4096;

// The fixed-point product: the low 32 bits of a x b shifted right by 12.
constexpr int32_t fpMul(int32_t a, int32_t b) {
    return wrapMul(a, b) >> 12;
}
// The fixed-point quotient a / m: a shifted left by 12 (in 32 bits), then truncated.
constexpr int32_t fpDiv(int32_t a, int32_t m) {
    return wrapDiv(wrapShl(a, 12), m);
}
// (a + b) / 2, the sum wrapping, rounded toward minus infinity.
constexpr int32_t avg(int32_t a, int32_t b) {
    return wrapAdd(a, b) >> 1;
}

struct Vec3fp {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    friend bool operator==(const Vec3fp&, const Vec3fp&) = default;
};

// Divides by the floored length, so the result can come out slightly longer than 1.0;
// a vector of length 0 is returned unchanged.
Vec3fp normalizeFp(int32_t x, int32_t y, int32_t z);

// A scene object of this renderer (the hall renderer has its own).
struct Object {
    int32_t kind = 0;         // 0 nothing, 1 plane, 2 sphere
    Vec3fp position;          // sphere: centre; plane: its length is the distance from the origin
    Vec3fp axisU;             // plane: first in-plane axis
    Vec3fp axisV;             // plane: second in-plane axis
    int32_t radius = 0;       // sphere
    int32_t invRadius = 0;    // sphere: 1 / radius, given with the scene
    Vec3fp abc;               // plane: unit normal; sphere: copy of the centre
    int32_t d = 0;            // plane: minus its distance; sphere: 2 (|centre|^2 - radius^2)
    int32_t colorFamily = 0;  // palette family 0..3
};

constexpr int32_t KIND_NOTHING = 0;
constexpr int32_t KIND_PLANE = 1;
constexpr int32_t KIND_SPHERE = 2;

struct PerPixelVars {
    int32_t twoA = 0;     // 2 |dir|^2
    int32_t invTwoA = 0;  // 16777216 / twoA
};

struct Hit {
    Object* object = nullptr;  // null: not traced or filled in this frame
    Vec3fp point;              // t x direction (the eye is at the origin)
    Vec3fp normal;             // spheres only: unit normal pointing into the sphere
};

// The ray parameter that stands for "no sphere hit".
constexpr int32_t NO_HIT = 1073741824;

// The ray grid: one entry per pixel plus a last row and column used only as block corners.
constexpr int GRID_COLUMNS = 321;
constexpr int GRID_ROWS = 201;
// The hit grid: one entry for every second grid point in both directions.
constexpr int HIT_COLUMNS = 161;
constexpr int HIT_ROWS = 101;
constexpr int PIXEL_COLUMNS = 320;
constexpr int PIXEL_ROWS = 200;

struct PerPixelPrecs {
    Vec3fp* dirs = nullptr;        // GRID_ROWS x GRID_COLUMNS ray directions, row-major
    PerPixelVars* vars = nullptr;  // same indexing
};

// The module's state, built by raytraceInit1 and kept for the program's life.
extern Object nothing;
extern Object plane;
extern Object sphere[3];
extern PerPixelPrecs perPixelPrecs;
extern Hit* hitBuffer;    // HIT_ROWS x HIT_COLUMNS, row-major
extern int32_t* planeYt;  // per grid row: t of the floor, or 0 or below when not met
extern Vec3fp lightDir0;
extern int32_t planeTicks;  // the checkerboard's phase along z, 4 x the frame's time

// Every traceRay call adds one (the fast engine adds the rays it stands in for).
extern uint64_t tracedRays;

void calcABCD(Object* object);
void traceRay(const Vec3fp* dir, const PerPixelVars* vars, Hit* hit, int32_t row);
uint8_t shadeHit(const Hit* hit, int32_t dirY);
uint8_t shadeNormal(const Vec3fp* n, int32_t family);
uint8_t shadeFloor(int32_t px, int32_t pz, int32_t dirY, int32_t B);
void handleRender2x2(Hit* hit, const Vec3fp* dir, const PerPixelVars* vars, int32_t row,
                     uint8_t* out);
void handleRender4x4(Hit* h, const Vec3fp* dir, const PerPixelVars* vars, int32_t r, uint8_t* out);

// The first steps of every frame, shared by both engines: the hit grid back to the state
// set-up left it in, the spheres moved to the time and the floor's phase set.
void beginFrame1(int32_t time);
// The spheres moved to the time and the floor's phase set, without touching the hit grid.
void moveSpheres1(int32_t time);

// The reference renderer, step by step as designed. raytraceRun1 uses the fast engine,
// which gives the same bytes and the same ray count.
void raytraceRun1Faithful(Screen* screen, int32_t time, int32_t subdiv);
void raytraceRun1Fast(Screen* screen, int32_t time, int32_t subdiv);
// The fast engine's thread count from the next frame on, the calling thread included; 0 or
// below: all cores. Starts at 1.
void setFastThreads1(int threads);

// For tests and benchmarks: on, the fast engine uses only its portable kernels from the next
// frame on; off (the default), its AVX2 ones where the processor has them.
void forcePortableKernels1(bool on);

// Pieces of the fast engine, for tests: its square root (equal to isqrt), and the columns of
// grid row r on which the last fast frame tested sphere k (first > last: none).
int32_t fastIsqrt(int32_t v);
// The square root of v[0..7] into out[0..7] as the AVX2 trace takes it, where the processor
// has AVX2 and the portable kernels are not forced; else fastIsqrt of each.
void fastIsqrt8(const int32_t* v, int32_t* out);
// 16777216 / twoA[i] (truncated) into out[0..7] for 0 < twoA[i] < 2^24, as the AVX2 trace
// takes it where it runs.
void fastInvTwoA8(const int32_t* twoA, int32_t* out);
void fastCandidateColumns(int k, int r, int* first, int* last);

}  // namespace raytrac1
