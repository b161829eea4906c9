// Window back end (SDL2).
//
// The presentation pipeline, once per host frame (the display's refresh rate, or 60 Hz
// where it reports none), from the virtual PC's display to the window:
//
//   machine::scanOut()       palette indices + 6-bit DAC, or 5:6:5 pixels, or text cells
//        |                   taken every frame and drawn only when it differs from the
//        |                   last one: a still picture costs a copy and a compare
//        v
//   Picture                  ARGB8888 at the mode's own resolution (present.h)
//        |                   SDL_UpdateTexture
//        v
//   source texture           streaming, e.g. 320 x 200, sampled nearest
//        |                   SDL_RenderCopy onto a render target
//        v
//   upscaled texture         a whole multiple of it per axis, e.g. 960 x 800, sampled linear
//        |                   SDL_RenderCopy into the letterboxed rectangle
//        v
//   window                   the picture's 4:3 shape (320 x 240 for 320 x 200) or square
//                            pixels, at any size the window has
//
// Integer upscaling keeps pixel edges sharp; only the last step, a downscale by less than
// one upscaled pixel, filters. With square pixels at an integer scale the last step is a
// plain copy, so the window shows exactly N x N copies of each pixel.
//
// The window is resizable and HiDPI-aware; Alt+Enter toggles desktop full screen; Ctrl+F5
// or PrintScreen writes a screenshot and Ctrl+Alt+F5 (or Ctrl+Shift+F5) starts and stops a
// recording (both in --capture-dir); closing the window or a stop signal (SIGINT, SIGTERM,
// SIGHUP) types Esc.

#include <SDL.h>
#include <dlfcn.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "host/host.h"
#include "host/pacing.h"
#include "host/present.h"
#include "host/scaling.h"
#include "host/scanout_png.h"
#include "host/stop_signals.h"
#include "host/window/presenter.h"
#include "host/window/sdl_keys.h"

