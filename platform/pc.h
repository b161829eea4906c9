// The PC services the demo's own code may call: video BIOS, I/O ports, interrupt flag,
// DPMI vectors and wrappers, the BIOS keyboard and conventional memory.
//
// Everything here is served by the virtual PC (machine.h powers it on). All calls come
// from the CPU thread, the one thread that runs the program; the timer interrupt handler
// runs on the machine's timer thread while the CPU thread is held away from it.
#pragma once

#include <cstdint>

namespace pc {

// Registers of a video BIOS call (int 10h). Only the ones the program sets are modelled.
struct Registers {
    uint16_t ax = 0;
    uint16_t bx = 0;
    uint16_t cx = 0;
    uint16_t dx = 0;
};

// int 10h: AX < 0x100 sets a BIOS mode (AH = 0, mode in AL; bit 7 keeps display memory);
// AX = 0x4F02 sets VESA mode BX (bit 15 keeps display memory); AX = 0x4F05 with BX = 0
// moves window A to bank DX. Results come back in the registers as a real BIOS does
// (AX = 0x004F for a supported VESA call); the program never looks.
void int10(Registers& regs);

// The mouse driver (int 33h). AX = 0: reset (AX = 0xFFFF: installed, BX = 2 buttons);
// AX = 3: BX = the buttons held (bit 0 left, bit 1 right); AX = 0x0B: CX, DX = the motion
// in mickeys since the last such call (right and down positive, 16-bit two's complement).
void int33(Registers& regs);

// I/O ports. Ports nothing models read as 0xFF and ignore writes. Port 0x60 reads the
// keyboard controller's last make or break code (IRQ 1 on vector 9 says one came). Port 0x3DA reads
// the VGA's input status (bit 3: vertical retrace, bit 0: blanking); a program that reads it over
// and over without seeing bit 3 change is put to sleep until the beam's next change.
void outportb(uint16_t port, uint8_t value);
uint8_t inportb(uint16_t port);

// cli / sti: while disabled, no interrupt is delivered, and disable() returns only when
// no handler is running.
void disable();
void enable();

// A protected-mode interrupt handler as DPMI describes it: a routine and a selector.
// allocateIretWrapper() fills `wrapper`, which makes the record installable.
struct HandlerRecord {
    void (*pmOffset)() = nullptr;
    uint16_t pmSelector = 0;
    uint32_t wrapper = 0;  // 0: no wrapper (a plain routine cannot be an interrupt handler)
};

uint16_t codeSelector();  // the program's code selector
// Return 0 on success, -1 on failure, as DPMI hosts do.
int getProtectedModeVector(uint8_t vector, HandlerRecord* out);
int setProtectedModeVector(uint8_t vector, const HandlerRecord* handler);
int allocateIretWrapper(HandlerRecord* handler);
// From an interrupt handler: passes the interrupt on to `handler` (the record it replaced),
// as a far call to the old handler with the flags pushed does: its routine runs, or the
// BIOS's own service for a BIOS record, which also acknowledges the interrupt (EOI).
void chainInterrupt(const HandlerRecord* handler);

// BIOS keyboard: true when a code can be read at once; readKey() reads one code without
// echo (an extended key gives 0, then its scan code on the next call) and waits for one
// when the buffer is empty.
bool keyWaiting();
int readKey();

// Tells the virtual PC that a whole frame is now in display memory; the entry calls it
// after each present. No device of the original PC: the virtual PC counts, paces or
// records frames with it (machine::Config), and changes nothing the program can see
// except through the timer when it ticks per frame.
void framePresented();

// Direct access to conventional memory. While enabled, conventional address A is reached
// at program address A - conventionalBase(), computed in unsigned (wrapping) arithmetic.
bool enableNearPointers();
void disableNearPointers();
uintptr_t conventionalBase();

}  // namespace pc
