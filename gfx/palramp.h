// The palette ramp's arithmetic, written once for both forms of the extended type (the
// x87 long double and SoftExtended): gfxtools uses Extended; tests run both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "numeric/extended.h"

namespace palramp {

// The ramps' real: the program's extended type.
using Real = Extended;

// A running value as the ramp stores it: truncated toward zero to a signed 16-bit integer,
// whose low 8 bits make the byte. A value outside the 16-bit range (only end colours far
// outside 0 .. 63 reach one) converts as the floating-point unit does, to the "integer
// indefinite" 0x8000, whose low byte is 0.
template <typename R>
uint8_t toByte(const R& v) {
    const int32_t t = truncToInt32(v);
    if (t < -32768 || t > 32767) return 0;
    return static_cast<uint8_t>(t);
}

// Writes count entries of the ramp from (r0, g0, b0) towards (r1, g1, b1) into table:
// one reciprocal of the step count, each channel's step a product with it, and running
// values carried from entry to entry by repeated, rounded addition.
template <typename R>
void computeRamp(int32_t count, int32_t r0, int32_t g0, int32_t b0, int32_t r1, int32_t g1,
                 int32_t b1, uint8_t* table) {
    if (count <= 0) return;
    const int32_t start[3] = {r0, g0, b0};
    const int32_t end[3] = {r1, g1, b1};
    R value[3];
    R step[3];
    for (int c = 0; c < 3; ++c) value[c] = static_cast<R>(start[c]);
    // A one-entry ramp is its start colour; its reciprocal would divide by zero, and its
    // step would never be used, so neither is formed.
    const bool steps = count > 1;
    if (steps) {
        const R k = static_cast<R>(1) / static_cast<R>(int64_t{count} - 1);
        for (int c = 0; c < 3; ++c) {
            // The difference is taken at 64 bits, so it is exact for any two 32-bit ends.
            step[c] = k * static_cast<R>(int64_t{end[c]} - start[c]);
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* entry = table + 3 * static_cast<std::size_t>(i);
        for (int c = 0; c < 3; ++c) entry[c] = toByte(value[c]);
        if (steps) {
            for (int c = 0; c < 3; ++c) value[c] = value[c] + step[c];
        }
    }
}

}  // namespace palramp