namespace host {

namespace {

// ---- presentation choices, one named option each ----

// Desktop full screen instead of a window (--fullscreen, toggled by Alt+Enter).
bool fullscreen = false;
// Square pixels (--aspect=1:1) instead of the 4:3 shape a CRT gave the 16:10 modes.
Aspect aspectRatio = Aspect::crt4x3;
// The window's first size in multiples of the picture's shape (--scale); 0 picks one
// that fits the desktop.
int windowScale = 0;
// Wait for the vertical retrace when presenting; only where the display reports a
// refresh rate, since without one a vsync'd present may return at once and spin.
bool useVsync = false;
// Where screenshots and recordings go (--capture-dir).
std::string captureFolder = ".";
// The record key's action (Session::toggleRecording); empty: none.
std::function<bool()> toggleRecording;
// Host frames per second: the display's refresh rate, else this.
constexpr int fallbackRefreshRate = 60;
// The mode the window's first size is made for: the demo's 320 x 200. A program that sets
// another mode gets the window resized to it.
constexpr Size demoPicture{320, 200};

bool realVideoDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

// Renderer flags in order of preference: accelerated, then the software renderer, which
// works wherever a window does.
SDL_Renderer* createRenderer(SDL_Window* window) {
    const Uint32 vsync = useVsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    if (SDL_Renderer* r = SDL_CreateRenderer(
            window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | vsync))
        return r;
    std::fprintf(stderr, "%s: no accelerated renderer (%s), using the software renderer\n",
                 programName().c_str(), SDL_GetError());
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

int refreshRateOf(SDL_Window* window) {
    SDL_DisplayMode mode{};
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetCurrentDisplayMode(std::max(display, 0), &mode) != 0) return 0;
    return mode.refresh_rate;
}

// The window's size for a picture: the scale asked for, or one that leaves a margin; never
// larger than the usable desktop, so that the title bar stays on screen.
Size windowSizeFor(Size picture) {
    const Size logical = logicalSize(picture, aspectRatio);
    SDL_Rect usable{0, 0, 1024, 768};
    const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    const Size area{usable.w, usable.h};
    const WindowSize w = windowSize(logical, windowScale, area, known);
    if (w.lowered) {
        const int fits = fittingScale(logical, area);
        if (scaledSize(logical, fits) == w.size)
            std::fprintf(stderr, "%s: --scale=%d is larger than the display's %d x %d; scale %d\n",
                         programName().c_str(), windowScale, area.width, area.height, fits);
        else
            std::fprintf(stderr, "%s: --scale=%d is larger than the display's %d x %d; %d x %d\n",
                         programName().c_str(), windowScale, area.width, area.height, w.size.width,
                         w.size.height);
    }
    return w.size;
}

// A graphics mode of another size than the window was made for: the window takes that
// mode's size (in full screen, the size it gets back when leaving it). Text mode keeps the
// last size.
void followMode(SDL_Window* window, const machine::ScanOut& scan, Size* sizedFor) {
    if (scan.kind == machine::ScanOut::Kind::text) return;
    const Size picture{scan.width, scan.height};
    if (picture == *sizedFor) return;
    *sizedFor = picture;
    const Size size = windowSizeFor(picture);
    SDL_SetWindowSize(window, size.width, size.height);
    if (!fullscreen) SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

const Session* runningSession = nullptr;
std::function<std::vector<image::PngText>()> screenshotTexts;  // the session's pictureTexts

void takeScreenshot() {
    std::string name, error;
    const machine::ScanOut scan = machine::scanOut();
    const std::vector<image::PngText> texts =
        screenshotTexts ? screenshotTexts() : std::vector<image::PngText>{};
    if (writeNextScreenshot(scan, captureFolder, &name, &error, texts)) {
        if (captureFolder != ".") name = captureFolder + "/" + name;
        std::fprintf(stderr, "%s: screenshot %s\n", programName().c_str(), name.c_str());
    } else {
        std::fprintf(stderr, "%s: screenshot failed: %s\n", programName().c_str(), error.c_str());
    }
}

// The record key: the title says while a recording runs.
void toggleRecordingKey(SDL_Window* window) {
    if (!toggleRecording) return;
    const bool recording = toggleRecording();
    SDL_SetWindowTitle(window, (programName() + (recording ? " (recording)" : "")).c_str());
}

struct SdlWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    ~SdlWindow() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }
};

// What the event loop keeps between frames.
struct LoopState {
    bool redraw = true;  // the window needs presenting even if the picture is unchanged
    bool closed = false;
    // The make code of a key that types text, sent with the character its SDL_TEXTINPUT
    // brings (SDL posts that right after the key press), or alone if none comes.
    uint8_t textKeyMake = 0;
    uint8_t mouseButtons = 0;  // bit 0 left, bit 1 right, as the mouse driver reports them
};

void flushTextKey(LoopState& state) {
    if (state.textKeyMake == 0) return;
    machine::keyDown({state.textKeyMake, false, 0});
    state.textKeyMake = 0;
}

void toggleFullscreen(SDL_Window* window) {
    fullscreen = !fullscreen;
    SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void handleKeyDown(const SDL_KeyboardEvent& ev, SDL_Window* window, LoopState& state) {
    const SDL_Keysym& key = ev.keysym;
    const bool alt = (key.mod & KMOD_ALT) != 0;
    const bool ctrl = (key.mod & KMOD_CTRL) != 0;
    if (alt && (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER)) {
        if (!ev.repeat) toggleFullscreen(window);
        return;
    }
    // Ctrl+Alt+F5 records, as in DOS emulators; an X server with its default keyboard map
    // keeps that chord for switching consoles, so Ctrl+Shift+F5 does the same.
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    if (ctrl && (alt || shift) && key.scancode == SDL_SCANCODE_F5) {
        if (!ev.repeat) toggleRecordingKey(window);
        return;
    }
    if (key.scancode == SDL_SCANCODE_PRINTSCREEN || (ctrl && key.scancode == SDL_SCANCODE_F5)) {
        if (!ev.repeat) takeScreenshot();
        return;
    }
    const uint8_t make = makeCodeOfScancode(key.scancode);
    if (auto pc = keyFromKeyDown(key)) {
        machine::keyDown({make != 0 ? make : makeCodeOf(*pc), pc->extended, pc->code});
    } else if (make != 0) {
        state.textKeyMake = make;
    }
}

// Keys go down and up at the keyboard controller; the BIOS's handler types the codes.
void handleKeyboard(const SDL_Event& ev, SDL_Window* window, LoopState& state) {
    switch (ev.type) {
        case SDL_TEXTINPUT:
            for (const PcKey key : keysFromText(ev.text.text)) {
                if (state.textKeyMake != 0) {
                    machine::keyDown({state.textKeyMake, false, key.code});
                    state.textKeyMake = 0;
                } else {
                    typePcKey(key);  // text without a key of its own (an input method)
                }
            }
            break;
        case SDL_KEYDOWN:
            flushTextKey(state);
            handleKeyDown(ev.key, window, state);
            break;
        case SDL_KEYUP: {
            flushTextKey(state);
            const uint8_t make = makeCodeOfScancode(ev.key.keysym.scancode);
            if (make != 0) machine::keyUp(make);
            break;
        }
        default:
            break;
    }
}

void handleEvent(const SDL_Event& ev, SDL_Window* window, WindowPresenter& presenter,
                 LoopState& state) {
    switch (ev.type) {
        case SDL_QUIT:
            if (!state.closed) {
                // As if Esc were pressed; the window goes now, the program ends soon after
                // (at once when it is presenting, after the render when it is rendering).
                state.closed = true;
                machine::typeKey(escCode);
                SDL_HideWindow(window);
            }
            break;
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                handleEvent(quit, window, presenter, state);
            } else if (ev.window.event == SDL_WINDOWEVENT_EXPOSED ||
                       ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                       ev.window.event == SDL_WINDOWEVENT_SHOWN ||
                       ev.window.event == SDL_WINDOWEVENT_RESTORED) {
                state.redraw = true;
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
            state.redraw = true;
            break;
        case SDL_RENDER_DEVICE_RESET:
            presenter.texturesLost();
            state.redraw = true;
            break;
        case SDL_TEXTINPUT:
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            handleKeyboard(ev, window, state);
            break;
        case SDL_MOUSEMOTION:
            machine::mouseMotion(ev.motion.xrel, ev.motion.yrel);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const uint8_t bit = ev.button.button == SDL_BUTTON_LEFT    ? 1
                                : ev.button.button == SDL_BUTTON_RIGHT ? 2
                                                                       : 0;
            if (ev.type == SDL_MOUSEBUTTONDOWN)
                state.mouseButtons |= bit;
            else
                state.mouseButtons &= static_cast<uint8_t>(~bit);
            machine::mouseButtons(state.mouseButtons);
            break;
        }
        default:
            break;
    }
}

// Takes the scan-out and uploads it when it differs from the last one. Display memory
// changes without telling anyone (the program writes it as it would a PC's), so the
// scan-out itself is compared: 64,000 bytes a frame, next to nothing.
// Returns whether a new picture was uploaded.
bool refreshPicture(WindowPresenter& presenter, machine::ScanOut& last, bool& haveLast,
                    Picture& picture) {
    machine::ScanOut scan = machine::scanOut();
    if (haveLast && sameScanOut(scan, last)) return false;
    last = std::move(scan);
    haveLast = true;
    renderScanOut(last, &picture);
    if (!presenter.upload(picture))
        std::fprintf(stderr, "%s: texture upload failed: %s\n", programName().c_str(),
                     SDL_GetError());
    return true;
}

bool isSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// A Wayland client finds its compositor's socket in XDG_RUNTIME_DIR, unless WAYLAND_DISPLAY
// names the socket by an absolute path; without either no compositor can answer.
bool waylandReachable() {
    if (!isSet("WAYLAND_DISPLAY")) return false;
    return std::getenv("WAYLAND_DISPLAY")[0] == '/' || isSet("XDG_RUNTIME_DIR");
}

// SDL tries its drivers in turn until one answers, and a Wayland library tried where no
// compositor runs prints its own complaint ("XDG_RUNTIME_DIR is invalid or not set"). Where
// the environment names one kind of display server that can answer, only its driver is tried; a
// driver the user chose (SDL_VIDEODRIVER) is kept. SDL's own SIGINT/SIGTERM handlers stay out: the
// stop signals are the host's (stop_signals.h).
int startVideo() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!isSet("SDL_VIDEODRIVER")) {
        const bool x11 = isSet("DISPLAY"), wayland = waylandReachable();
        if (x11 != wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
    }
    return SDL_InitSubSystem(SDL_INIT_VIDEO);
}

