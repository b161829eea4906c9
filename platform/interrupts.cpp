// The interrupt flag, the interrupt controller's IRQ 0 (timer) and IRQ 1 (keyboard)
// lines, and the DPMI host's protected-mode vectors and interrupt wrappers, with the BIOS's
// own handlers on vectors 8 and 9.
//
// An IRQ as the PIC sees it: a request (at most one pending per line, like the request
// register) is delivered when the interrupt flag is set, no handler is running and neither
// it nor a line of higher priority (IRQ 0 before IRQ 1) is in service, i.e. delivered and
// not yet acknowledged by an end-of-interrupt (0x20 to port 0x20). The handler runs on the
// thread that delivers: the timer thread for ticks that come due, a host's thread for a key
// (keyboard_controller.cpp), the caller of enable() or of the EOI write for a held-back
// one, the caller of deliverTick() by hand. While it runs the registers lock is released,
// so the handler may use the ports; cli / sti inside a handler are undone by its interrupt
// return, so they change nothing here.
//
// The BIOS's handlers are not routines: delivery recognises their records and does the
// BIOS's work under the lock (count a time-of-day tick; put a key's code into the keyboard
// buffer), then acknowledges at once. A handler may chain to the record it replaced
// (pc::chainInterrupt), as a program that passes an interrupt on does.
#include <atomic>
#include <condition_variable>
#include <vector>

#include "platform/bus.h"

namespace {

using machine::bus::Lock;

constexpr int lineCount = 2;
constexpr uint8_t lineVector[lineCount] = {8, 9};  // IRQ 0, IRQ 1
constexpr int timerLine = 0;
constexpr int keyboardLine = 1;
constexpr uint16_t programSelector = 0x00A7;  // any fixed nonzero selector will do
constexpr uint16_t biosSelector = 0xF000;
constexpr uint32_t biosTimerWrapper = 0xFFFF0008;  // the BIOS handlers need no DPMI wrapper
constexpr uint32_t biosKeyboardWrapper = 0xFFFF0009;

// The BIOS's time-of-day and keyboard services: never called (see above), only their
// addresses name them.
void biosTimerEntry() {}
void biosKeyboardEntry() {}

bool interruptFlag = true;
bool requested[lineCount] = {};  // pending
bool inService[lineCount] = {};  // delivered, not yet acknowledged
bool handlerRunning = false;
std::condition_variable handlerDone;
thread_local bool inHandler = false;

std::array<pc::HandlerRecord, 256> vectors{};
std::vector<void (*)()> wrappers;  // wrapper id n calls wrappers[n - 1]

std::atomic<uint32_t> biosTickCount{0};
std::atomic<uint64_t> deliveredCount{0};
std::atomic<uint64_t> faultCount{0};

bool isBiosTimer(const pc::HandlerRecord& record) {
    return record.pmOffset == &biosTimerEntry && record.pmSelector == biosSelector;
}
bool isBiosKeyboard(const pc::HandlerRecord& record) {
    return record.pmOffset == &biosKeyboardEntry && record.pmSelector == biosSelector;
}

// The routine a record's wrapper calls, or null when the record has no wrapper of ours.
void (*wrappedRoutine(const pc::HandlerRecord& record))() {
    if (record.wrapper == 0 || record.wrapper > wrappers.size()) return nullptr;
    return wrappers[record.wrapper - 1];
}

// The BIOS's service of a record of its own; false for any other record.
bool biosService(const Lock& lock, const pc::HandlerRecord& record) {
    if (isBiosTimer(record)) {
        ++biosTickCount;
        return true;
    }
    if (isBiosKeyboard(record)) {
        machine::bus::biosKeyboardService(lock);
        return true;
    }
    return false;
}

// The line to deliver next, or -1: the highest-priority request above every line in
// service.
int nextLine() {
    for (int line = 0; line < lineCount; ++line) {
        if (inService[line]) return -1;
        if (requested[line]) return line;
    }
    return -1;
}

// Delivers IRQs for as long as one is pending and may be delivered.
bool dispatch(Lock& lock) {
    bool delivered = false;
    while (interruptFlag && !handlerRunning) {
        const int line = nextLine();
        if (line < 0) break;
        requested[line] = false;
        const pc::HandlerRecord record = vectors[lineVector[line]];
        // The BIOS's own acknowledge at once.
        const bool bios = biosService(lock, record);
        void (*routine)() = bios ? nullptr : wrappedRoutine(record);
        if (!bios && routine == nullptr) {
            ++faultCount;  // a real PC would crash here; this one refuses the jump
        } else if (line == timerLine) {
            ++deliveredCount;
            delivered = true;
        }
        if (routine != nullptr) {
            inService[line] = true;
            handlerRunning = true;
            lock.unlock();
            inHandler = true;
            routine();
            inHandler = false;
            lock.lock();
            handlerRunning = false;
            handlerDone.notify_all();
        }
        if (line == keyboardLine) machine::bus::keyboardInterruptDone(lock);
    }
    return delivered;
}

// A non-specific EOI: the highest-priority line in service is acknowledged.
void endOfInterrupt() {
    for (bool& line : inService) {
        if (line) {
            line = false;
            return;
        }
    }
}

}  // namespace

