// The video BIOS (int 10h), VESA window A, and scan-out: what the screen shows.
//
// Display memory as the program sees it is the 64 KiB window at conventional 0xA0000 (and
// the text page at 0xB8000). Behind the window is video memory of 2 MiB; the window holds
// bank `bank` of it. A window move writes the window back to its bank and loads the new
// bank into it, so what the program wrote through the window lands at bank x 65,536 of
// video memory. Scan-out reads video memory with the live window in place of its bank.
//
// Modes: BIOS 0x13 (320 x 200, 8 bits, through bank 0) and the VESA modes below. Any other
// BIOS mode number is recorded and shown as the 80 x 25 text page. A mode set clears
// display memory (graphics: all of video memory and the window; text: the text page, to
// blank cells with attribute 7) unless bit 7 of AL (BIOS) or bit 15 of BX (VESA) asks to
// keep it, and puts the window back at bank 0. The DAC is left as it is.
#include <atomic>
#include <bit>
#include <cstring>

#include "platform/bus.h"

namespace {

using machine::ScanOut;
using machine::bus::Lock;

struct Mode {
    uint16_t number;
    bool vesa;
    ScanOut::Kind kind;
    int width;
    int height;
};

constexpr Mode mode13h{0x13, false, ScanOut::Kind::indexed8, 320, 200};
constexpr Mode vesaModes[] = {
    {0x100, true, ScanOut::Kind::indexed8, 640, 400},
    {0x101, true, ScanOut::Kind::indexed8, 640, 480},
    {0x103, true, ScanOut::Kind::indexed8, 800, 600},
    {0x105, true, ScanOut::Kind::indexed8, 1024, 768},
    {0x107, true, ScanOut::Kind::indexed8, 1280, 1024},
    {0x10E, true, ScanOut::Kind::rgb565, 320, 200},
};
constexpr uint16_t vesaOk = 0x004F;
constexpr uint16_t vesaFailed = 0x014F;
constexpr uint16_t vesaKeepMemory = 0x8000;
constexpr uint16_t banks = machine::bus::videoSize / machine::bus::bankSize;

Mode current{0x03, false, ScanOut::Kind::text, 80, 25};
uint16_t bank = 0;
ScanOut lastGraphics;  // kind text until a mode set leaves graphics
std::atomic<uint64_t> generation{0};

uint8_t* window() {
    return machine::bus::conventional() + machine::graphicsWindow;
}
uint8_t* textPage() {
    return machine::bus::conventional() + machine::textPage;
}

Mode textMode(uint16_t number) {
    return {number, false, ScanOut::Kind::text, 80, 25};
}

void clearTextPage() {
    uint8_t* page = textPage();
    for (std::size_t i = 0; i < machine::bus::textPageSize; i += 2) {
        page[i] = ' ';
        page[i + 1] = 0x07;
    }
}

// Window moves run on the CPU thread, the only writer of the window: no race here.
void moveWindow(uint16_t to) {
    uint8_t* video = machine::bus::video();
    if (to == bank) return;
    std::memcpy(video + std::size_t{bank} * machine::bus::bankSize, window(),
                machine::bus::bankSize);
    std::memcpy(window(), video + std::size_t{to} * machine::bus::bankSize, machine::bus::bankSize);
    bank = to;
}

// n bytes of video memory from its start, the live window standing in for its bank.
void readVideo(const Lock&, uint8_t* dst, std::size_t n) {
    const std::size_t windowStart = std::size_t{bank} * machine::bus::bankSize;
    const std::size_t windowEnd = windowStart + machine::bus::bankSize;
    const uint8_t* video = machine::bus::video();
    if (n <= windowStart) {
        std::memcpy(dst, video, n);
        return;
    }
    std::memcpy(dst, video, windowStart);
    const std::size_t fromWindow = std::min(n, windowEnd) - windowStart;
    machine::bus::readDisplayMemory(dst + windowStart, window(), fromWindow);
    if (n > windowEnd) std::memcpy(dst + windowEnd, video + windowEnd, n - windowEnd);
}

ScanOut compose(const Lock& lock) {
    ScanOut out;
    out.kind = current.kind;
    out.mode = current.number;
    out.vesa = current.vesa;
    out.width = current.width;
    out.height = current.height;
    out.dac = machine::bus::dacTable(lock);
    const std::size_t pixels = std::size_t(current.width) * std::size_t(current.height);
    switch (current.kind) {
        case ScanOut::Kind::text:
            out.indices.resize(pixels * 2);
            machine::bus::readDisplayMemory(out.indices.data(), textPage(), pixels * 2);
            break;
        case ScanOut::Kind::indexed8:
            out.indices.resize(pixels);
            readVideo(lock, out.indices.data(), pixels);
            break;
        case ScanOut::Kind::rgb565: {
            // Display memory holds each pixel low byte first.
            out.rgb565.resize(pixels);
            readVideo(lock, reinterpret_cast<uint8_t*>(out.rgb565.data()), pixels * 2);
            if constexpr (std::endian::native != std::endian::little) {
                for (uint16_t& p : out.rgb565) p = static_cast<uint16_t>(p << 8 | p >> 8);
            }
            break;
        }
    }
    return out;
}

void setMode(const Lock& lock, const Mode& mode, bool keep) {
    const bool wasGraphics = current.kind != ScanOut::Kind::text;
    const bool toGraphics = mode.kind != ScanOut::Kind::text;
    if (wasGraphics && !toGraphics) lastGraphics = compose(lock);
    moveWindow(0);
    if (!keep && toGraphics) {
        std::memset(machine::bus::video(), 0, machine::bus::videoSize);
        std::memset(window(), 0, machine::bus::bankSize);
    } else if (!keep) {
        clearTextPage();
    }
    current = mode;
    machine::bus::bumpGeneration();
}

void setBiosMode(const Lock& lock, uint8_t al) {
    const uint8_t number = al & 0x7F;
    setMode(lock, number == 0x13 ? mode13h : textMode(number), (al & 0x80) != 0);
}

void setVesaMode(const Lock& lock, pc::Registers& regs) {
    const uint16_t number = regs.bx & ~vesaKeepMemory;
    for (const Mode& mode : vesaModes) {
        if (mode.number == number) {  // a linear frame buffer (bit 14) matches none
            setMode(lock, mode, (regs.bx & vesaKeepMemory) != 0);
            regs.ax = vesaOk;
            return;
        }
    }
    regs.ax = vesaFailed;
}

// Function 0x4F05: BH 0 sets, BH 1 gets the position of the window in BL (only A exists).
void windowControl(pc::Registers& regs) {
    if (regs.bx == 0x0000 && regs.dx < banks) {
        moveWindow(regs.dx);
        machine::bus::bumpGeneration();
        regs.ax = vesaOk;
    } else if (regs.bx == 0x0100) {
        regs.dx = bank;
        regs.ax = vesaOk;
    } else {
        regs.ax = vesaFailed;
    }
}

}  // namespace