// ---- the display server going away ----
// Xlib tells a lost connection to its I/O error handler, which must not return (Xlib ends
// the process with its own message if it does). It runs on the main thread, inside an SDL
// call: it types Esc, waits for the demo to end in its own order, writes the capture and the
// recording if they were asked for, and ends the process, exit code 1. runningSession
// (above) is the session of the window's run.

[[noreturn]] void endWithoutDisplay() {
    std::fprintf(stderr, "%s: lost the connection to the display server; ending the demo\n",
                 programName().c_str());
    if (!runningSession) {  // the window's run is over: nothing left to finish
        std::fflush(nullptr);
        std::_Exit(1);
    }
    machine::typeKey(escCode);
    while (!runningSession->programEnded.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (runningSession->finish) runningSession->finish();
    machine::powerOff();
    std::fflush(nullptr);
    std::_Exit(1);
}

int onDisplayLost(struct _XDisplay*) {  // Xlib's Display
    endWithoutDisplay();
}

// SDL loads libX11 itself; its handler is set where that is the driver in use.
void catchDisplayLoss(const Session& session) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    using Handler = int (*)(struct _XDisplay*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetIOErrorHandler"))) {
        runningSession = &session;
        set(onDisplayLost);
    }
    dlclose(x11);  // a handle of a library already loaded: SDL's reference keeps it
}

}  // namespace

