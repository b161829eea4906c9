// Front end of the ray-traced effect: palette, renderer set-up and run.
#pragma once

#include <cstdint>

#include "display/screen.h"

void fxRayInit(Screen* screen, bool useFloat);
// The first step of fxRayInit on its own: the eight ramps that load the palette.
void fxRayLoadPalette();
void fxRayRun(Screen* screen, uint32_t time, bool useFloat, int32_t subdiv);