namespace machine::bus {

void resetInterrupts(const Lock&) {
    interruptFlag = true;
    for (int line = 0; line < lineCount; ++line) requested[line] = inService[line] = false;
    vectors.fill({});
    vectors[lineVector[timerLine]] =
        pc::HandlerRecord{&biosTimerEntry, biosSelector, biosTimerWrapper};
    vectors[lineVector[keyboardLine]] =
        pc::HandlerRecord{&biosKeyboardEntry, biosSelector, biosKeyboardWrapper};
    wrappers.clear();
    biosTickCount = 0;
    deliveredCount = 0;
    faultCount = 0;
}

bool raiseIrq0(Lock& lock) {
    requested[timerLine] = true;
    return dispatch(lock);
}

void requestIrq1(const Lock&) {
    requested[keyboardLine] = true;
}

void deliverPending(Lock& lock) {
    dispatch(lock);
}

bool picWrite(Lock& lock, uint16_t port, uint8_t value) {
    if (port != 0x20) return false;
    // Non-specific EOI, or the specific EOI of level 0 or 1; other commands are not modelled.
    if (value == 0x20) {
        endOfInterrupt();
    } else if (value == 0x60 || value == 0x61) {
        inService[value - 0x60] = false;
    } else {
        return true;
    }
    dispatch(lock);
    return true;
}

}  // namespace machine::bus

namespace machine {

bool interruptsEnabled() {
    auto lock = bus::lockRegisters();
    return interruptFlag;
}

pc::HandlerRecord vector(uint8_t number) {
    auto lock = bus::lockRegisters();
    return vectors[number];
}

bool isBiosTimerHandler(const pc::HandlerRecord& record) {
    return isBiosTimer(record);
}
bool isBiosKeyboardHandler(const pc::HandlerRecord& record) {
    return isBiosKeyboard(record);
}
uint32_t biosTicks() {
    return biosTickCount;
}
uint64_t irqsDelivered() {
    return deliveredCount;
}
uint64_t handlerFaults() {
    return faultCount;
}

bool irqPending() {
    auto lock = bus::lockRegisters();
    return requested[timerLine];
}

bool deliverTick() {
    auto lock = bus::lockRegisters();
    return bus::tick(lock);
}

}  // namespace machine

namespace pc {

void disable() {
    if (inHandler) return;
    auto lock = machine::bus::lockRegisters();
    handlerDone.wait(lock, [] { return !handlerRunning; });
    interruptFlag = false;
}

void enable() {
    if (inHandler) return;
    auto lock = machine::bus::lockRegisters();
    interruptFlag = true;
    dispatch(lock);
}

uint16_t codeSelector() {
    return programSelector;
}

int getProtectedModeVector(uint8_t vector, HandlerRecord* out) {
    if (out == nullptr) return -1;
    auto lock = machine::bus::lockRegisters();
    *out = vectors[vector];
    return 0;
}

int setProtectedModeVector(uint8_t vector, const HandlerRecord* handler) {
    if (handler == nullptr) return -1;
    auto lock = machine::bus::lockRegisters();
    vectors[vector] = *handler;
    return 0;
}

void chainInterrupt(const HandlerRecord* handler) {
    if (handler == nullptr) return;
    auto lock = machine::bus::lockRegisters();
    if (biosService(lock, *handler)) {
        endOfInterrupt();  // the BIOS's own; the next IRQ waits for the running handler's end
        return;
    }
    void (*routine)() = wrappedRoutine(*handler);
    if (routine == nullptr) {
        ++faultCount;
        return;
    }
    lock.unlock();
    routine();
}

int allocateIretWrapper(HandlerRecord* handler) {
    if (handler == nullptr || handler->pmOffset == nullptr) return -1;
    auto lock = machine::bus::lockRegisters();
    wrappers.push_back(handler->pmOffset);
    handler->wrapper = static_cast<uint32_t>(wrappers.size());
    return 0;
}

}  // namespace pc
