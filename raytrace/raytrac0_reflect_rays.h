// The fast engine's kernels for the reflected rays of mirror pixels: a chunk's rays a lane
// group at a time, in double with error bounds (raytrac0_bounded.h), each lane making the
// decisions of castReflectedRay. Built for SSE2 and, where the processor has it, AVX2,
// as the row kernels are. The engine (raytrac0_fast.cpp) owns the arrays, the prefilter
// that picks each group's objects, and the exact fallback.
#pragma once

#include <cstdint>

#include "raytrace/raytrac0_internal.h"
#include "raytrace/raytrac0_rows.h"

namespace raytrac0 {

// Words of a set of curved objects: bit k is sphere k, bit NUM_SPHERES + k shaft k.
constexpr int kCurvedWords = (NUM_SPHERES + NUM_CYLINDERS + 63) / 64;

// n rays, one entry each, padded to whole groups of kRowPad. In: the start o and the
// direction r (single-precision values) and self, the code (as RowArrays.obj) of the
// mirror they leave, which they never meet. Out: the distance t and its bound te, obj (0
// for none), moved (t < NO_HIT_DIST: the hit point becomes p, rounded to single
// precision), and flag, nonzero where an outcome is not certain.
struct ReflectArrays {
    double *ox, *oy, *oz, *rx, *ry, *rz;
    int64_t* self;
    double *t, *te;
    int64_t *obj, *moved, *flag;
    double *px, *py, *pz;
};

struct ReflectKernels {
    int lanes;
    // The planes in test order: sets t, te, obj and flag.
    void (*planes)(const Object* planes, int32_t n, const ReflectArrays* a);
    // Then the curved objects of each lane group's set in test order (group g's set at
    // sets[g * kCurvedWords]; a group of `lanes` entries), then the hit points.
    void (*curved)(const Object* spheres, const Object* cylinders, int32_t n, const uint64_t* sets,
                   const ReflectArrays* a);
};

ReflectKernels reflectKernelsSse2();
// The AVX2 kernels where the processor and the build have them; otherwise the SSE2 ones.
ReflectKernels reflectKernelsBest();

}  // namespace raytrac0
