// The fast engine of the floating-point renderer: the same bytes as renderFaithful, from
// double arithmetic that knows how far it may be from the exact one, and from the exact
// arithmetic itself wherever that distance leaves an outcome open.
//
// - Eye rays: each sphere and shaft gets a conservative box on the image plane z = 1
//   (inflated by far more than any rounding); a row keeps the objects whose box spans its
//   y, as column spans. An object outside its box has no root at all (or, for a shaft,
//   only roots above its top or under the floor, which the exact floor distance always
//   beats).
// - A row is computed 256 columns at a time, a lane group of columns at a time, in double
//   with error bounds (bounded.h) by the row kernels (row_kernels*.h, four
//   lanes with AVX2 where the processor has it, else two): directions, the planes, then
//   each span's object in test order, so that the first minimum and its tie rules stay;
//   then hit points and shading. A pixel with any outcome in doubt is flagged and redone
//   in the exact arithmetic, in column order, with the hit point the pixels before it left.
// - Reflected rays (mirror pixels): a chunk's rays go to the reflected-ray kernels
//   (reflect_*.h) a lane group at a time, in double with error bounds: the planes,
//   a prefilter with generous margins that drops the objects the rays miss, that lie
//   behind their start or that begin farther than the planes' hit, the survivors in test
//   order, then the hit point. A ray with an outcome in doubt is cast alone, in double
//   and, failing that, exactly. The surfaces met are shaded by the row kernels as a row
//   of hits (the mirror's normal as the incident vector), and the mirror pixels whose ray
//   and shade are both certain are written with the chunk's reflections.
// - Rows go to a few threads; the calling thread publishes them in row order into the
//   screen, one signalSomething() per row, later rows untouched until then. Rows are
//   claimed one at a time and handed over through per-row atomics, without a lock.
// - The frame's set-up (boxes, lanes, camera coordinates) is kept by the calling thread
//   from frame to frame while the size, the scene's objects and the camera stay the same.
// - A camera away from the default: the frame's scene is the hall moved by minus the eye,
//   the boxes are those of the objects in the camera's coordinates, and each row's
//   directions are turned by the row kernels in double where certain, exactly where not.
//
// Frame-local slots: the normal and the reflected direction are always written before
// they are read (the scene's only mirror is a sphere), so a row needs nothing from the row
// before it except the hit point, and that only when an eye ray hits at t >= NO_HIT_DIST.
// A row that needs it before setting it itself is redone, in order, once the row before
// it is known.
//
// The stages: setup.cpp forms a Frame from the scene and the size, rows.cpp renders one row
// of it, engine.cpp (renderFast) hands the rows to the threads and publishes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "raytrace/raytrac0_fast/reflect_kernels.h"
#include "raytrace/raytrac0_fast/row_kernels.h"
#include "raytrace/raytrac0_internal.h"

namespace raytrac0::fast {

constexpr int numCurved = NUM_SPHERES + NUM_CYLINDERS;  // bit k: sphere k, then shafts
constexpr int maskWords = (numCurved + 63) / 64;
constexpr double infinityD = std::numeric_limits<double>::infinity();

// Inflation of every radius and widening of every bound: orders of magnitude above the
// rounding of single-precision directions and of the exact tests.
constexpr double radiusGrow = 1e-3;
constexpr double boundGrow = 1e-5;

inline double grownRadius(const Object& o) {
    return o.radius * (1 + radiusGrow) + radiusGrow;
}

struct Range {
    double lo = -infinityD;
    double hi = infinityD;
};

struct Box {
    Range x, y;
};

// A shaft seen by a turned camera: the rays along (x, y, 1) (camera coordinates) that can
// meet it keep a[i] x + b[i] y + c[i] >= -slack for both i, the vertical planes from the
// eye that touch it (grown) with their normals turned toward it. Off: no such bound.
struct Wedge {
    bool on = false;
    double a[2] = {}, b[2] = {}, c[2] = {};
    double slack = 0;  // for |x| within the picture's columns and |y| <= 1; more beyond
};

struct Frame {
    SceneTables scene;  // moved by minus the eye where the camera is (see moveScene)
    CameraView view;
    int32_t width = 0, height = 0;
    const PerPixelPrecs* tables = nullptr;  // null: directions on the fly
    ShadeTables shade{};
    std::vector<float> xs, ys;
    // Every xs and ys value is 0 or of a magnitude in [2^-90, 2^30]: the direction kernel
    // then needs no range test (see RowKernels::directions).
    bool moderateCoordinates = false;
    Box box[numCurved];
    Wedge wedge[numCurved];  // the shafts' (at their box index) under a turned camera
    // The spheres and shafts (as box indices) nearest the eye first: a row tests its spans
    // in this order, so that a farther object finds most columns already surely nearer
    // (the outcome does not depend on the order: see rowEyeRays).
    int nearFirst[numCurved] = {};
    Lanes lanes;
    bool levelPlanes = false;  // every plane has A = C = 0
    // Per sphere and shaft (in code order), what its shading needs.
    CurvedObject curvedObjects[numCurved];
    RowCodes codes;  // per object code: mirror, palette entry
    RowKernels kernels{};
    ReflectKernels reflectKernels{};
    ReflectScene reflectScene{};
    PlaneShading planeShading[NUM_PLANES];
    // The test hooks as the frame found them (see raytrac0_internal.h): pixels with
    // (column + row) % exactEvery == 0 take the exact path; every reflected ray cast exactly.
    int exactEvery = 0;
    bool exactReflected = false;
};

inline const Object* curved(const Frame& f, int k) {
    return k < NUM_SPHERES ? &f.scene.sphere[k] : &f.scene.cylinder[k - NUM_SPHERES];
}

inline const Object* objectOfCode(const Frame& f, long long code) {
    return code < firstCurvedCode ? &f.scene.plane[code - 1]
                                  : curved(f, int(code - firstCurvedCode));
}

// The hit point carried between pixels; unknown at the start of a row rendered ahead.
struct Carry {
    Vec3 hitPoint;
    bool known = false;
};

// Per-thread scratch of a row (rows.cpp).
struct RowWork;

// ---- setup.cpp ----

// The engine relies on the normal and reflected slots being written before they are read;
// false for a scene where they are not (a mirror plane), which the faithful render takes.
bool sceneSuitsTheEngine(const SceneTables& s);
// The calling thread's frame for this scene, camera and size, set up again only when one
// of them has changed since its last frame. scene is the hall moved by minus the eye where
// view.moved, whose planes came from hallPlanes.
Frame& preparedFrame(const SceneTables& scene, const CameraView& view, const Object* hallPlanes,
                     int32_t width, int32_t height);

// ---- rows.cpp ----

// The calling thread's row scratch, for rows of `width` columns; kept between frames.
RowWork& threadWork(size_t width);
// Row scratch kept by its owner, for a thread that must not allocate nor keep a thread_local
// with a destructor (a helper thread); fitted to rows of `width` columns. A fit that runs
// out of memory throws std::bad_alloc and leaves the scratch fitted to no width.
struct RowWorkDeleter {
    void operator()(RowWork* w) const;
};
using OwnedRowWork = std::unique_ptr<RowWork, RowWorkDeleter>;
OwnedRowWork newRowWork();
void fitRowWork(RowWork* w, size_t width);
// One row into out. Returns false, leaving out partly written, when a pixel needs the
// hit point carried in and carry does not know it.
bool renderRow(const Frame& f, int32_t r, uint8_t* out, Carry* carry, FrameStats* stats,
               RowWork* w);

}  // namespace raytrac0::fast
