#include "gfx/gfxtools.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "display/video.h"
#include "gfx/gfxtools_internal.h"
#include "gfx/mathutil.h"
#include "gfx/palramp.h"
#include "numeric/wrap.h"

// The textures are 32-bit two's-complement fixed point that wraps on overflow (numeric/wrap.h).

// ---- cloud texture ----

static int32_t randV[256];          // gradient table, each entry in -2048 .. 2047
static bool genRandValues = false;  // true once randV has been filled

ImggenParams generateImageParamsCloud(int32_t width, int32_t height, int32_t minValue,
                                      int32_t maxValue, int32_t hx, int32_t hy, int32_t hz,
                                      int32_t shift, int32_t iters) {
    return ImggenParams{width, height, minValue, maxValue, hx, hy, hz, shift, iters};
}

namespace {

// 256 gradients from the runtime's random numbers and a sine: a draw r in 0 .. 32766
// becomes sin(r / 32) in 16-bit fixed point, scaled to -2048 .. 2047.
void fillGradientTable() {
    for (int k = 0; k < 256; ++k) {
        const int32_t r = getRand(0, 32767);
        const auto t = static_cast<int32_t>(std::sin(r * 0.03125) * 32768.0);
        randV[k] = (t * 4095) >> 16;  // |t * 4095| < 2^27
    }
    genRandValues = true;
}

// 6t^5 - 15t^4 + 10t^3 in 12-bit fixed point, f in 0 .. 4095, in exactly this order of
// products and shifts.
int32_t fade(int32_t f) {
    return ((((6 * f - 61440) * f >> 12) + 40960) * (((f * f >> 12) * f) >> 12)) >> 12;
}

int32_t cornerHash(const ImggenParams& p, int32_t i, int32_t j) {
    const int32_t h =
        wrapMul(wrapMul(wrapAdd(p.hx, i), wrapAdd(p.hy, j)), wrapAdd(wrapMul(i, j), p.hz));
    return h & 255;  // the low 8 bits: the product's value mod 256
}

// Gradient of the corner with hash h dotted with the offset (ox, oy) from the corner.
int32_t cornerValue(int32_t h, int32_t ox, int32_t oy) {
    return (randV[h] * ox + randV[(h + 1) & 255] * oy) >> 12;
}

// One octave of gradient noise at lattice position (X, Y), 12 fraction bits each.
int32_t noise(const ImggenParams& p, int32_t X, int32_t Y) {
    const int32_t fx = X & 4095;
    const int32_t fy = Y & 4095;
    const int32_t ix0 = X >> 12;
    const int32_t iy0 = Y >> 12;
    // ix0 + 1 and iy0 + 1, except where that addition wraps.
    const int32_t ix1 = wrapAdd(X - fx, 4096) >> 12;
    const int32_t iy1 = wrapAdd(Y - fy, 4096) >> 12;

    const int32_t c00 = cornerValue(cornerHash(p, ix0, iy0), fx, fy);
    const int32_t c10 = cornerValue(cornerHash(p, ix1, iy0), fx - 4096, fy);
    const int32_t c01 = cornerValue(cornerHash(p, ix0, iy1), fx, fy - 4096);
    const int32_t c11 = cornerValue(cornerHash(p, ix1, iy1), fx - 4096, fy - 4096);

    // The weights (4095 - s) and s sum to 4095, not 4096.
    const int32_t sx = fade(fx);
    const int32_t sy = fade(fy);
    const int32_t nx0 = (c00 * (4095 - sx) + c10 * sx) >> 12;
    const int32_t nx1 = (c01 * (4095 - sx) + c11 * sx) >> 12;
    return (nx0 * (4095 - sy) + nx1 * sy) >> 12;
}

// Raw value of pixel (x, y), -8 .. 55: octaves summed with weights 2^-k, offset to the
// middle of 0 .. 4095, clamped and scaled down by 6 bits.
int32_t cloudValue(const ImggenParams& p, int32_t x, int32_t y) {
    if (p.iters <= 0) return 24;
    int32_t acc = 0;
    for (int32_t k = 0; k < p.iters; ++k) {
        // (shift + k) mod 32 as the non-negative remainder, so no shift reaches 32.
        const auto s = static_cast<int>(((int64_t{p.shift} + k) % 32 + 32) % 32);
        const int32_t n = noise(p, wrapShl(x, s), wrapShl(y, s));
        // n >> k rounds n / 2^k toward minus infinity; from k = 31 on that is the sign.
        acc = wrapAdd(acc, n >> (k < 31 ? k : 31));
    }
    int32_t v = wrapAdd(acc, 2048);
    if (v < 0) v = 0;
    if (v > 4095) v = 4095;
    return (v >> 6) - 8;
}

}  // namespace

int32_t cloudFade(int32_t f) {
    return fade(f);
}
const int32_t* cloudGradientTable() {
    return randV;
}
bool cloudGradientsReady() {
    return genRandValues;
}

void genCloudTexture(int32_t width, int32_t height, int32_t minValue, int32_t maxValue,
                     const ImggenParams* params, uint8_t* out) {
    if (!genRandValues) fillGradientTable();  // first call only, before anything else

    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int32_t x = 0; x < width; ++x) {
            int32_t v = cloudValue(*params, x, y);
            if (v < minValue) v = minValue;
            if (v > maxValue) v = maxValue;  // the upper bound wins
            row[x] = static_cast<uint8_t>(v);
        }
    }
}

// ---- grid texture ----

void genGridTexture(int32_t width, int32_t height, uint8_t* out) {
    for (int32_t j = 0; j < height; ++j) {
        const int32_t dy = j - (height >> 1);
        const int32_t dy2 = wrapMul(dy, dy);
        const int32_t dy4 = wrapMul(dy2, dy2);
        uint8_t* row = out + static_cast<std::size_t>(j) * static_cast<std::size_t>(width);
        for (int32_t i = 0; i < width; ++i) {
            const int32_t dx = i - (width >> 1);
            const int32_t dx2 = wrapMul(dx, dx);
            // Beyond 362 x 362 the sum wraps; a sum wrapped below 0 gives 0.
            const int32_t v = wrapAdd(wrapMul(dx2, dx2), dy4);
            int32_t value = v > 0x1FFFFF ? 63 : v >> 15;
            if (value < 0) value = 0;
            row[i] = static_cast<uint8_t>(value);
        }
    }
}

// ---- palette ramps ----

void makePalTab(int32_t count, int32_t r0, int32_t g0, int32_t b0, int32_t r1, int32_t g1,
                int32_t b1, uint8_t* table) {
    palramp::computeRamp<palramp::Real>(count, r0, g0, b0, r1, g1, b1, table);
}

void makeAndSetPal(int32_t first, int32_t last, int32_t r0, int32_t g0, int32_t b0, int32_t r1,
                   int32_t g1, int32_t b1) {
    // Entries last < first would make a count of 65,535 and read far past the table: such
    // a ramp loads nothing.
    if (last < first) return;
    const int64_t n = int64_t{last} - first + 1;
    std::vector<uint8_t> table(static_cast<std::size_t>(3 * n));
    palramp::computeRamp<palramp::Real>(static_cast<int32_t>(n), r0, g0, b0, r1, g1, b1,
                                        table.data());
    setPalFromTab(static_cast<uint8_t>(first), table.data(), static_cast<uint16_t>(n));
}
