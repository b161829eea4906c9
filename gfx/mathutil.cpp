#include "gfx/mathutil.h"

namespace {

// The runtime library's generator: a 64-bit linear congruential generator that starts at 1
// and is never seeded. Each call advances the state, then hands out bits 32 to 62.
constexpr uint64_t randMultiplier = 6364136223846793005u;
constexpr uint64_t randInitialState = 1u;
uint64_t randState = randInitialState;

}  // namespace

int32_t runtimeRand() {
    randState = randState * randMultiplier + 1u;  // unsigned: wraps modulo 2^64
    return static_cast<int32_t>((randState >> 32) & 0x7FFFFFFFu);
}

void resetRuntimeRand() {
    randState = randInitialState;
}

int32_t isqrt(int32_t x) {
    if (x <= 0) return 0;

    // The smallest power of four above x; for x of 2^30 or more that is 2^32.
    int64_t bit = 1;
    while (bit <= x) bit *= 4;

    int32_t result = 0;
    do {
        bit /= 4;
        const auto b = static_cast<int32_t>(bit);
        // result + bit never exceeds 2 * 46340 + 2^30 and x - result - bit stays above
        // -2^31: no overflow for any positive x.
        const int32_t t = x - result - b;
        result >>= 1;
        if (t >= 0) {
            result += b;
            x = t;
        }
    } while (bit != 1);
    return result;
}

int32_t getRand(int32_t low, int32_t high) {
    if (low > high) return 0;
    if (low == high) return low;

    // The range is taken at 64 bits: a range wider than 2^31 - 1 values (high - low
    // overflowing 32 bits) still gives a value in low .. high - 1. For every range that
    // fits, this is the 32-bit remainder the program was written with.
    const int64_t range = static_cast<int64_t>(high) - low;
    const int64_t r = runtimeRand();
    return static_cast<int32_t>(low + r % range);
}
