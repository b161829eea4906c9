// The 100 Hz millisecond timer: channel 0 of the timer chip reprogrammed from 18.2 Hz,
// IRQ 0 taken over by a handler that counts ticks, and the frame-rate counter on top.
#include "timing/timer.h"

#include <atomic>

#include "platform/pc.h"
#include "timing/tinyfont.h"

namespace {

constexpr uint8_t timerVector = 8;  // IRQ 0
constexpr uint16_t pitCommand = 0x43;
constexpr uint16_t pitChannel0 = 0x40;
constexpr uint16_t picCommand = 0x20;
constexpr uint8_t endOfInterrupt = 0x20;
constexpr uint8_t channel0RateGenerator = 0x34;  // channel 0, low then high byte, mode 2

// Advanced only by the handler, which runs on the machine's timer thread; every reader
// takes it with one load.
std::atomic<uint32_t> timeValue{0};
bool timerInterruptInit = false;
pc::HandlerRecord oldTimerHandler;
pc::HandlerRecord newTimerHandler;

uint32_t startingFpsTime = 0;
uint32_t nFrames = 0;

// One increment and the end of interrupt; the BIOS's own handler is not chained to.
void newTimerInterrupt() {
    timeValue.fetch_add(1);
    pc::outportb(picCommand, endOfInterrupt);
}

void setTimerDivisor(uint8_t low, uint8_t high) {
    pc::disable();
    pc::outportb(pitCommand, channel0RateGenerator);
    pc::outportb(pitChannel0, low);
    pc::outportb(pitChannel0, high);
    pc::enable();
}

}  // namespace

void initTimer() {
    if (timerInterruptInit) return;
    pc::getProtectedModeVector(timerVector, &oldTimerHandler);
    newTimerHandler.pmOffset = newTimerInterrupt;
    newTimerHandler.pmSelector = pc::codeSelector();
    pc::allocateIretWrapper(&newTimerHandler);
    // The handler is in place before the faster rate starts.
    pc::setProtectedModeVector(timerVector, &newTimerHandler);
    setTimerDivisor(0x9B, 0x2E);  // 11,931: 100.007 Hz
    timerInterruptInit = true;
}

void deinitTimer() {
    if (!timerInterruptInit) return;
    // The standard rate is back before the old handler serves IRQ 0 again.
    setTimerDivisor(0x00, 0x00);  // 65,536: 18.2065 Hz
    pc::setProtectedModeVector(timerVector, &oldTimerHandler);
    timerInterruptInit = false;
}

uint32_t getTime() {
    return timeValue.load() * 10u;
}

void setTimerTicks(uint32_t ticks) {
    timeValue.store(ticks);
}

void drawFps(Screen* screen) {
    static int32_t fps = 0;

    const uint32_t now = timeValue.load() * 10u;
    const uint32_t elapsed = now - startingFpsTime;  // unsigned: right across a wrap
    ++nFrames;
    if (elapsed >= 1000) {
        fps = static_cast<int32_t>((nFrames * 1000u) / elapsed);
        startingFpsTime = now;
        nFrames = 0;
    }
    drawNumber(8, 8, fps, screen);
}
