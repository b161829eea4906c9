// Camera paths for raytool animate: key poses in time, and the pose of any moment between
// them. A path file holds one key pose a line, "TIME_MS X Y Z YAW PITCH", separated by
// spaces or tabs; blank lines and everything after a # are ignored; the times must rise
// strictly. The built-in tour is such a path.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "raytrace/hall_camera.h"

namespace raytool {

// The times animate takes, in a path and in --from and --to: from the timer's signed 32-bit
// start to twice its unsigned range, room to run across the wrap.
constexpr int64_t earliestMs = INT32_MIN;
constexpr int64_t latestMs = int64_t{UINT32_MAX} * 2;

struct KeyPose {
    int64_t ms = 0;
    raytrac0::HallCamera camera;
};

// The key poses of text read from a file called name; false with "NAME:LINE: reason" (or
// "NAME: reason" for a path without poses) in *error.
bool parseCameraPath(const std::string& text, const std::string& name, std::vector<KeyPose>* out,
                     std::string* error);
// The same from the file at path; false with a one-line reason.
bool readCameraPath(const std::string& path, std::vector<KeyPose>* out, std::string* error);

// About twenty seconds from the demo's own view in between the pillars, under the mirror
// looking up into it, and back to where it started.
std::span<const KeyPose> tourPath();

// The pose at ms: linear between the key poses around it, in double, each value kept
// between its two key poses' values; the first pose before the path, the last after it.
// Position rounded to float as HallCamera stores it, so that this record, written out by
// formatCamera, renders again as the same picture. path must not be empty.
raytrac0::HallCamera poseAt(std::span<const KeyPose> path, int64_t ms);

}  // namespace raytool
