// How the walk moves the eye: the controls held over a stretch of time turn and move the
// camera at fixed rates (units and degrees per second of the timer's clock, not per frame),
// and the eye is kept out of the hall's solids.
#pragma once

#include "raytrace/hall_camera.h"
#include "raytrace/hall_shapes.h"

namespace walk {

constexpr double walkSpeed = 20;      // hall units a second, forward, back and sideways
constexpr double turnSpeed = 90;      // degrees a second
constexpr double lookSpeed = 60;      // degrees a second
constexpr double dragDegrees = 0.25;  // look per mouse step (mickey) while dragging
// How close the eye comes to the floor, the ceiling, a pillar or the mirror.
constexpr double margin = 1.5;

struct Controls {
    bool forward = false, back = false;
    bool turnLeft = false, turnRight = false;
    bool stepLeft = false, stepRight = false;
    bool lookUp = false, lookDown = false;
    bool home = false;  // back to the demo's own view
};

// The camera after `seconds` with `controls` held and a drag of (dragX, dragY) mouse steps
// (right and down positive): turned, then moved (forward and back along the line of sight,
// sideways level), the eye kept clear of the solids.
raytrac0::HallCamera move(const raytrac0::HallCamera& from, const Controls& controls,
                          double seconds, int dragX, int dragY, const raytrac0::HallShapes& hall);

// Where an eye moving from `from` (clear of the solids) towards `to` ends: pushed out of
// every solid it would enter, so that it slides along a pillar rather than stopping; `from`
// itself when no such place is found.
struct Point {
    double x, y, z;
};
Point keepClear(const Point& from, const Point& to, const raytrac0::HallShapes& hall);
// Whether `p` is at least the margin (less `slack`) away from every solid.
bool isClear(const Point& p, const raytrac0::HallShapes& hall, double slack = 1e-3);

}  // namespace walk
