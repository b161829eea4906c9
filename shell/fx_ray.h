// Front end of the ray-traced effect: palette, renderer set-up and run.
#pragma once

#include <cstdint>

#include "display/screen.h"

void fxRayInit(Screen* screen, bool useFloat);
void fxRayRun(Screen* screen, uint32_t time, bool useFloat, int32_t subdiv);
