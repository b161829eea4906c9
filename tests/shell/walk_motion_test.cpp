// The walk's motion: rates from the clock, the eye kept out of the hall's solids.
#include "shell/walk_motion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "raytrace/raytrac0_internal.h"

namespace {

using raytrac0::HallCamera;

// SetUp builds the scene before taking its shapes into hall, which the tests pass on as the solids
// to keep out of.
class WalkMotion : public ::testing::Test {
  protected:
    void SetUp() override {
        raytrac0::setupScene();
        hall = raytrac0::hallShapes();
    }
    // `seconds` of `controls` held, in steps of 10 ms as the walk takes them at 100 frames
    // a second; every step's eye must be clear of the solids.
    HallCamera walkFor(HallCamera camera, const walk::Controls& controls, double seconds) {
        // Rounded rather than truncated, so a product just under a whole number loses no step: 2
        // seconds give 200. Checking after each step catches a pass through a solid that the final
        // position would hide.
        for (int step = 0; step < std::lround(seconds * 100); ++step) {
            camera = walk::move(camera, controls, 0.01, 0, 0, hall);
            EXPECT_TRUE(walk::isClear({camera.x, camera.y, camera.z}, hall))
                << "step " << step << " at " << camera.x << "," << camera.y << "," << camera.z;
        }
        return camera;
    }
    raytrac0::HallShapes hall{};
};

walk::Controls forward() {
    walk::Controls c;
    c.forward = true;
    return c;
}

// Later tests pick their starting points to suit these numbers, such as the low first pillar and
// the mirror centred at ceiling height, so a changed scene shows here first.
TEST_F(WalkMotion, TheHallIsAsSetUp) {
    EXPECT_EQ(hall.floorY, -12.0f);
    EXPECT_EQ(hall.ceilingY, 16.0f);
    EXPECT_EQ(hall.pillars[0].x, -56.0f);
    EXPECT_EQ(hall.pillars[0].z, 40.0f);
    EXPECT_EQ(hall.pillars[0].topY, -4.0f);
    EXPECT_EQ(hall.pillars[0].radius, 4.0f);
    EXPECT_EQ(hall.mirror.y, 16.0f);
    EXPECT_EQ(hall.mirror.radius, 16.0f);
    EXPECT_TRUE(walk::isClear({0, 0, 0}, hall));  // the demo's own view
}

TEST_F(WalkMotion, RatesComeFromTheClockNotTheSteps) {
    walk::Controls c;
    c.forward = c.turnRight = c.lookUp = true;
    // One step of half a second must turn and look by half the per-second rates. The heading
    // changes within the same step, so the distance is measured with hypot, whatever its
    // direction.
    const HallCamera once = walk::move({}, c, 0.5, 0, 0, hall);
    EXPECT_DOUBLE_EQ(once.yaw, walk::turnSpeed * 0.5);
    EXPECT_DOUBLE_EQ(once.pitch, walk::lookSpeed * 0.5);
    const double travelled = std::hypot(once.x, once.y, once.z);
    EXPECT_NEAR(travelled, walk::walkSpeed * 0.5, 1e-5);
    walk::Controls turn;
    turn.turnLeft = true;
    // A hundred small additions gather rounding, hence the tolerance.
    EXPECT_NEAR(walkFor({}, turn, 1).yaw, -walk::turnSpeed, 1e-9);
    walk::Controls home;
    home.home = true;
    EXPECT_TRUE(raytrac0::isDefaultView(walk::move(once, home, 0.01, 0, 0, hall)));
}

TEST_F(WalkMotion, SidewaysIsLevelAndAtRightAngles) {
    walk::Controls right;
    right.stepRight = true;
    HallCamera c;
    c.yaw = 90;  // looking along +x: right is -z
    c.pitch = 45;
    // A tenth of a second moves the eye 2 units, which is 20 a second. The pitch of 45 must not
    // tilt the step, so y stays exactly 0.
    const HallCamera moved = walk::move(c, right, 0.1, 0, 0, hall);
    EXPECT_NEAR(moved.x, 0, 1e-6);
    EXPECT_EQ(moved.y, 0);
    EXPECT_NEAR(moved.z, -2, 1e-6);
}

TEST_F(WalkMotion, WalkingIntoAPillarStopsOutsideIt) {
    const raytrac0::HallPillar& p = hall.pillars[8 * 1 + 1];  // topY 4.41, above the eye
    HallCamera c;
    c.x = p.x;
    c.z = p.z - 20;
    // Eye and pillar share the same x, so the shaft may push back along z alone and x must not
    // change at all.
    const HallCamera end = walkFor(c, forward(), 2);
    EXPECT_EQ(end.x, p.x);
    EXPECT_NEAR(end.z, p.z - p.radius - walk::margin, 1e-4);
}

TEST_F(WalkMotion, AGlancingWalkSlidesAlongThePillar) {
    const raytrac0::HallPillar& p = hall.pillars[8 * 1 + 1];
    HallCamera c;
    c.x = p.x + 2;  // off the axis: the shaft turns the eye aside
    c.z = p.z - 20;
    const HallCamera end = walkFor(c, forward(), 2);
    EXPECT_GT(end.z, p.z + 10);  // got past it
    EXPECT_GT(end.x, p.x + p.radius);
}

TEST_F(WalkMotion, OverALowPillarTheEyeSlidesUpAndOverTheCap) {
    const raytrac0::HallPillar& p = hall.pillars[0];  // top -4: the cap's centre 4 below the eye
    // The dome's top is at -4 + 4 = 0, level with the eye's start, so it is the margin that forces
    // the climb.
    HallCamera c;
    c.x = p.x;
    c.z = p.z - 20;
    const HallCamera end = walkFor(c, forward(), 2);
    EXPECT_GT(end.z, p.z + 10);
    EXPECT_GT(end.y, p.topY + p.radius);  // lifted clear of the dome on the way
}

TEST_F(WalkMotion, WalkingUpStopsUnderTheCeilingAndDownAboveTheFloor) {
    HallCamera up;
    up.pitch = raytrac0::maxPitch;
    EXPECT_NEAR(walkFor(up, forward(), 2).y, hall.ceilingY - walk::margin, 1e-5);
    HallCamera down;
    down.pitch = -raytrac0::maxPitch;
    EXPECT_NEAR(walkFor(down, forward(), 2).y, hall.floorY + walk::margin, 1e-5);
}

TEST_F(WalkMotion, TheMirrorSphereKeepsTheEyeOut) {
    const raytrac0::HallBall& m = hall.mirror;
    HallCamera c;
    c.x = m.x;
    // At height 8 the path runs 8 below the mirror's centre, well within its radius of 16, so it
    // leads into the sphere.
    c.y = 8;
    c.z = m.z - 30;
    const HallCamera end = walkFor(c, forward(), 3);
    EXPECT_GE(std::hypot(end.x - m.x, end.y - m.y, end.z - m.z), m.radius + walk::margin - 1e-3);
}

TEST_F(WalkMotion, ADragLooksAroundAndPitchStopsAtItsLimit) {
    const HallCamera looked = walk::move({}, {}, 0.01, 40, -20, hall);
    EXPECT_DOUBLE_EQ(looked.yaw, 40 * walk::dragDegrees);
    EXPECT_DOUBLE_EQ(looked.pitch, 20 * walk::dragDegrees);
    EXPECT_EQ(walk::move({}, {}, 0, 0, -100000, hall).pitch, raytrac0::maxPitch);
    HallCamera turned;
    turned.yaw = 179;
    // The 8 units of drag come to 2 degrees, so 179 becomes 181 and wraps to -179.
    EXPECT_NEAR(walk::move(turned, {}, 0, 8, 0, hall).yaw, -179, 1e-9);  // kept in -180..180
}

}  // namespace
