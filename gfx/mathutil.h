// Integer square root and the runtime's random numbers.
#pragma once

#include <cstdint>

int32_t isqrt(int32_t x);
int32_t getRand(int32_t low, int32_t high);

// The runtime library's rand(): never seeded, the same sequence in every run.
int32_t runtimeRand();
// Back to the runtime's initial state, as at program start (tests and tools only).
void resetRuntimeRand();
