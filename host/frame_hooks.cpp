#include "host/frame_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "host/keys.h"
#include "host/scanout_png.h"
#include "image/gif.h"

namespace host {
namespace {

constexpr auto keyCheck = std::chrono::milliseconds(5);

}  // namespace

uint64_t virtualMs(uint64_t timerClocks) {
    constexpr uint64_t hz = machine::timerClockHz;
    // Whole seconds and the remainder are converted apart, so that a large clock count isn't
    // multiplied by 1000 and overflowed. Adding hz / 2 does the rounding.
    return timerClocks / hz * 1000 + (timerClocks % hz * 1000 + hz / 2) / hz;
}

std::chrono::nanoseconds paceOffset(int n, int rows, double seconds) {
    // Starting from the double keeps the product out of int arithmetic: row 50 of 200 at 2 seconds
    // gives 2e9 * 50 / 200, or 500,000,000 ns.
    return std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9 * n / rows));
}

// The GIF being recorded, opened at the size of the first graphics frame; the GIF writer
// decides which frames it keeps (image/frame_sequence.h).
struct FrameHooks::Recording {
    std::string path;
    image::Existing existing = image::Existing::replace;
    image::GifWriter gif;
    bool opened = false;
    bool failed = false;
    std::string error;
    int width = 0;
    int height = 0;

    // Whether frame is a picture of the recording: 8-bit indices at its size.
    bool fits(const machine::ScanOut& frame) {
        if (failed || frame.kind != machine::ScanOut::Kind::indexed8) return false;
        if (!opened) {
            opened = true;
            width = frame.width;
            height = frame.height;
            if (!gif.open(path, width, height, &error, existing)) failed = true;
        }
        return !failed && frame.width == width && frame.height == height;
    }

    // Adds a graphics frame of 8-bit indices; other frames and sizes are left out.
    void add(uint64_t ms, const machine::ScanOut& frame) {
        if (fits(frame) && !gif.add(ms, frame.indices, frame.dac, &error)) failed = true;
    }

    // A present at `ms`: the screen is read only for a frame the recording keeps.
    void sample(uint64_t ms) {
        if (!failed && gif.due(ms)) add(ms, machine::scanOut());
    }

    // Ends the GIF now, with the last picture shown, and puts it in place; false with
    // `error` (out of memory: the copy of the last frame or the GIF's last frames; the GIF
    // is then left out, as after any other failure).
    bool complete() {
        try {
            return completeWith(machine::lastGraphicsFrame());
        } catch (const std::bad_alloc&) {
            error = "out of memory";
            failed = true;
            return false;
        }
    }

    bool completeWith(const machine::ScanOut& last) {
        const bool lastFits = fits(last);
        if (!opened && !failed) {
            opened = true;  // nothing was shown in graphics: a GIF of no frames
            if (!gif.open(path, 320, 200, &error, existing)) failed = true;
        }
        if (failed) return false;
        const image::DacPicture picture{last.indices, last.dac};
        if (!gif.finish(virtualMs(machine::timerClocks()), &error, lastFits ? &picture : nullptr))
            failed = true;
        return !failed;
    }
};

FrameHooks::FrameHooks(const Options& options, const std::vector<std::string>& programArgs)
    : options_(options), keys_(options.keys.value_or(std::vector<ScriptedKey>{})) {
    const bool animates =
        std::find(programArgs.begin(), programArgs.end(), "-a") != programArgs.end();
    if (!animates) pace_ = options.pace;
    if (!options.record.empty()) {
        recording_ = std::make_unique<Recording>();
        recording_->path = options.record;
    }
}

// Defined here, where Recording is complete, as unique_ptr needs in order to delete it.
FrameHooks::~FrameHooks() = default;

void FrameHooks::startKeys() {
    keys_.powerOn();
}

std::function<void(uint64_t)> FrameHooks::callback() {
    if (!recording_ && options_.display != DisplayKind::window && pace_ <= 0 &&
        !options_.duration && !keys_.timed())
        return nullptr;
    return [this](uint64_t presentedAt) { presented(presentedAt); };
}

void FrameHooks::presented(uint64_t presentedAt) {
    if (recording_) recording_->sample(virtualMs(presentedAt));
    {
        const std::lock_guard<std::mutex> lock(keyRecordingMutex_);
        if (keyRecording_) keyRecording_->sample(virtualMs(presentedAt));
    }
    if (keys_.timed()) keys_.presented(virtualMs(machine::timerClocks()));
    if (pace_ > 0) pace();
    if (options_.duration && !escTyped_ &&
        virtualMs(machine::timerClocks()) >=
            static_cast<uint64_t>(std::llround(*options_.duration * 1000))) {
        machine::typeKey(escCode);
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
        const Clock::time_point due = paceStart_ + paceOffset(paced_, rows_, pace_);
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

bool FrameHooks::toggleRecording() {
    const char* name = programName().c_str();
    std::unique_ptr<Recording> done;
    {
        const std::lock_guard<std::mutex> lock(keyRecordingMutex_);
        done = std::move(keyRecording_);
    }
    if (done) {
        // Written outside the lock: the program's presents need not wait for the file.
        if (done->complete())
            std::fprintf(stderr, "%s: recorded %s\n", name, done->path.c_str());
        else
            std::fprintf(stderr, "%s: recording failed: %s\n", name, done->error.c_str());
        return false;
    }
    const std::string folder = options_.captureDir.empty() ? "." : options_.captureDir;
    const std::string file = nextScreenshotName(folder, ".gif");
    if (file.empty()) {
        std::fprintf(stderr, "%s: recording failed: no free name (%s0000.gif .. %s9999.gif)\n",
                     name, name, name);
        return false;
    }
    auto recording = std::make_unique<Recording>();
    recording->path = options_.captureDir.empty() ? file : options_.captureDir + "/" + file;
    recording->existing = image::Existing::keep;  // never replaces a file
    // What the screen shows now is the first frame, whether or not the program presents
    // again (the finished hall waits for a key).
    recording->add(virtualMs(machine::timerClocks()), machine::scanOut());
    if (recording->failed) {
        std::fprintf(stderr, "%s: recording failed: %s\n", name, recording->error.c_str());
        return false;
    }
    std::fprintf(stderr, "%s: recording %s (the same key stops it)\n", name,
                 recording->path.c_str());
    const std::lock_guard<std::mutex> lock(keyRecordingMutex_);
    keyRecording_ = std::move(recording);
    return true;
}

int FrameHooks::finish() {
    bool keyRecording;
    {
        const std::lock_guard<std::mutex> lock(keyRecordingMutex_);
        keyRecording = keyRecording_ != nullptr;
    }
    if (keyRecording) toggleRecording();  // the demo ended first: what was recorded is kept
    if (!recording_) return 0;
    Recording& r = *recording_;
    if (r.complete()) return 0;
    std::fprintf(stderr, "%s: --record: %s\n", programName().c_str(), r.error.c_str());
    return 1;
}

}  // namespace host
