#include "shell/walk.h"

#include <atomic>
#include <cstdint>

#include "platform/pc.h"
#include "raytrace/raytrac0.h"
#include "shell/walk_motion.h"

namespace {

constexpr uint8_t keyboardVector = 9;  // IRQ 1
constexpr uint16_t keyboardData = 0x60;
constexpr uint8_t breakBit = 0x80;
constexpr uint16_t picCommand = 0x20;
constexpr uint8_t endOfInterrupt = 0x20;

// Make codes (scan code set 1) of the walk's keys.
namespace make {
constexpr uint8_t q = 0x10, w = 0x11, e = 0x12, a = 0x1E, s = 0x1F, d = 0x20;
constexpr uint8_t comma = 0x33, period = 0x34;
constexpr uint8_t home = 0x47, up = 0x48, pageUp = 0x49, left = 0x4B, right = 0x4D;
constexpr uint8_t down = 0x50, pageDown = 0x51;
}  // namespace make

// Written by the handler (on whichever thread delivers IRQ 1), read by the walk's steps.
std::atomic<bool> keyIsDown[128];
bool handlerInstalled = false;
pc::HandlerRecord oldKeyboardHandler;
pc::HandlerRecord newKeyboardHandler;

raytrac0::HallCamera camera;
walk::Controls heldSinceLastStep;
bool mousePresent = false;
bool started = false;
uint32_t lastTime = 0;

constexpr uint8_t walkKeys[] = {make::q,     make::w,    make::e,       make::a,
                                make::s,     make::d,    make::comma,   make::period,
                                make::home,  make::up,   make::pageUp,  make::left,
                                make::right, make::down, make::pageDown};

bool isWalkKey(uint8_t makeCode) {
    for (const uint8_t k : walkKeys) {
        if (k == makeCode) return true;
    }
    return false;
}

// Notes the key's state. The walk's own keys end here, acknowledged: passed on, their
// autorepeat would fill the BIOS's buffer faster than the main loop reads it (one code a
// pass), and an Esc would wait behind them. Every other key is passed on to the BIOS's
// handler, which types it (Esc, v) and acknowledges the interrupt.
void newKeyboardInterrupt() {
    const uint8_t code = pc::inportb(keyboardData);
    const uint8_t key = code & ~breakBit;
    keyIsDown[key].store((code & breakBit) == 0);
    if (isWalkKey(key)) {
        pc::outportb(picCommand, endOfInterrupt);
        return;
    }
    pc::chainInterrupt(&oldKeyboardHandler);
}

bool down(uint8_t makeCode) {
    return keyIsDown[makeCode].load();
}

int16_t asSigned(uint16_t r) {
    return static_cast<int16_t>(r);
}

// The mouse's motion since the last step while its left button is held: a drag.
void mouseDrag(int* dx, int* dy) {
    *dx = *dy = 0;
    if (!mousePresent) return;
    pc::Registers regs;
    regs.ax = 0x0003;
    pc::int33(regs);
    const bool left = (regs.bx & 1) != 0;
    regs = {};
    regs.ax = 0x000B;
    pc::int33(regs);
    if (!left) return;
    *dx = asSigned(regs.cx);
    *dy = asSigned(regs.dx);
}

walk::Controls heldNow() {
    walk::Controls c;
    c.forward = down(make::up) || down(make::w);
    c.back = down(make::down) || down(make::s);
    c.turnLeft = down(make::left) || down(make::a);
    c.turnRight = down(make::right) || down(make::d);
    c.stepLeft = down(make::comma) || down(make::q);
    c.stepRight = down(make::period) || down(make::e);
    c.lookUp = down(make::pageUp);
    c.lookDown = down(make::pageDown);
    c.home = down(make::home);
    return c;
}

}  // namespace

void walkInit() {
    camera = {};
    started = false;
    heldSinceLastStep = {};
    raytraceSetCamera0(&camera);
    pc::Registers regs;
    pc::int33(regs);  // AX = 0: reset
    mousePresent = regs.ax == 0xFFFF;
    if (handlerInstalled) return;
    for (std::atomic<bool>& key : keyIsDown) key.store(false);
    pc::getProtectedModeVector(keyboardVector, &oldKeyboardHandler);
    newKeyboardHandler.pmOffset = newKeyboardInterrupt;
    newKeyboardHandler.pmSelector = pc::codeSelector();
    pc::allocateIretWrapper(&newKeyboardHandler);
    pc::setProtectedModeVector(keyboardVector, &newKeyboardHandler);
    handlerInstalled = true;
}

void walkDeinit() {
    if (!handlerInstalled) return;
    pc::setProtectedModeVector(keyboardVector, &oldKeyboardHandler);
    handlerInstalled = false;
}

void walkStep(uint32_t time) {
    const walk::Controls now = heldNow();
    int dragX = 0, dragY = 0;
    mouseDrag(&dragX, &dragY);
    if (started) {
        const double seconds = (time - lastTime) / 1000.0;  // unsigned: right across a wrap
        camera =
            walk::move(camera, heldSinceLastStep, seconds, dragX, dragY, raytrac0::hallShapes());
    }
    started = true;
    lastTime = time;
    heldSinceLastStep = now;
    raytraceSetCamera0(&camera);
}

raytrac0::HallCamera walkCamera() {
    return camera;
}
