#include "host/frame_hooks.h"

#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "image/gif.h"

namespace host {
namespace {

constexpr uint8_t escCodeValue = 27;
constexpr auto keyCheck = std::chrono::milliseconds(5);

}  // namespace

uint64_t virtualMs(uint64_t timerClocks) {
    constexpr uint64_t hz = machine::timerClockHz;
    return timerClocks / hz * 1000 + (timerClocks % hz * 1000 + hz / 2) / hz;
}

std::chrono::nanoseconds paceOffset(int n, int rows, double seconds) {
    return std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9 * n / rows));
}

// The GIF being recorded, opened at the size of the first graphics frame; the GIF writer
// decides which frames it keeps (image/frame_sequence.h).
struct FrameHooks::Recording {
    std::string path;
    image::GifWriter gif;
    bool opened = false;
    bool failed = false;
    std::string error;
    int width = 0;
    int height = 0;

    // Whether frame is a picture of the recording: 8-bit indices at its size.
    bool fits(const machine::ScanOut& frame) {
        if (frame.kind != machine::ScanOut::Kind::indexed8) return false;
        if (!opened) {
            opened = true;
            width = frame.width;
            height = frame.height;
            if (!gif.open(path, width, height, &error)) failed = true;
        }
        return !failed && frame.width == width && frame.height == height;
    }

    void add(uint64_t ms, const machine::ScanOut& frame) {
        if (fits(frame) && !gif.add(ms, frame.indices, frame.dac, &error)) failed = true;
    }

    // The end at endMs, with the last picture shown.
    void finish(uint64_t endMs, const machine::ScanOut& last) {
        const bool lastFits = fits(last);
        if (!opened && !failed) {
            opened = true;  // nothing was shown in graphics: a GIF of no frames
            if (!gif.open(path, 320, 200, &error)) failed = true;
        }
        if (failed) return;
        const image::DacPicture picture{last.indices, last.dac};
        if (!gif.finish(endMs, &error, lastFits ? &picture : nullptr)) failed = true;
    }
};

FrameHooks::FrameHooks(const Options& options)
    : options_(options), keys_(options.keys.value_or(std::vector<ScriptedKey>{})) {
    if (!options.record.empty()) {
        recording_ = std::make_unique<Recording>();
        recording_->path = options.record;
    }
}

FrameHooks::~FrameHooks() = default;

void FrameHooks::startKeys() {
    keys_.playUntil(0);
}

std::function<void(uint64_t)> FrameHooks::callback() {
    if (!recording_ && options_.pace <= 0 && !options_.duration && !keys_.timed()) return nullptr;
    return [this](uint64_t presentedAt) { presented(presentedAt); };
}

void FrameHooks::presented(uint64_t presentedAt) {
    if (recording_) {
        const uint64_t ms = virtualMs(presentedAt);
        // The screen is read only for a frame the recording keeps.
        if (!recording_->failed && recording_->gif.due(ms)) recording_->add(ms, machine::scanOut());
    }
    if (keys_.timed()) keys_.playUntil(virtualMs(machine::timerClocks()));
    if (options_.pace > 0) pace();
    if (options_.duration && !escTyped_ &&
        virtualMs(machine::timerClocks()) >=
            static_cast<uint64_t>(std::llround(*options_.duration * 1000))) {
        machine::typeKey(escCodeValue);
        escTyped_ = true;
    }
}

void FrameHooks::pace() {
    using Clock = std::chrono::steady_clock;
    if (paced_ == 0) {
        const machine::ScanOut frame = machine::scanOut();
        if (frame.kind == machine::ScanOut::Kind::text) return;
        rows_ = frame.height;
        paceStart_ = Clock::now();
    } else if (paced_ < rows_) {
        const Clock::time_point due = paceStart_ + paceOffset(paced_, rows_, options_.pace);
        for (Clock::time_point now = Clock::now(); now < due; now = Clock::now()) {
            if (machine::keysPending() > 0) {
                paced_ = rows_;  // the rest comes as fast as it renders
                return;
            }
            std::this_thread::sleep_for(std::min<Clock::duration>(due - now, keyCheck));
        }
    } else {
        return;
    }
    ++paced_;
}

int FrameHooks::finish() {
    if (!recording_) return 0;
    Recording& r = *recording_;
    r.finish(virtualMs(machine::timerClocks()), machine::lastGraphicsFrame());
    if (!r.failed) return 0;
    std::fprintf(stderr, "%s: --record: %s\n", programName().c_str(), r.error.c_str());
    return 1;
}

}  // namespace host
