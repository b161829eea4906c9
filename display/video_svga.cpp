// Banked presentation of VESA modes through window A, one 64 KiB bank at a time.
#include <cstring>

#include "display/video.h"
#include "platform/pc.h"

namespace {
constexpr int64_t bankBytes = 65536;
}

void setSvgaWindow(uint16_t bank) {
    pc::Registers regs;
    regs.ax = 0x4F05;
    regs.bx = 0;  // window A
    regs.dx = bank;
    pc::int10(regs);
}

void copyBufferToSvga(vmode* vm) {
    // Bank numbers are window positions in 64 KiB units; the mode's own granularity is
    // not asked for.
    const int64_t size = (int64_t{vm->width} * vm->height * vm->bpp) >> 3;
    if (size < bankBytes) {
        setSvgaWindow(0);
        std::memcpy(vm->vram, vm->buffer, static_cast<size_t>(size));
        return;
    }

    // Banks 0 to last are full; the window moves past them even when nothing remains.
    const int64_t last = (size - bankBytes) >> 16;
    for (int64_t bank = 0; bank <= last; ++bank) {
        setSvgaWindow(static_cast<uint16_t>(bank));
        std::memcpy(vm->vram, vm->buffer + bank * bankBytes, bankBytes);
    }
    const int64_t rest = (last + 1) * bankBytes;
    setSvgaWindow(static_cast<uint16_t>(last + 1));
    std::memcpy(vm->vram, vm->buffer + rest, static_cast<size_t>(size - rest));
}
