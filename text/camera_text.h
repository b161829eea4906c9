// A hall camera as text, "X,Y,Z,YAW,PITCH": the form --camera takes, a PNG's tEXt chunk
// holds and --print-camera writes. Formatting keeps every bit (floats to 9 significant
// digits, doubles to 17), so parsing the text gives the same camera back.
#pragma once

#include <string>
#include <string_view>

#include "raytrace/hall_camera.h"

namespace text {

std::string formatCamera(const raytrac0::HallCamera& camera);

// Five finite decimal numbers separated by commas, nothing else (no spaces), pitch within
// -maxPitch..maxPitch. On failure returns false and sets *error to a short reason.
bool parseCamera(std::string_view value, raytrac0::HallCamera* camera, std::string* error);

}  // namespace text
