// The demo's entry and its progress hook.
#pragma once

#include "raytrace/progress.h"

// The program's main(argc, argv), run by the host on the CPU thread. Returns 0.
int demoMain(int argc, char** argv);
