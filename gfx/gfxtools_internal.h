// Inner parts of the cloud generator, visible to tests and tools.
#pragma once

#include <cstdint>

// The fade curve 6t^5 - 15t^4 + 10t^3 in 12-bit fixed point, f in 0 .. 4095.
int32_t cloudFade(int32_t f);
// The 256-entry gradient table; all zero until the first genCloudTexture call fills it.
const int32_t* cloudGradientTable();
bool cloudGradientsReady();
