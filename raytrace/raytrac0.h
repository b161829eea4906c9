// The floating-point renderer: the hall.
#pragma once

#include <cstdint>

#include "display/screen.h"

void raytraceInit0(Screen* screen);
void raytraceRun0(Screen* screen, int32_t time);
