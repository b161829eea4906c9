// The VGA DAC: port 0x3C8 selects an entry, each third write to 0x3C9 moves to the next.
#include <algorithm>
#include <limits>

#include "display/video.h"
#include "platform/pc.h"

// The gradient's arithmetic is the 80-bit extended format of the palette ramps.
static_assert(std::numeric_limits<long double>::digits == 64);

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
    // used; leave it 0 rather than carry an infinity. Differences are formed in long double,
    // where every 32-bit difference is exact.
    const long double span = static_cast<long double>(last) - first;
    const long double step = last > first ? 1.0L / span : 0.0L;
    const long double incR = step * (static_cast<long double>(r1) - r0);
    const long double incG = step * (static_cast<long double>(g1) - g0);
    const long double incB = step * (static_cast<long double>(b1) - b0);

    long double r = r0;
    long double g = g0;
    long double b = b0;
    for (int64_t index = first; index <= last; ++index) {
        // The clamped value is carried on: a start outside 0..63 begins at the limit.
        r = std::clamp(r, 0.0L, 63.0L);
        g = std::clamp(g, 0.0L, 63.0L);
        b = std::clamp(b, 0.0L, 63.0L);
        pc::outportb(dacWriteIndex, static_cast<uint8_t>(index & 0xFF));
        pc::outportb(dacData, static_cast<uint8_t>(static_cast<int>(r)));
        pc::outportb(dacData, static_cast<uint8_t>(static_cast<int>(g)));
        pc::outportb(dacData, static_cast<uint8_t>(static_cast<int>(b)));
        r += incR;
        g += incG;
        b += incB;
    }
}
