// The floating-point renderer: the hall.
#pragma once

#include <cstdint>

#include "display/screen.h"
#include "raytrace/hall_camera.h"

void raytraceInit0(Screen* screen);
void raytraceRun0(Screen* screen, int32_t time);
// The camera of every later raytraceRun0, in both engines; the default until set. A pitch
// beyond maxPitch either way is held at it.
void raytraceSetCamera0(const raytrac0::HallCamera* camera);
