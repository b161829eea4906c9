// The VGA DAC: port 0x3C8 selects an entry, each third write to 0x3C9 moves to the next.
#include <algorithm>

#include "display/video.h"
#include "numeric/extended.h"
#include "platform/pc.h"

namespace {
constexpr uint16_t dacWriteIndex = 0x3C8;
constexpr uint16_t dacData = 0x3C9;
}  // namespace

void setPalFromTab(uint8_t first, const uint8_t* table, uint16_t count) {
    pc::outportb(dacWriteIndex, first);
    for (int i = 0; i < 3 * count; ++i) pc::outportb(dacData, table[i]);
}

void setSingleColorPal(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    pc::outportb(dacWriteIndex, index);
    pc::outportb(dacData, r);
    pc::outportb(dacData, g);
    pc::outportb(dacData, b);
}

void setGradPal(int32_t first, int32_t last, int32_t r0, int32_t g0, int32_t b0, int32_t r1,
                int32_t g1, int32_t b1) {
    if (last < first) return;

    // With first == last only the start colour is written, so the step (1 / 0) is never
    // used; leave it 0 rather than carry an infinity. Differences are formed in the extended
    // format of the palette ramps (a header alone), where every 32-bit difference is exact.
    const Extended span = static_cast<Extended>(last) - first;
    const Extended step = last > first ? 1 / span : Extended{0};
    const Extended incR = step * (static_cast<Extended>(r1) - r0);
    const Extended incG = step * (static_cast<Extended>(g1) - g0);
    const Extended incB = step * (static_cast<Extended>(b1) - b0);

    Extended r = r0;
    Extended g = g0;
    Extended b = b0;
    const Extended lo = 0, hi = 63;
    for (int64_t index = first; index <= last; ++index) {
        // The clamped value is carried on: a start outside 0..63 begins at the limit.
        r = std::clamp(r, lo, hi);
        g = std::clamp(g, lo, hi);
        b = std::clamp(b, lo, hi);
        pc::outportb(dacWriteIndex, static_cast<uint8_t>(index & 0xFF));
        pc::outportb(dacData, static_cast<uint8_t>(truncToInt32(r)));
        pc::outportb(dacData, static_cast<uint8_t>(truncToInt32(g)));
        pc::outportb(dacData, static_cast<uint8_t>(truncToInt32(b)));
        r += incR;
        g += incG;
        b += incB;
    }
}
