// The walk through the hall (-w): the keys held down are read at the keyboard controller by
// a vector-9 handler of the walk's own (which keeps the walk's keys and passes every other
// on to the BIOS's handler, so the main loop's key reads still see Esc and v), and each
// frame moves the camera by them over the time since the last frame; in a window, a mouse
// drag looks around.
#pragma once

#include <cstdint>

#include "raytrace/hall_camera.h"

// Installs the key handler (once) and puts the camera at the demo's own view. The hall's
// renderer must have been set up (raytraceInit0).
void walkInit();
// Puts the previous vector-9 handler back.
void walkDeinit();
// Moves the camera by what was held since the last step, over the time from the last step
// to `time` (ms of getTime), and hands it to the renderer. The first step only starts the
// clock.
void walkStep(uint32_t time);
raytrac0::HallCamera walkCamera();
