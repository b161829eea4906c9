// The fast engine's kernels for the reflected rays of mirror pixels: a chunk's rays a lane
// group at a time, in double with error bounds (bounded.h), each lane making the
// decisions of castReflectedRay. Built for SSE2 and, where the processor has it, AVX2,
// as the row kernels are. The engine owns the arrays (rows.cpp), fills the
// prefilter's tables (setup.cpp) and casts the rays in doubt alone.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "raytrace/raytrac0_fast/row_kernels.h"
#include "raytrace/raytrac0_internal.h"

namespace raytrac0 {

// Words of a set of curved objects: bit k is sphere k, bit NUM_SPHERES + k shaft k.
constexpr int curvedWords = (NUM_SPHERES + NUM_CYLINDERS + 63) / 64;

// Shaft slots, padded to whole lane groups with slots that no ray can reach.
constexpr int shaftSlots = (NUM_CYLINDERS + rowPad - 1) / rowPad * rowPad;

// The objects for the reflected-ray prefilter, radii inflated. A sphere that lies inside
// a shaft's infinite cylinder (a pillar's cap: same axis, no larger radius) is entered no
// earlier than that cylinder, so it shares the shaft's verdict (the lane kernel then gives
// the caps of the shafts kept a test of their own, which most rays that cross a shaft pass
// far above or below); other spheres get a test of their own.
//
// The shafts go in groups of groupSize (by their index as an 8 x 8 grid, quarters of it),
// each group in a disc holding its members' inflated discs with room to spare: a ray that
// surely misses the group's disc, or meets it only behind its start or beyond the limit,
// misses every member the same way, and the group's members need no test (a single ray's
// prefilter). A lane group of rays takes the groups whose members' boxes' box meets the box
// of the rays' segments, and within them only the shafts whose disc's bounding box does.
constexpr int groupSize = 16;
constexpr int groupCount = shaftSlots / groupSize;
static_assert(shaftSlots % groupSize == 0 && groupSize % rowPad == 0);

struct Lanes {
    double cx[shaftSlots], cz[shaftSlots], cr2[shaftSlots];  // in group order; padded
    int shaftOf[shaftSlots];  // the shaft in each slot, or -1 for padding
    // Each inflated disc's bounding box, x0 <= x <= x1 and z0 <= z <= z1.
    double x0[shaftSlots], x1[shaftSlots], z0[shaftSlots], z1[shaftSlots];
    double gx[groupCount], gz[groupCount], gr2[groupCount];  // the groups' discs
    double gx0[groupCount], gx1[groupCount], gz0[groupCount],
        gz1[groupCount];               // their slots' boxes' box
    uint64_t capOf[curvedWords] = {};  // bits of the spheres that share their shaft's verdict
    double capR2[NUM_CYLINDERS];       // their inflated squared radii (where capOf is set)
    std::vector<int> ownSpheres;       // the others
    std::vector<double> ownR2;         // and their inflated squared radii
};

// The shafts of group g's slot bits. The grid's quarters: slot row i holds four shafts
// that are consecutive in index.
inline uint64_t shaftsOfSlots(const Lanes& lanes, int g, uint64_t bits) {
    uint64_t shafts = 0;
    if (shaftSlots == 64 && groupSize == 16) {
        const int base = (g / 2) * 32 + (g % 2) * 4;  // shaft of the quarter's first slot
        for (int i = 0; i < 4; ++i) shafts |= ((bits >> (4 * i)) & 0xF) << (base + 8 * i);
        return shafts;
    }
    for (; bits != 0; bits &= bits - 1) {
        const int k = lanes.shaftOf[g * groupSize + std::countr_zero(bits)];
        if (k >= 0) shafts |= uint64_t{1} << k;
    }
    return shafts;
}

// The set of curved objects (curvedWords words) that a set of shafts stands for: shaft k
// is bit NUM_SPHERES + k, and a cap shares the verdict of the shaft of its index.
inline void curvedOfShafts(const Lanes& lanes, uint64_t shafts, uint64_t* set) {
    static_assert(NUM_CYLINDERS <= 64 && NUM_SPHERES >= NUM_CYLINDERS);
    for (int w = 0; w < curvedWords; ++w) set[w] = 0;
    set[0] = shafts & lanes.capOf[0];
    constexpr int word = NUM_SPHERES >> 6, shift = NUM_SPHERES & 63;
    static_assert(shift > 0 && word + 1 < curvedWords);
    set[word] |= shafts << shift;
    set[word + 1] |= shafts >> (64 - shift);
}

// n rays, one entry each, padded to whole groups of rowPad. In, read through column (entry
// j is the mirror pixel of column[j]; the padding repeats entry n - 1): the row's hit
// points hx, hy, hz, the start o of each ray, and its reflected direction and normal
// (single-precision values), and obj, the code (as RowArrays.obj) of the mirror they leave,
// which they never meet. Out: n, the normal in double (the incident vector of the surface
// met, for its shading); the distance t and its bound te, obj (0 for none), moved
// (t < NO_HIT_DIST: the hit point becomes p, o + t r rounded to single precision;
// elsewhere p is o), and flag, nonzero where an outcome is not certain.
struct ReflectArrays {
    const int32_t* column;
    const double *hx, *hy, *hz;
    const Vec3 *reflected, *normal;
    const int64_t* rowObj;
    double *nx, *ny, *nz;
    double *t, *te;
    int64_t *obj, *moved, *flag;
    double *px, *py, *pz;
};

// What the kernel reads of the scene.
struct ReflectScene {
    const Object *planes, *spheres, *cylinders;
    const Lanes* lanes;
};

struct ReflectKernels {
    int lanes;
    // A lane group at a time: the planes in test order; the prefilter of each ray (as
    // prefilterReflected in rows.cpp), the union of whose objects the group then
    // tests in test order; then the hit points.
    void (*cast)(const ReflectScene* scene, int32_t n, const ReflectArrays* a);
};

ReflectKernels reflectKernelsSse2();
// The AVX2 kernels where the processor and the build have them; otherwise the SSE2 ones.
ReflectKernels reflectKernelsBest();

}  // namespace raytrac0
