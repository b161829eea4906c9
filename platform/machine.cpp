// The virtual PC: power, and how its threads meet.
//
// Threads.
// - The CPU thread runs the program and is the only caller of pc.h (the program writes
//   display memory, the window at 0xA0000 and the text page, directly, without locks).
// - The timer thread (TimerMode::real) raises IRQ 0 at the programmed rate and runs the
//   handler installed on vector 8. A held-back IRQ 0 is delivered by whichever thread
//   releases it: the CPU thread at pc::enable() or at its EOI write, a test at
//   deliverTick(). So a handler may run on the timer thread or on the thread that
//   released it, never two at once, and never while the CPU thread is between
//   pc::disable() and pc::enable(): disable() waits for a running handler to finish.
// - Hosts and tests call machine.h from any other thread (scan-out, keyboard).
//
// Locks. One mutex guards every device register (video state, DAC, PIT, PIC, vectors, the
// logs); it is released while an interrupt handler runs, so the handler may use the ports.
// The keyboard buffer has its own mutex and condition variables, so that the idle wait in
// keyWaiting() never holds up the timer. Counters read without the lock (ticks, IRQs,
// display generation) are atomics.
//
// The one race. Scan-out (scanOut(), lastGraphicsFrame(), videoMemory()) reads display
// memory while the CPU thread may be writing it, as a CRT does; a frame may tear. Every
// such read goes through bus::readDisplayMemory() in memory.cpp, the single place the
// thread sanitizer is told to ignore.
#include "platform/bus.h"

namespace {

std::mutex powerMutex;  // powerOn and powerOff from different threads take turns

}  // namespace

namespace machine {

void powerOn(const Config& config) {
    std::lock_guard power(powerMutex);
    bus::stopTimerThread();
    bus::resetMemory();
    bus::resetKeyboard();
    bus::resetMouse();
    {
        auto lock = bus::lockRegisters();
        bus::resetVideo(lock);
        bus::resetDac(lock);
        bus::resetPit(lock);
        bus::resetInterrupts(lock);
        bus::resetKeyboardController(lock);
        bus::resetLogs(lock);
    }
    bus::resetVga(config);
    if (config.timer == TimerMode::real) bus::startTimerThread();
}

void powerOff() {
    std::lock_guard power(powerMutex);
    bus::stopTimerThread();
}

}  // namespace machine
