// Web host (emscripten): the page's entry and the functions the page calls.
//
// With threads (the page served cross-origin isolated), main() powers the virtual PC on,
// starts the program on a thread of its own (its main loop never yields, so it cannot run
// on the page's thread) and returns; the page then scans out at each animation frame. The
// page's thread never waits on the program's: it reads the virtual PC's state under its
// short locks and polls whether the program has ended.
//
// Without threads (no SharedArrayBuffer), the same entry makes one still: the timer
// frozen and Esc typed at power-on, the program renders, presents and ends within main(),
// and the page shows the last graphics frame.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/frame_hooks.h"
#include "host/keys.h"
#include "host/options.h"
#include "host/present.h"
#include "host/scaling.h"
#include "image/frame_sequence.h"
#include "platform/machine.h"
#include "raydemo/version.h"
#include "shell/demo.h"
#include "text/camera_text.h"
#include "text/printable.h"

#ifdef __EMSCRIPTEN_PTHREADS__
#include <thread>
#endif

namespace {

constexpr int running = -1;

host::CommandLine commandLine;
std::string message;  // an option error, the usage or the version, for the page to show
std::vector<std::string> programArgs;
std::vector<char*> programArgv;
std::atomic<int> exitStatus{running};
std::unique_ptr<host::FrameHooks> frameHooks;  // --pace and --duration, as natively

// What the page last asked for: a scan-out and the same picture as RGBA bytes.
machine::ScanOut frame;
std::vector<uint8_t> rgba;
std::vector<uint8_t> keysRead;
host::Rect layout;
host::Size factors;

// The program's argv: its name, then what the host options left.
void prepareProgramArgv(const char* name) {
    programArgs.assign(1, name);
    for (const std::string& arg : commandLine.programArgs) programArgs.push_back(arg);
    for (std::string& arg : programArgs) programArgv.push_back(arg.data());
    programArgv.push_back(nullptr);
}

// The host options the page cannot honour, as a one-line reason.
bool checkPageOptions(std::string* error) {
    const host::Options& o = commandLine.options;
    if (o.display != host::DisplayKind::automatic) {
        *error = "--display: the page is the display";
        return false;
    }
    if (!o.capture.empty()) {
        *error = "--capture: the page saves screenshots with its Screenshot button";
        return false;
    }
    if (!o.record.empty()) {
        *error = "--record: the page records with its Record button";
        return false;
    }
    if (!o.captureDir.empty()) {
        *error = "--capture-dir: the page's screenshots and recordings go where the browser saves";
        return false;
    }
    return true;
}

// The recording the page's Record button asks for, sampled on the program's presents by
// the recordings' one rule (image/frame_sequence.h), as --record samples them: the page
// takes each complete frame, with its delay, and encodes it. Recording stops by itself once
// maxRecordedBytes of frames have been kept.
constexpr size_t maxRecordedBytes = size_t(64) << 20;

struct Recorder {
    std::mutex lock;
    std::atomic<bool> on{false};
    bool full = false;  // stopped at maxRecordedBytes
    int width = 0;
    int height = 0;
    size_t bytes = 0;
    image::FrameSequence sequence;

    // Under the lock: a graphics frame of the recording's size from ms on.
    void add(uint64_t ms, const machine::ScanOut& frame) {
        if (frame.kind != machine::ScanOut::Kind::indexed8) return;
        if (sequence.frames() == 0) {
            width = frame.width;
            height = frame.height;
        }
        if (frame.width != width || frame.height != height) return;
        const image::Palette8 palette = image::expandDacPalette(frame.dac);
        const image::Picture picture{frame.indices, palette};
        if (!sequence.repeats(picture) && bytes + frame.indices.size() > maxRecordedBytes) {
            full = true;
            on = false;
            return;
        }
        const int before = sequence.frames();
        sequence.add(ms, picture);
        if (sequence.frames() != before) bytes += frame.indices.size();
    }

