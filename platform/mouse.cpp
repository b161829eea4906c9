// The mouse driver (int 33h): a two-button mouse whose motion a host reports in mickeys.
// The program asks for the buttons held and the motion since it last asked, as period
// programs that steer by the mouse did; it does not track a pointer position.
#include <algorithm>
#include <mutex>

#include "platform/bus.h"

namespace {

std::mutex mouseMutex;
int32_t motionX = 0, motionY = 0;  // mickeys since the program last read them
uint8_t buttons = 0;               // bit 0 left, bit 1 right

// A count as the 16-bit register returns it: two's complement, kept within its range.
uint16_t asRegister(int32_t mickeys) {
    if (mickeys > 32767) mickeys = 32767;
    if (mickeys < -32768) mickeys = -32768;
    return static_cast<uint16_t>(mickeys);
}

}  // namespace

namespace machine::bus {

void resetMouse() {
    std::lock_guard lock(mouseMutex);
    motionX = motionY = 0;
    buttons = 0;
}

}  // namespace machine::bus

namespace machine {

void mouseMotion(int dx, int dy) {
    std::lock_guard lock(mouseMutex);
    motionX = std::clamp(motionX + dx, -32768, 32767);
    motionY = std::clamp(motionY + dy, -32768, 32767);
}

void mouseButtons(uint8_t held) {
    std::lock_guard lock(mouseMutex);
    buttons = held & 3;
}

}  // namespace machine

namespace pc {

void int33(Registers& regs) {
    std::lock_guard lock(mouseMutex);
    switch (regs.ax) {
        case 0x0000:  // reset: installed, two buttons
            motionX = motionY = 0;
            regs.ax = 0xFFFF;
            regs.bx = 2;
            break;
        case 0x0003:  // buttons held (no position)
            regs.bx = buttons;
            regs.cx = regs.dx = 0;
            break;
        case 0x000B:  // motion since the last call, in mickeys
            regs.cx = asRegister(motionX);
            regs.dx = asRegister(motionY);
            motionX = motionY = 0;
            break;
        default:
            break;
    }
}

}  // namespace pc
