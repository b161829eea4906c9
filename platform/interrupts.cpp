// The interrupt flag, the interrupt controller's IRQ 0 line, and the DPMI host's
// protected-mode vectors and interrupt wrappers, with the BIOS's own handler on vector 8.
//
// IRQ 0 as the PIC sees it: a request (at most one pending, like the request register) is
// delivered when the interrupt flag is set, no handler is running and the previous IRQ 0
// was acknowledged by an end-of-interrupt (0x20 to port 0x20). The handler runs on the
// thread that delivers: the timer thread for ticks that come due, the caller of enable()
// or of the EOI write for a held-back one, the caller of deliverTick() by hand. While it
// runs the registers lock is released, so the handler may use the ports; cli / sti inside
// a handler are undone by its interrupt return, so they change nothing here.
#include <atomic>
#include <condition_variable>
#include <vector>

#include "platform/bus.h"

namespace {

using machine::bus::Lock;

constexpr uint8_t timerVector = 8;
constexpr uint16_t programSelector = 0x00A7;  // any fixed nonzero selector will do
constexpr uint16_t biosSelector = 0xF000;
constexpr uint32_t biosWrapper = 0xFFFF0008;  // the BIOS handler needs no DPMI wrapper

// The BIOS's time-of-day service. Never called: delivery recognises the record and does
// the BIOS's work (count a tick, acknowledge) itself, under the lock.
void biosTimerService() {}

bool interruptFlag = true;
bool irqRequested = false;  // IRQ 0 pending
bool irqInService = false;  // delivered, not yet acknowledged
bool handlerRunning = false;
std::condition_variable handlerDone;
thread_local bool inHandler = false;

std::array<pc::HandlerRecord, 256> vectors{};
std::vector<void (*)()> wrappers;  // wrapper id n calls wrappers[n - 1]

std::atomic<uint32_t> biosTickCount{0};
std::atomic<uint64_t> deliveredCount{0};
std::atomic<uint64_t> faultCount{0};

pc::HandlerRecord biosRecord() {
    return {&biosTimerService, biosSelector, biosWrapper};
}

bool isBios(const pc::HandlerRecord& record) {
    return record.pmOffset == &biosTimerService && record.pmSelector == biosSelector;
}

// The routine a record's wrapper calls, or null when the record has no wrapper of ours.
void (*wrappedRoutine(const pc::HandlerRecord& record))() {
    if (record.wrapper == 0 || record.wrapper > wrappers.size()) return nullptr;
    return wrappers[record.wrapper - 1];
}

// Delivers IRQ 0 for as long as one is pending and may be delivered.
bool dispatch(Lock& lock) {
    bool delivered = false;
    while (irqRequested && interruptFlag && !irqInService && !handlerRunning) {
        irqRequested = false;
        const pc::HandlerRecord record = vectors[timerVector];
        if (isBios(record)) {
            ++biosTickCount;  // and the BIOS acknowledges at once
            ++deliveredCount;
            delivered = true;
            continue;
        }
        void (*routine)() = wrappedRoutine(record);
        if (routine == nullptr) {
            ++faultCount;  // a real PC would crash here; this one refuses the jump
            continue;
        }
        irqInService = true;
        handlerRunning = true;
        ++deliveredCount;
        lock.unlock();
        inHandler = true;
        routine();
        inHandler = false;
        lock.lock();
        handlerRunning = false;
        handlerDone.notify_all();
        delivered = true;
    }
    return delivered;
}

}  // namespace

namespace machine::bus {

void resetInterrupts(const Lock&) {
    interruptFlag = true;
    irqRequested = irqInService = false;
    vectors.fill({});
    vectors[timerVector] = biosRecord();
    wrappers.clear();
    biosTickCount = 0;
    deliveredCount = 0;
    faultCount = 0;
}

bool raiseIrq0(Lock& lock) {
    irqRequested = true;
    return dispatch(lock);
}

bool picWrite(Lock& lock, uint16_t port, uint8_t value) {
    if (port != 0x20) return false;
    // Non-specific EOI, or the specific EOI of level 0; other commands are not modelled.
    if (value == 0x20 || value == 0x60) {
        irqInService = false;
        dispatch(lock);
    }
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
    return isBios(record);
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
    return irqRequested;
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

int allocateIretWrapper(HandlerRecord* handler) {
    if (handler == nullptr || handler->pmOffset == nullptr) return -1;
    auto lock = machine::bus::lockRegisters();
    wrappers.push_back(handler->pmOffset);
    handler->wrapper = static_cast<uint32_t>(wrappers.size());
    return 0;
}

}  // namespace pc
