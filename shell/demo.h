// The demo's entry and its progress hook.
#pragma once

#include "raytrace/hall_camera.h"
#include "raytrace/progress.h"

// The program's main(argc, argv), run by the host on the CPU thread. Returns 0.
int demoMain(int argc, char** argv);

// The walk's camera of the frame last presented (kept after the program has ended); false
// when no walk has presented a frame. Safe from any thread; a frame being presented at the
// moment of the call may already be on the screen with the camera before it.
bool demoShownCamera(raytrac0::HallCamera* camera);
