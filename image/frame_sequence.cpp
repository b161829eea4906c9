/*
 * Thins and merges timed pictures into frames. A kept picture waits in pending_ until a different
 * one or the end fixes its delay, then queues in complete_ for take.
 */
#include "image/frame_sequence.h"

#include <algorithm>

#include "image/png.h"

namespace image {

Palette8 expandDacPalette(std::span<const uint8_t, 768> dac6) {
    Palette8 palette;
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = expandDac(dac6[i]);
    return palette;
}

bool FrameSequence::repeats(const Picture& picture) const {
    return hasPending_ && picture.palette == pending_.palette &&
           std::equal(picture.indices.begin(), picture.indices.end(), pending_.indices.begin(),
                      pending_.indices.end());
}

void FrameSequence::complete(uint64_t untilMs) {
    // Subtracting rounded times keeps rounding errors from adding up: 0 to 25 to 50 ms gives 3 and
    // 2. The max stops the unsigned difference from wrapping.
    pending_.delayCs =
        centiseconds(std::max(untilMs, pending_.startMs)) - centiseconds(pending_.startMs);
    complete_.push_back(std::move(pending_));
    pending_ = Frame{};
    hasPending_ = false;
}

void FrameSequence::keep(uint64_t ms, const Picture& picture) {
    any_ = true;
    // Repeats also move this, so the next slot counts from them.
    lastMs_ = ms;
    if (repeats(picture)) return;
    if (hasPending_) complete(ms);
    pending_.indices.assign(picture.indices.begin(), picture.indices.end());
    pending_.palette = picture.palette;
    pending_.startMs = ms;
    hasPending_ = true;
    ++frames_;
}

bool FrameSequence::add(uint64_t ms, const Picture& picture) {
    if (!due(ms)) return false;
    keep(ms, picture);
    return true;
}

void FrameSequence::finish(uint64_t endMs, const Picture* last) {
    // With the last kept at 100 and the end at 105, a different picture starts at 120 and ends at
    // 140.
    if (last && !repeats(*last))
        keep(any_ ? std::max(endMs, lastMs_ + frameEveryMs) : endMs, *last);
    if (any_) endMs = std::max(endMs, lastMs_ + frameEveryMs);
    if (hasPending_) complete(endMs);
}

bool FrameSequence::take(Frame* out) {
    if (complete_.empty()) return false;
    *out = std::move(complete_.front());
    complete_.pop_front();
    return true;
}

}  // namespace image
