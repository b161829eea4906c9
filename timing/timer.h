// The 100 Hz millisecond timer and the frame-rate counter.
#pragma once

#include <cstdint>

#include "display/screen.h"

void initTimer();
void deinitTimer();
uint32_t getTime();
void drawFps(Screen* screen);
