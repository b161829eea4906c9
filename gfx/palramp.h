// The palette ramp's arithmetic, written once for any real type with a 64-bit significand
// that rounds to nearest even: long double where it is the 80-bit extended format, the
// software SoftExt elsewhere. gfxtools picks one; tests run both.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "gfx/softext.h"

namespace palramp {

// Where long double is the extended format the ramps are specified in, the hardware does
// the work; anywhere else the software type does.
using Real = std::conditional_t<std::numeric_limits<long double>::digits == 64 &&
                                    std::numeric_limits<long double>::radix == 2,
                                long double, SoftExt>;

// An integer converted exactly (every 64-bit integer fits a 64-bit significand).
template <typename R>
R fromInt(int64_t v) {
    if constexpr (std::is_same_v<R, SoftExt>) {
        return SoftExt(v);
    } else {
        return static_cast<R>(v);
    }
}

// A running value as the ramp stores it: truncated toward zero to a signed 16-bit integer,
// whose low 8 bits make the byte. A value outside the 16-bit range (only end colours far
// outside 0 .. 63 reach one) converts as the floating-point unit does, to the "integer
// indefinite" 0x8000, whose low byte is 0.
inline uint8_t toByte(long double v) {
    if (!(std::fabs(v) < 32768.0L)) return 0;
    return static_cast<uint8_t>(static_cast<int16_t>(v));
}
inline uint8_t toByte(const SoftExt& v) {
    const auto t = truncToInt64(v);
    if (!t || *t < -32768 || *t > 32767) return 0;
    return static_cast<uint8_t>(static_cast<int16_t>(*t));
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
    for (int c = 0; c < 3; ++c) value[c] = fromInt<R>(start[c]);
    // A one-entry ramp is its start colour; its reciprocal would divide by zero, and its
    // step would never be used, so neither is formed.
    const bool steps = count > 1;
    if (steps) {
        const R k = fromInt<R>(1) / fromInt<R>(int64_t{count} - 1);
        for (int c = 0; c < 3; ++c) {
            // The difference is taken at 64 bits, so it is exact for any two 32-bit ends.
            step[c] = k * fromInt<R>(int64_t{end[c]} - start[c]);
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