    // On the program's thread, at each present.
    void presented(uint64_t presentedAt) {
        if (!on) return;
        const uint64_t ms = host::virtualMs(presentedAt);
        {
            std::lock_guard guard(lock);
            if (!on || !sequence.due(ms)) return;
        }
        const machine::ScanOut frame =
            machine::scanOut();  // outside the lock: the page may wait on it
        std::lock_guard guard(lock);
        if (on) add(ms, frame);
    }

    void start() {
        std::lock_guard guard(lock);
        full = false;
        bytes = 0;
        sequence = image::FrameSequence{};
        on = true;
    }

    // The last picture shown, if the sampling left it out, in the next slot; the last frame
    // shown until now.
    void stop() {
        const machine::ScanOut last = machine::lastGraphicsFrame();
        const uint64_t now = host::virtualMs(machine::timerClocks());
        std::lock_guard guard(lock);
        const image::Palette8 palette = image::expandDacPalette(last.dac);
        const image::Picture picture{last.indices, palette};
        const bool lastFits =
            on && last.kind == machine::ScanOut::Kind::indexed8 &&
            (sequence.frames() == 0 || (last.width == width && last.height == height)) &&
            (sequence.repeats(picture) || bytes + last.indices.size() <= maxRecordedBytes);
        if (lastFits && sequence.frames() == 0) {
            width = last.width;
            height = last.height;
        }
        on = false;
        sequence.finish(now, lastFits ? &picture : nullptr);
    }
};

Recorder recorder;
image::FrameSequence::Frame taken;  // the frame the page last took

void typeKeys(const std::vector<host::PcKey>& keys) {
    for (const host::PcKey key : keys) host::typePcKey(key);
}

int runProgram() {
    const int status = demoMain(static_cast<int>(programArgv.size()) - 1, programArgv.data());
    machine::powerOff();  // on the program's thread: it joins the timer thread
    return status;
}

}  // namespace

// argv[0] is the program the page runs: raydemo or raydemo-fixed.
int main(int argc, char** argv) {
    const std::string name = argc > 0 ? argv[0] : "raydemo";
    host::setProgramName(name);
    std::string error;
    if (!host::parseCommandLine(argc, argv, &commandLine, &error) || !checkPageOptions(&error)) {
        message = name + ": " + text::printable(error);
        exitStatus = 2;
        return 0;
    }
    if (commandLine.help || commandLine.version) {
        message = commandLine.help ? host::usage(name) : name + " " + raydemo::version;
        exitStatus = 0;
        return 0;
    }
    prepareProgramArgv(name.c_str());

    machine::Config config;
    config.timer = commandLine.options.timer;
#ifdef __EMSCRIPTEN_PTHREADS__
    frameHooks = std::make_unique<host::FrameHooks>(commandLine.options, commandLine.programArgs);
    config.onPresent = [hooks = frameHooks->callback()](uint64_t presentedAt) {
        recorder.presented(presentedAt);
        if (hooks) hooks(presentedAt);
    };
    machine::powerOn(config);
    frameHooks->startKeys();
    std::thread([] { exitStatus = runProgram(); }).detach();
#else
    config.timer = machine::TimerMode::frozen;
    machine::powerOn(config);
    // The still's clock stands still: every key is typed at once, holds or not.
    for (const host::ScriptedKey& entry :
         commandLine.options.keys.value_or(std::vector<host::ScriptedKey>{}))
        host::typePcKey(entry.key);
    host::typePcKey(host::character(host::escCode));
    exitStatus = runProgram();
#endif
    return 0;
}

// ---- what the page calls ----

