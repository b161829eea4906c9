// The 100 Hz millisecond timer and the frame-rate counter.
#pragma once

#include <cstdint>

#include "display/screen.h"

void initTimer();
void deinitTimer();
uint32_t getTime();
// Tests: sets the tick count the handler advances, e.g. to just before its wrap.
void setTimerTicks(uint32_t ticks);
void drawFps(Screen* screen);
