// Where the hall is seen from: the eye's position in the hall's own coordinates and the
// direction it looks, in degrees. Yaw turns about +y (positive to the right), then pitch
// about the camera's x axis (positive up). The default, all zero, is the demo's own view:
// the eye at the origin looking along +z.
#pragma once

namespace raytrac0 {

struct HallCamera {
    float x = 0, y = 0, z = 0;
    double yaw = 0, pitch = 0;
};

// Pitch is limited to this many degrees either way.
constexpr double maxPitch = 89;

inline bool isDefaultView(const HallCamera& c) {
    return c.x == 0 && c.y == 0 && c.z == 0 && c.yaw == 0 && c.pitch == 0;
}

}  // namespace raytrac0