bool windowAvailable() {
    // Cheap first: without either variable no display server can be found.
    if (!isSet("DISPLAY") && !waylandReachable()) return false;
    if (startVideo() != 0) return false;
    const bool real = realVideoDriver() && SDL_GetNumVideoDisplays() > 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return real;
}

namespace {

// A write to an X server that has gone is EPIPE, which Xlib reports to the handler of a
// lost display (catchDisplayLoss), not SIGPIPE, which would end the process at once.
class PipeSignalIgnored {
  public:
    PipeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &previous_);
    }
    ~PipeSignalIgnored() { sigaction(SIGPIPE, &previous_, nullptr); }
    PipeSignalIgnored(const PipeSignalIgnored&) = delete;
    PipeSignalIgnored& operator=(const PipeSignalIgnored&) = delete;

  private:
    struct sigaction previous_ {};
};

// The window and its renderer, made for the demo's first mode; false with one line.
bool openWindow(SdlWindow* sdl) {
    const Size size = windowSizeFor(demoPicture);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    sdl->window = SDL_CreateWindow(programName().c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, size.width, size.height, flags);
    if (sdl->window) {
        useVsync = refreshRateOf(sdl->window) > 0;
        sdl->renderer = createRenderer(sdl->window);
    }
    if (sdl->window && sdl->renderer) return true;
    std::fprintf(stderr, "%s: cannot open a window: %s\n", programName().c_str(), SDL_GetError());
    return false;
}

// Events, and a frame at each period of the display, until the program has ended.
void runEventLoop(const Session& session, const SdlWindow& sdl) {
    const int rate = refreshRateOf(sdl.window);
    FramePacer pacer(periodOf(rate > 0 ? rate : fallbackRefreshRate));
    WindowPresenter presenter(sdl.renderer, aspectRatio);
    LoopState state;
    machine::ScanOut last;
    bool haveLast = false;
    Picture picture;
    Size sizedFor = demoPicture;

    while (!session.programEnded.load()) {
        // Events until the next frame is due; SDL sleeps in the wait.
        SDL_Event ev;
        for (;;) {
            const int left = pacer.millisecondsLeft();
            const bool got = left > 0 ? SDL_WaitEventTimeout(&ev, left) : SDL_PollEvent(&ev);
            if (!got) break;
            handleEvent(ev, sdl.window, presenter, state);
        }
        flushTextKey(state);
        if (takeStopRequest()) {  // a stop signal: as if the window were closed
            ev = {};
            ev.type = SDL_QUIT;
            handleEvent(ev, sdl.window, presenter, state);
        }
        if (!pacer.take()) continue;
        if (state.closed) continue;
        if (refreshPicture(presenter, last, haveLast, picture)) {
            followMode(sdl.window, last, &sizedFor);
            state.redraw = true;
        }
        if (state.redraw) {
            state.redraw = false;
            if (!presenter.draw())
                std::fprintf(stderr, "%s: present failed: %s\n", programName().c_str(),
                             SDL_GetError());
        }
    }
}

}  // namespace

int runWindow(const Session& session) {
    fullscreen = session.options.fullscreen;
    aspectRatio = session.options.aspect;
    windowScale = session.options.scale;
    captureFolder = session.options.captureDir.empty() ? "." : session.options.captureDir;
    screenshotTexts = session.pictureTexts;
    toggleRecording = session.toggleRecording;
    const PipeSignalIgnored pipeIgnored;

    if (startVideo() != 0) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", programName().c_str(),
                     SDL_GetError());
        return 2;
    }
    catchDisplayLoss(session);  // from the first request on
    int exitCode = 0;
    {
        SdlWindow sdl;
        if (openWindow(&sdl))
            runEventLoop(session, sdl);
        else
            exitCode = 2;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    runningSession = nullptr;  // the session ends with this call
    toggleRecording = nullptr;
    if (exitCode != 0) {
        // Without a window nobody can press Esc: type it, and wait for the program.
        machine::typeKey(escCode);
        while (!session.programEnded.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exitCode;
}

}  // namespace host
