// The mode table, mode setting, the back buffer and its presentation.
#include "display/video.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/pc.h"

namespace {

constexpr int64_t windowBytes = 65536;  // display memory reachable at one time

vmode vmodes[8];

// Bytes a back buffer of this entry holds: width x height x bpp / 8.
int64_t bufferBytes(const vmode* vm) {
    return (int64_t{vm->width} * vm->height * vm->bpp) >> 3;
}

// How many of the width x height bytes that clearFrame and the plain copy count can be
// touched: a back buffer of fewer bytes (entry 0 at 4 bits per pixel) is not overrun, nor
// is display memory beyond the window a mode without a buffer draws into.
int64_t frameBytes(const vmode* vm) {
    const int64_t pixels = int64_t{vm->width} * vm->height;
    return std::min(pixels, vm->buffer ? bufferBytes(vm) : windowBytes);
}

void videoBios(uint16_t ax, uint16_t bx) {
    pc::Registers regs;
    regs.ax = ax;
    regs.bx = bx;
    pc::int10(regs);
}

}  // namespace

void initVideoModeInfo() {
    vmodes[0] = {0x03, 80, 50, 4, false, TXTptr, nullptr};
    vmodes[1] = {0x13, 320, 200, 8, false, VGAptr, nullptr};
    vmodes[2] = {0x100, 640, 400, 8, true, VGAptr, nullptr};
    vmodes[3] = {0x101, 640, 480, 8, true, VGAptr, nullptr};
    vmodes[4] = {0x103, 800, 600, 8, true, VGAptr, nullptr};
    vmodes[5] = {0x105, 1024, 768, 8, true, VGAptr, nullptr};
    vmodes[6] = {0x107, 1280, 1024, 8, true, VGAptr, nullptr};
    vmodes[7] = {0x10E, 320, 200, 16, true, VGAptr, nullptr};
}

void setMode(uint16_t mode) {
    videoBios(mode, 0);
}

void setVesaMode(uint16_t mode) {
    videoBios(0x4F02, mode);
}

void setTextMode() {
    setMode(vmodes[0].mode);
}

vmode* setVideoMode(uint16_t width, uint16_t height, uint8_t bpp, bool allocBuffer) {
    vmode* vm = nullptr;
    for (vmode& entry : vmodes) {
        if (entry.width == width && entry.height == height && entry.bpp == bpp) {
            vm = &entry;
            break;
        }
    }
    if (!vm) return nullptr;

    if (allocBuffer) {
        // Not cleared; a failed allocation leaves the entry drawing to display memory.
        std::free(vm->buffer);
        vm->buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bufferBytes(vm))));
    }

    // No keep-memory bit: the BIOS clears display memory, VESA modes come up windowed.
    if (vm->isVesa) {
        setVesaMode(vm->mode);
    } else {
        setMode(vm->mode);
    }
    return vm;
}

void clearFrame(vmode* vm) {
    std::memset(getRenderBuffer(vm), 0, static_cast<size_t>(frameBytes(vm)));
}

void updateFrame(vmode* vm, bool vsync) {
    (void)vsync;              // presentation never waits for the retrace
    if (!vm->buffer) return;  // drawing went straight to display memory
    if (vm->isVesa) {
        copyBufferToSvga(vm);
    } else {
        std::memcpy(vm->vram, vm->buffer, static_cast<size_t>(frameBytes(vm)));
    }
}

uint8_t* getRenderBuffer(vmode* vm) {
    return vm->buffer ? vm->buffer : vm->vram;
}

void waitForVsync() {}

vmode* videoModeTable() {
    return vmodes;
}
