// The one rule every recording follows (the GIF writer, --record, the page's Record
// button), so that a recording plays at the speed it was shown:
// - at most one picture per frameEveryMs of the recording's clock is kept (GIF viewers
//   slow delays under 2 hundredths of a second to about a tenth);
// - a kept picture identical to the one before it (indices and palette) lengthens it;
// - delays are hundredths of a second, each frame's start rounded to the nearest, so the
//   delays add up to the whole recording and none is under 2;
// - at the end, the last picture shown is kept in the next slot when the sampling left it
//   out, and the last frame is shown for at least one slot.
// No GIF library: the web host, which has none, follows it too.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace image {

inline constexpr uint64_t frameEveryMs = 20;

// ms rounded to the nearest hundredth of a second (halves up).
constexpr uint64_t centiseconds(uint64_t ms) {
    return (ms + 5) / 10;
}

using Palette8 = std::array<uint8_t, 768>;  // 8-bit red, green, blue of 256 entries

// The DAC's 6-bit values as a recording's palette: each expanded as (v << 2) | (v >> 4),
// as captures expand them.
Palette8 expandDacPalette(std::span<const uint8_t, 768> dac6);

// A picture a recording is offered: its indices and its 8-bit palette.
struct Picture {
    std::span<const uint8_t> indices;
    const Palette8& palette;
};

class FrameSequence {
  public:
    struct Frame {
        std::vector<uint8_t> indices;
        Palette8 palette{};
        uint64_t startMs = 0;
        uint64_t delayCs = 0;
    };

    // Whether a picture shown from ms on would be kept: the first, or one at least
    // frameEveryMs after the last kept.
    bool due(uint64_t ms) const { return !any_ || ms >= lastMs_ + frameEveryMs; }
    // Whether picture would lengthen the frame in waiting rather than start one.
    bool repeats(const Picture& picture) const;

    // A picture shown from ms on (not before the last one offered): false when it is not
    // due and left out. The frame before it is complete once a different one is kept.
    bool add(uint64_t ms, const Picture& picture);
    // The recording ends at endMs; last, when given, is the picture then on the screen.
    // Every frame is complete afterwards.
    void finish(uint64_t endMs, const Picture* last = nullptr);

    // The oldest complete frame, with its delay, moved to *out; false when none is.
    bool take(Frame* out);
    int frames() const { return frames_; }  // kept, identical ones merged

  private:
    void keep(uint64_t ms, const Picture& picture);
    void complete(uint64_t untilMs);

    bool any_ = false;     // a picture was kept
    uint64_t lastMs_ = 0;  // when the last one was kept
    bool hasPending_ = false;
    Frame pending_;  // its delay comes with the next different picture or the end
    std::deque<Frame> complete_;
    int frames_ = 0;
};

}  // namespace image