extern "C" {

// -1 while the program runs, then its exit status (2 for a bad option).
EMSCRIPTEN_KEEPALIVE int raydemo_status() {
    return exitStatus.load();
}

EMSCRIPTEN_KEEPALIVE const char* raydemo_message() {
    return message.c_str();
}

EMSCRIPTEN_KEEPALIVE int raydemo_threaded() {
#ifdef __EMSCRIPTEN_PTHREADS__
    return 1;
#else
    return 0;
#endif
}

// 1 for square pixels (--aspect=1:1), 0 for the 4:3 shape.
EMSCRIPTEN_KEEPALIVE int raydemo_square() {
    return commandLine.options.aspect == host::Aspect::square ? 1 : 0;
}

// --scale, or 0 to fill the page.
EMSCRIPTEN_KEEPALIVE int raydemo_scale() {
    return commandLine.options.scale;
}

// Takes a picture: 0 what the screen shows now, 1 the capture (the last graphics frame).
// Returns its kind: 0 text, 1 palette indices, 2 5:6:5; the getters below describe it.
EMSCRIPTEN_KEEPALIVE int raydemo_take(int which) {
    frame = which == 1 ? machine::lastGraphicsFrame() : machine::scanOut();
    host::Picture picture;
    if (frame.kind != machine::ScanOut::Kind::text) {
        host::renderScanOut(frame, &picture);
        rgba.resize(picture.pixels.size() * 4);
        for (size_t i = 0; i < picture.pixels.size(); ++i) {
            const uint32_t c = picture.pixels[i];
            rgba[4 * i] = host::redOf(c);
            rgba[4 * i + 1] = host::greenOf(c);
            rgba[4 * i + 2] = host::blueOf(c);
            rgba[4 * i + 3] = 0xFF;
        }
    }
    return static_cast<int>(frame.kind);
}

EMSCRIPTEN_KEEPALIVE int raydemo_width() {
    return frame.width;
}
EMSCRIPTEN_KEEPALIVE int raydemo_height() {
    return frame.height;
}
EMSCRIPTEN_KEEPALIVE int raydemo_mode() {
    return frame.mode;
}
// Indices, or the text page's character and attribute bytes.
EMSCRIPTEN_KEEPALIVE const uint8_t* raydemo_indices() {
    return frame.indices.data();
}
EMSCRIPTEN_KEEPALIVE int raydemo_indices_size() {
    return static_cast<int>(frame.indices.size());
}
EMSCRIPTEN_KEEPALIVE const uint8_t* raydemo_dac() {
    return frame.dac.data();
}
EMSCRIPTEN_KEEPALIVE const uint8_t* raydemo_rgba() {
    return rgba.data();
}

// Where a picture of the last taken size goes on an output of outWidth x outHeight, and
// the whole-number upscale before it: writes x, y, width, height, factor x, factor y.
EMSCRIPTEN_KEEPALIVE const int* raydemo_layout(int outWidth, int outHeight) {
    static int out[6];
    const host::Size picture{frame.width, frame.height};
    const host::Size logical = host::logicalSize(picture, commandLine.options.aspect);
    layout = host::fitRect({outWidth, outHeight}, logical);
    factors = host::upscaleFactors(picture, {layout.width, layout.height}, {16384, 16384});
    out[0] = layout.x;
    out[1] = layout.y;
    out[2] = layout.width;
    out[3] = layout.height;
    out[4] = factors.width;
    out[5] = factors.height;
    return out;
}

// The page's size of the picture's shape at --scale=N, cut to the box of boxWidth x
// boxHeight device pixels it is shown in as a window is to the desktop.
EMSCRIPTEN_KEEPALIVE const int* raydemo_scaled_size(int scale, int boxWidth, int boxHeight) {
    static int out[2];
    const host::Size logical =
        host::logicalSize({frame.width, frame.height}, commandLine.options.aspect);
    const host::Size size =
        host::windowSize(logical, scale, {boxWidth, boxHeight}, boxWidth > 0 && boxHeight > 0).size;
    out[0] = size.width;
    out[1] = size.height;
    return out;
}

// A printable character (32..126) typed.
EMSCRIPTEN_KEEPALIVE void raydemo_type_character(int code) {
    if (code >= 32 && code <= 126) host::typePcKey(host::character(static_cast<uint8_t>(code)));
}

// The page's keydown (down 1, again for autorepeat) and keyup (down 0) of a printable
// character (32..126), through the keyboard controller as the window's keys go.
EMSCRIPTEN_KEEPALIVE void raydemo_character_event(int code, int down) {
    if (code < 32 || code > 126) return;
    const host::PcKey key = host::character(static_cast<uint8_t>(code));
    if (down != 0)
        host::pressPcKey(key);
    else
        host::releasePcKey(key);
}

// The same for a key by its --keys name (esc, enter, up, ...); false for an unknown name.
EMSCRIPTEN_KEEPALIVE int raydemo_key_event(const char* name, int down) {
    std::vector<host::PcKey> keys;
    std::string error;
    const std::string text = name;
    if (text.empty() || text.find(',') != std::string::npos ||
        !host::parseKeyList(text, &keys, &error) || keys.size() != 1)
        return 0;
    if (down != 0)
        host::pressPcKey(keys[0]);
    else
        host::releasePcKey(keys[0]);
    return 1;
}

// A key by its --keys name (esc, enter, f5, up, ...); false for an unknown name.
EMSCRIPTEN_KEEPALIVE int raydemo_type_named(const char* name) {
    std::vector<host::PcKey> keys;
    std::string error;
    const std::string text = name;
    if (text.empty() || text.find(',') != std::string::npos ||
        !host::parseKeyList(text, &keys, &error))
        return 0;
    typeKeys(keys);
    return 1;
}

// The page's pointer on the picture, as a mouse: motion in mickeys (device pixels, right and
// down positive) and the buttons held (bit 0 left, bit 1 right), as the window reports them.
EMSCRIPTEN_KEEPALIVE void raydemo_mouse_motion(int dx, int dy) {
    machine::mouseMotion(dx, dy);
}
EMSCRIPTEN_KEEPALIVE void raydemo_mouse_buttons(int held) {
    machine::mouseButtons(static_cast<uint8_t>(held & 3));
}

// The walk's camera at the last present, as --camera takes it; empty outside the walk.
EMSCRIPTEN_KEEPALIVE const char* raydemo_camera() {
    static std::string text;
    raytrac0::HallCamera camera;
    text = demoShownCamera(&camera) ? text::formatCamera(camera) : "";
    return text.c_str();
}

// The codes the program has read so far, in order.
EMSCRIPTEN_KEEPALIVE int raydemo_keys_read() {
    keysRead = machine::keysRead();
    return static_cast<int>(keysRead.size());
}
EMSCRIPTEN_KEEPALIVE const uint8_t* raydemo_keys_read_data() {
    return keysRead.data();
}

// Recording: start, stop (the last frame then completes), and taking the complete frames
// one by one: raydemo_record_next returns the frame's delay in hundredths of a second, or
// -1 when none is complete yet; the frame's size, indices and 8-bit palette follow.
EMSCRIPTEN_KEEPALIVE void raydemo_record_start() {
    recorder.start();
}
EMSCRIPTEN_KEEPALIVE void raydemo_record_stop() {
    recorder.stop();
}
// 1 while recording, 0 when stopped, 2 when it stopped itself at its memory bound.
EMSCRIPTEN_KEEPALIVE int raydemo_record_state() {
    std::lock_guard guard(recorder.lock);
    return recorder.on ? 1 : recorder.full ? 2 : 0;
}
EMSCRIPTEN_KEEPALIVE int raydemo_record_next() {
    {
        std::lock_guard guard(recorder.lock);
        if (!recorder.sequence.take(&taken)) return -1;
    }
    return static_cast<int>(std::min<uint64_t>(taken.delayCs, INT32_MAX));
}
EMSCRIPTEN_KEEPALIVE int raydemo_record_width() {
    return recorder.width;
}
EMSCRIPTEN_KEEPALIVE int raydemo_record_height() {
    return recorder.height;
}
EMSCRIPTEN_KEEPALIVE const uint8_t* raydemo_record_indices() {
    return taken.indices.data();
}
EMSCRIPTEN_KEEPALIVE const uint8_t* raydemo_record_palette() {
    return taken.palette.data();
}

}  // extern "C"
