// The hall's solid shapes as raytraceInit0 placed them, for code that keeps something out
// of them (the walk's eye): the floor and ceiling heights, each pillar as its shaft's axis,
// radius and top (the cap a sphere of the same radius centred there), and the mirror sphere.
#pragma once

namespace raytrac0 {

constexpr int hallPillars = 64;

struct HallPillar {
    float x, z;    // the shaft's axis
    float radius;  // of the shaft and of its cap
    float topY;    // the shaft ends here; the cap's centre
};

struct HallBall {
    float x, y, z;
    float radius;
};

struct HallShapes {
    float floorY, ceilingY;
    HallPillar pillars[hallPillars];
    HallBall mirror;
};

// Valid once raytraceInit0 has run.
HallShapes hallShapes();

}  // namespace raytrac0
