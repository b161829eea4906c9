#include "shell/walk_motion.h"

#include <algorithm>
#include <cmath>

namespace walk {
namespace {

constexpr double degree = 3.14159265358979323846 / 180;
constexpr int pushRounds = 4;

double length(double x, double y, double z) {
    return std::sqrt(x * x + y * y + z * z);
}

// Pushes p out of the ball of `radius` + margin around c; returns whether it moved it.
bool pushOut(Point* p, const Point& c, double radius) {
    const double dx = p->x - c.x, dy = p->y - c.y, dz = p->z - c.z;
    const double need = radius + margin;
    const double d = length(dx, dy, dz);
    if (d >= need) return false;
    if (d == 0) {
        p->x = c.x + need;  // on the centre itself: any way out will do
        return true;
    }
    const double k = need / d;
    *p = {c.x + dx * k, c.y + dy * k, c.z + dz * k};
    return true;
}

// The point of pillar `q`'s axis (its shaft below the top, the cap's centre at it) nearest p.
Point axisPoint(const raytrac0::HallPillar& q, const Point& p) {
    return {q.x, std::min<double>(p.y, q.topY), q.z};
}

}  // namespace

bool isClear(const Point& p, const raytrac0::HallShapes& hall, double slack) {
    const double m = margin - slack;
    if (p.y < hall.floorY + m || p.y > hall.ceilingY - m) return false;
    for (const raytrac0::HallPillar& q : hall.pillars) {
        const Point a = axisPoint(q, p);
        if (length(p.x - a.x, p.y - a.y, p.z - a.z) < q.radius + m) return false;
    }
    const raytrac0::HallBall& b = hall.mirror;
    return length(p.x - b.x, p.y - b.y, p.z - b.z) >= b.radius + m;
}

Point keepClear(const Point& from, const Point& to, const raytrac0::HallShapes& hall) {
    Point p = to;
    for (int round = 0; round < pushRounds; ++round) {
        p.y = std::clamp<double>(p.y, hall.floorY + margin, hall.ceilingY - margin);
        bool pushed = false;
        for (const raytrac0::HallPillar& q : hall.pillars)
            pushed |= pushOut(&p, axisPoint(q, p), q.radius);
        const raytrac0::HallBall& b = hall.mirror;
        pushed |= pushOut(&p, {b.x, b.y, b.z}, b.radius);
        if (!pushed) break;
    }
    return isClear(p, hall) ? p : from;
}

raytrac0::HallCamera move(const raytrac0::HallCamera& from, const Controls& c, double seconds,
                          int dragX, int dragY, const raytrac0::HallShapes& hall) {
    if (c.home) return {};
    auto axis = [&](bool plus, bool minus) { return (plus ? 1.0 : 0.0) - (minus ? 1.0 : 0.0); };
    double yaw = from.yaw + axis(c.turnRight, c.turnLeft) * turnSpeed * seconds;
    yaw += dragX * dragDegrees;
    double pitch = from.pitch + axis(c.lookUp, c.lookDown) * lookSpeed * seconds;
    pitch -= dragY * dragDegrees;
    yaw = std::remainder(yaw, 360.0);
    pitch = std::clamp(pitch, -raytrac0::maxPitch, raytrac0::maxPitch);

    // Forward and back along the direction looked at after the turn (up and down too, as
    // the eye looks); sideways level.
    const double ahead = axis(c.forward, c.back) * walkSpeed * seconds;
    const double aside = axis(c.stepRight, c.stepLeft) * walkSpeed * seconds;
    const double sy = std::sin(yaw * degree), cy = std::cos(yaw * degree);
    const double sp = std::sin(pitch * degree), cp = std::cos(pitch * degree);
    const Point start{from.x, from.y, from.z};
    Point to = start;
    if (ahead != 0 || aside != 0) {
        to.x += ahead * sy * cp + aside * cy;
        to.y += ahead * sp;
        to.z += ahead * cy * cp - aside * sy;
        to = keepClear(start, to, hall);
    }
    raytrac0::HallCamera next;
    next.x = static_cast<float>(to.x);
    next.y = static_cast<float>(to.y);
    next.z = static_cast<float>(to.z);
    next.yaw = yaw;
    next.pitch = pitch;
    return next;
}

}  // namespace walk
