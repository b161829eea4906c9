// The entry: command line, start-up, the main loop that presents the picture until Esc,
// and shutdown; plus the progress hook through which the renderer shows its rows.
#include "shell/demo.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "display/screen.h"
#include "display/video.h"
#include "platform/pc.h"
#include "shell/fx_ray.h"
#include "shell/walk.h"
#include "timing/timer.h"
#include "timing/tinyfont.h"

#ifndef RAYDEMO_USE_FLOAT
#error "RAYDEMO_USE_FLOAT (1: floating-point renderer first, 0: fixed-point) must be defined"
#endif

namespace {

// A conventional-memory address, before start-up turns it into a program pointer.
uint8_t* conventionalAddress(uint32_t address) {
    return reinterpret_cast<uint8_t*>(uintptr_t{address});
}

// Conventional address A is reached at A - base, in wrapping unsigned arithmetic.
uint8_t* toProgramPointer(uint8_t* address) {
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(address) -
                                      pc::conventionalBase());
}

constexpr int keyEsc = 27;
constexpr int keyV = 118;
constexpr uint16_t inputStatus = 0x3DA;  // the VGA's input status register
constexpr uint8_t verticalRetrace = 0x08;

int32_t subdiv = 4;
bool useFloat = RAYDEMO_USE_FLOAT != 0;
Screen screen = {};
bool quit = false;
bool vsync = false;
vmode* vm = nullptr;
bool animate = false;  // -a: every pass renders a new frame and draws the frame-rate counter
bool walking = false;  // -w: as -a, the hall from a camera the keys move

// The camera of the frame last presented in the walk, for the host (screenshots, the final
// pose); read from other threads.
std::mutex shownCameraMutex;
std::optional<raytrac0::HallCamera> shownCamera;

// The display mode asked for: 320 x 200 (mode 13h) unless an argument names the size of one
// of the 8-bit VESA modes.
struct ModeSize {
    const char* name;
    uint16_t width;
    uint16_t height;
};
constexpr ModeSize vesaSizes[] = {
    {"640x400", 640, 400},   {"640x480", 640, 480},     {"800x600", 800, 600},
    {"1024x768", 1024, 768}, {"1280x1024", 1280, 1024},
};
ModeSize modeSize = {"320x200", 320, 200};
bool vesaAsked = false;

void parseCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-f") == 0) useFloat = true;
        if (std::strcmp(argv[i], "1") == 0) subdiv = 1;
        if (std::strcmp(argv[i], "2") == 0) subdiv = 2;
        if (std::strcmp(argv[i], "-a") == 0) animate = true;
        if (std::strcmp(argv[i], "-w") == 0) walking = true;
        for (const ModeSize& size : vesaSizes) {
            if (std::strcmp(argv[i], size.name) == 0) {
                modeSize = size;
                vesaAsked = true;
            }
        }
    }
    // The walk is through the hall; the spheres animate instead.
    if (walking && !useFloat) {
        const char* name = argc > 0 && argv[0] ? argv[0] : "raydemo";
        const char* slash = std::strrchr(name, '/');
        std::fprintf(stderr, "%s: the walk is through the hall (add -f); animating the spheres\n",
                     slash ? slash + 1 : name);
        walking = false;
        animate = true;
    }
    if (walking) animate = true;
    // The fixed-point renderer's tables are 320 x 200: it keeps mode 13h, and says so.
    if (vesaAsked && !useFloat) {
        const char* name = argc > 0 && argv[0] ? argv[0] : "raydemo";
        const char* slash = std::strrchr(name, '/');
        std::fprintf(stderr, "%s: the spheres are drawn at 320x200 only (mode 13h), not %s\n",
                     slash ? slash + 1 : name, modeSize.name);
        modeSize = {"320x200", 320, 200};
    }
}

// Out of a retrace in progress, then until the next one begins.
void waitForRetrace() {
    while (pc::inportb(inputStatus) & verticalRetrace) {
    }
    while (!(pc::inportb(inputStatus) & verticalRetrace)) {
    }
}

void present() {
    updateFrame(vm, vsync);
    if (walking) {
        std::lock_guard lock(shownCameraMutex);
        shownCamera = walkCamera();
    }
    pc::framePresented();
}

}  // namespace

uint8_t* VGAptr = conventionalAddress(0xA0000);
uint8_t* TXTptr = conventionalAddress(0xB8000);

// Animating, a pass presents once, whole, with the counter: the rows of a frame being
// drawn over the last one are not shown.
void signalSomething() {
    if (animate) return;
    present();
}

bool demoShownCamera(raytrac0::HallCamera* camera) {
    std::lock_guard lock(shownCameraMutex);
    if (!shownCamera) return false;
    *camera = *shownCamera;
    return true;
}

int demoMain(int argc, char** argv) {
    static bool raytraceFinished = false;

    parseCommandLine(argc, argv);

    // The display-memory pointers must be program pointers before the mode table copies
    // them.
    pc::enableNearPointers();
    VGAptr = toProgramPointer(VGAptr);
    TXTptr = toProgramPointer(TXTptr);

    initTimer();
    initVideoModeInfo();
    vm = setVideoMode(modeSize.width, modeSize.height, 8, true);
    if (!vm) {
        std::puts("Video Mode not found");
        pc::disableNearPointers();
        deinitTimer();
        return 0;
    }

    screen.width = vm->width;
    screen.height = vm->height;
    screen.bpp = vm->bpp;
    screen.pixels = getRenderBuffer(vm);
    clearFrame(vm);
    initTinyFonts();
    fxRayInit(&screen, useFloat);
    if (walking) walkInit();

    while (!quit) {
        // One key per pass: a second waiting key is read in the next pass.
        if (pc::keyWaiting()) {
            const int key = pc::readKey();
            if (key == keyEsc) {
                quit = true;
            } else if (key == keyV) {
                vsync = !vsync;
            }
        }
        // The pass that reads Esc still renders (the first time, or every time when
        // animating) and presents.
        if (animate) {
            const uint32_t time = getTime();
            if (walking) walkStep(time);
            fxRayRun(&screen, time, useFloat, subdiv);
            drawFps(&screen);
            if (vsync) waitForRetrace();
        } else if (!raytraceFinished) {
            fxRayRun(&screen, getTime(), useFloat, subdiv);
            raytraceFinished = true;
        }
        present();
    }

    if (walking) walkDeinit();
    setTextMode();
    pc::disableNearPointers();
    deinitTimer();
    return 0;
}
