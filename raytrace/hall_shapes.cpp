#include "raytrace/hall_shapes.h"

#include "raytrace/raytrac0_internal.h"

namespace raytrac0 {

namespace {

// A plane with the normal (0, -1, 0) of both of the hall's is y = d.
float planeHeight(const Object& plane) {
    return plane.d / -plane.abc[1];
}

}  // namespace

HallShapes hallShapes() {
    const SceneTables tables = sceneTables();
    HallShapes shapes{};
    shapes.ceilingY = planeHeight(tables.plane[0]);
    shapes.floorY = planeHeight(tables.plane[1]);
    for (int i = 0; i < hallPillars; ++i) {
        const Object& shaft = tables.cylinder[i];
        shapes.pillars[i] = {shaft.position.x, shaft.position.z, shaft.radius, shaft.topY};
    }
    const Object& mirror = tables.sphere[MIRROR];
    shapes.mirror = {mirror.position.x, mirror.position.y, mirror.position.z, mirror.radius};
    return shapes;
}

}  // namespace raytrac0
