// What the devices of the virtual PC share inside platform/: the one lock that guards
// every device register, the two memories, and each device's entry points for the port
// dispatcher, the video BIOS and power-on. Not for the program, hosts or tests.
//
// A function that takes `const Lock&` must be called with the registers lock held; one
// that takes `Lock&` may release it for a while (to run an interrupt handler).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>

#include "platform/machine.h"
#include "platform/pc.h"

namespace machine::bus {

using Lock = std::unique_lock<std::mutex>;
Lock lockRegisters();

// ---- memory ----
constexpr std::size_t videoSize = 2u << 20;  // 2 MiB: room for 1280 x 1024 x 8
constexpr std::size_t bankSize = 1u << 16;
constexpr std::size_t textPageSize = 0x8000;  // 0xB8000 .. 0xBFFFF
uint8_t* conventional();
uint8_t* video();
void resetMemory();
// Copies display memory the CPU thread may be writing right now. The single deliberate
// data race of the machine: see memory.cpp.
void readDisplayMemory(uint8_t* dst, const uint8_t* src, std::size_t n);

// ---- power-on resets, each with the registers lock held ----
void resetVideo(const Lock&);
void resetDac(const Lock&);
void resetPit(const Lock&);
void resetInterrupts(const Lock&);
void resetLogs(const Lock&);
void resetKeyboard();  // the keyboard buffer has its own lock
void resetKeyboardController(const Lock&);
void resetMouse();  // its own lock

// ---- port handlers: write returns false / read returns false when the port is not theirs
bool dacWrite(const Lock&, uint16_t port, uint8_t value);
bool dacRead(const Lock&, uint16_t port, uint8_t& value);
const std::array<uint8_t, 768>& dacTable(const Lock&);
bool pitWrite(const Lock&, uint16_t port, uint8_t value);
bool picWrite(Lock&, uint16_t port, uint8_t value);  // an EOI may deliver a pending IRQ
// Port 0x60: the keyboard controller's output buffer.
bool keyboardControllerRead(const Lock&, uint16_t port, uint8_t& value);

// ---- VGA status, its beam clock and the present hook (vga.cpp; its own lock) ----
void resetVga(const Config& config);
// Port 0x3DA; may sleep when polled repeatedly. Called without the registers lock.
uint8_t vgaStatusRead();

// ---- interrupts ----
// IRQ 0 comes due: requested, and delivered now on the calling thread when the interrupt
// flag and the in-service state allow (else it stays pending, at most one). Returns
// whether any IRQ 0 was delivered.
bool raiseIrq0(Lock&);
// One tick of the timer chip: adds the divisor to the machine's clock, then raiseIrq0.
bool tick(Lock&);

// IRQ 1 comes due (keyboard_controller.cpp); delivered at the next deliverPending, or as
// soon as the interrupt flag and the lines in service allow.
void requestIrq1(const Lock&);
// Delivers what is pending and may be delivered now, on the calling thread.
void deliverPending(Lock&);

// ---- keyboard controller and BIOS keyboard service ----
// The BIOS's vector-9 service: reads the output buffer and, for a make code that carries a
// key code, puts it into the BIOS keyboard buffer.
void biosKeyboardService(const Lock&);
// After each IRQ 1 has been handled: the keyboard sends its next byte, if any.
void keyboardInterruptDone(const Lock&);
// Into the BIOS keyboard buffer (keyboard.cpp), as the BIOS's handler or int 16h puts them.
void pushKeyCodes(std::initializer_list<uint8_t> codes);

// ---- timer thread ----
void startTimerThread();
void stopTimerThread();

// ---- logs and display generation ----
void logBiosCall(const Lock&, const pc::Registers& regs);
void logPortWrite(const Lock&, uint16_t port, uint8_t value);
void bumpGeneration();

}  // namespace machine::bus
