// The fixed-point renderer: three moving spheres over a checkerboard.
#pragma once

#include <cstdint>

#include "display/screen.h"

void raytraceInit1();
void raytraceRun1(Screen* screen, int32_t time, int32_t subdiv);