namespace machine::bus {

void bumpGeneration() {
    ++generation;
}

void resetVideo(const Lock&) {
    current = textMode(0x03);
    bank = 0;
    lastGraphics = ScanOut{};
    clearTextPage();
    bumpGeneration();
}

}  // namespace machine::bus

namespace machine {

VideoState videoState() {
    auto lock = bus::lockRegisters();
    return {current.number, current.vesa, bank};
}

ScanOut scanOut() {
    auto lock = bus::lockRegisters();
    return compose(lock);
}

ScanOut lastGraphicsFrame() {
    auto lock = bus::lockRegisters();
    if (current.kind != ScanOut::Kind::text) return compose(lock);
    return lastGraphics;
}

uint64_t displayGeneration() {
    return generation;
}

const uint8_t* videoMemory() {
    auto lock = bus::lockRegisters();
    bus::readDisplayMemory(bus::video() + std::size_t{bank} * bus::bankSize, window(),
                           bus::bankSize);
    return bus::video();
}

}  // namespace machine

namespace pc {

void int10(Registers& regs) {
    auto lock = machine::bus::lockRegisters();
    machine::bus::logBiosCall(lock, regs);
    if (regs.ax < 0x100) {
        setBiosMode(lock, static_cast<uint8_t>(regs.ax));
    } else if (regs.ax == 0x4F02) {
        setVesaMode(lock, regs);
    } else if (regs.ax == 0x4F05) {
        windowControl(regs);
    }
}

}  // namespace pc
