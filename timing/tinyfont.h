// A 3 x 5 font of the ten digits, drawn opaque into a Screen.
#pragma once

#include <cstdint>

#include "display/screen.h"

void initTinyFonts();
void drawNumber(int32_t x, int32_t y, int32_t value, Screen* screen);
