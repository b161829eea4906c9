// The virtual PC as hosts and tests see it: power, observation and the hands-on controls
// a real PC's user would have (keyboard) plus those a test bench needs (ticks by hand,
// a port log). The program never includes this header.
//
// Threads: the CPU thread runs the program and calls pc.h; the timer thread delivers
// IRQ 0; hosts call scanOut() and the keyboard from the main thread. Every function here
// is safe from any thread. The one deliberate race is scan-out reading display memory
// while the CPU thread writes it, as a CRT does (a frame may tear); it is confined to
// readDisplayMemory() in platform/memory.cpp and annotated for the thread sanitizer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace machine {

enum class TimerMode {
    real,      // IRQ 0 at 1,193,182 / divisor Hz on the timer thread
    frozen,    // IRQ 0 never fires by itself; deliverTick() still works
    perFrame,  // IRQ 0 once for each frame the program presents (pc::framePresented)
};

// The clock of the VGA's beam (the input status register, port 0x3DA).
enum class VideoClock {
    real,    // runs with this computer's steady clock from power-on
    manual,  // stands still until advanceVideoClock / advanceVideoClockToAwaitedEdge
};

struct Config {
    TimerMode timer = TimerMode::real;
    VideoClock video = VideoClock::real;
    // Called on the CPU thread after each frame the program presents (after the per-frame
    // tick), with timerClocks() as it was when the frame was presented. It may type keys
    // and sleep; it must not call pc.h.
    std::function<void(uint64_t presentedAt)> onPresent = nullptr;
};

// Resets every device to its power-on state (text mode 3, DAC zero, PIT divisor 65536,
// the BIOS handlers on vectors 8 and 9, empty keyboard, empty logs) and starts the timer thread.
void powerOn(const Config& config = {});
// Stops the timer thread. Safe to call twice or without powerOn.
void powerOff();

// ---- video ----
struct VideoState {
    uint16_t mode = 3;  // BIOS mode number, or VESA mode number when vesa is set
    bool vesa = false;
    uint16_t bank = 0;  // position of VESA window A, in 64 KiB banks
};
VideoState videoState();

// What the screen shows now. Graphics: width x height pixels; 8-bit modes give palette
// indices and the DAC, the 16-bit mode gives rgb565. Text mode: the 80 x 25 cells of the
// text page (character, attribute) and the DAC.
struct ScanOut {
    enum class Kind { text, indexed8, rgb565 } kind = Kind::text;
    uint16_t mode = 3;
    bool vesa = false;
    int width = 0;                   // pixels, or 80 text columns
    int height = 0;                  // pixels, or 25 text rows
    std::vector<uint8_t> indices;    // indexed8: width x height; text: 2 bytes per cell
    std::vector<uint16_t> rgb565;    // rgb565: width x height
    std::array<uint8_t, 768> dac{};  // 6-bit red, green, blue of the 256 entries
};
ScanOut scanOut();
// The last graphics frame the screen showed before a mode set left graphics (taken at
// that mode set), or the current one when still in graphics; kind text when there was none.
ScanOut lastGraphicsFrame();
// Bumped on mode sets, DAC writes and bank moves. The program writes display memory
// directly, which no counter can see, so a host that wants to skip identical frames must
// still compare scan-outs; this only tells that the mode or the colours changed.
uint64_t displayGeneration();

std::array<uint8_t, 768> dac();
uint8_t dacWriteIndex();
// At least 1280 x 1024 bytes; the live window is written back into its bank first. Read it
// while the CPU thread is not calling the video BIOS (a window move rewrites it).
const uint8_t* videoMemory();
std::size_t videoMemorySize();
uint8_t* conventionalMemory();  // 1 MiB
bool nearPointersEnabled();     // between pc::enableNearPointers and its end
constexpr uint32_t conventionalSize = 1u << 20;
constexpr uint32_t graphicsWindow = 0xA0000;
constexpr uint32_t textPage = 0xB8000;

// ---- BIOS call log (int 10h, in order) ----
struct BiosCall {
    uint16_t ax, bx, dx;
};
std::vector<BiosCall> biosCalls();

// ---- ports ----
struct PortWrite {
    uint16_t port;
    uint8_t value;
};
std::vector<PortWrite> portWrites();  // every outportb since powerOn / clearLogs, in order
void clearLogs();                     // port writes and BIOS calls
// Each log keeps its first 1,048,576 entries (a long run would grow it without bound);
// entries left out since powerOn / clearLogs are counted here.
uint64_t droppedLogEntries();

// ---- timer and interrupts ----
uint32_t pitDivisor();  // 1 .. 65536 (a programmed 0 reads as 65536)
double irqRateHz();     // 1,193,182 / divisor
bool interruptsEnabled();
pc::HandlerRecord vector(uint8_t number);
bool isBiosTimerHandler(const pc::HandlerRecord& record);
uint32_t biosTicks();      // time-of-day ticks counted by the BIOS's own vector 8 handler
uint64_t irqsDelivered();  // IRQ 0 delivered to any handler, the BIOS's included
// Deliveries refused because vector 8 held a record without an interrupt wrapper from
// pc::allocateIretWrapper (a plain routine cannot return from an interrupt): a real PC
// would crash; this one does not call the routine and counts the fault here.
uint64_t handlerFaults();
bool irqPending();  // an IRQ 0 is waiting for the interrupt flag or an EOI
// Delivers one IRQ 0 now, on the calling thread, if the interrupt flag allows it and the
// previous one was acknowledged (or it is the BIOS handler); returns whether it was.
// Otherwise the IRQ stays pending (at most one) and is delivered at pc::enable() or at the
// EOI that allows it, on the thread that makes that call.
bool deliverTick();

// Input clocks of the timer chip counted over every IRQ 0 raised since powerOn (each adds
// the divisor in force): the virtual PC's clock. 1,193,182 a second.
uint64_t timerClocks();
constexpr uint64_t timerClockHz = 1'193'182;

// ---- VGA beam: the input status register (port 0x3DA) ----
// Every mode is timed as mode 13h: a 25.175 MHz dot clock, 800 dots a line, 449 lines a
// frame (70.09 Hz). Lines 0..399 are shown, dots 0..639 of each; vertical retrace is lines
// 412 and 413. Bit 3 of the register is set during vertical retrace, bit 0 whenever the
// beam is outside the shown area (horizontal or vertical blanking).
constexpr uint64_t dotClockHz = 25'175'000;
constexpr uint64_t dotsPerLine = 800;
constexpr uint64_t linesPerFrame = 449;
constexpr uint64_t dotsPerFrame = dotsPerLine * linesPerFrame;
constexpr uint64_t retraceStartLine = 412;
constexpr uint64_t retraceEndLine = 414;
uint64_t videoClockDots();  // dots since power-on
// VideoClock::manual: moves the beam on by `dots`, waking a read that waits for it.
void advanceVideoClock(uint64_t dots);
// VideoClock::manual: waits up to timeoutMs for a read of the status register that sleeps
// until the beam's next change, then moves the beam to that change. Returns whether one did.
bool advanceVideoClockToAwaitedEdge(int timeoutMs);

// ---- keyboard controller: port 0x60, IRQ 1 on vector 9 ----
// A key as the keyboard sends it: its make code (scan code set 1; its break code is the
// make code + 0x80) and what the BIOS's vector-9 handler puts into the keyboard buffer
// for the make: `code`, or 0 then `code` when `extended`; nothing when `code` is 0 and not
// extended (a key with no character of its own).
struct KeyboardKey {
    uint8_t makeCode = 0;
    bool extended = false;
    uint8_t code = 0;
};
// The key goes down (again, for a held key's autorepeat) or up. The byte raises IRQ 1,
// delivered on the calling thread when the interrupt flag allows, else when it is set.
void keyDown(const KeyboardKey& key);
void keyUp(uint8_t makeCode);
bool isBiosKeyboardHandler(const pc::HandlerRecord& record);

// ---- mouse (int 33h) ----
// The mouse moved by (dx, dy) mickeys (right and down positive); the buttons now held
// (bit 0 left, bit 1 right).
void mouseMotion(int dx, int dy);
void mouseButtons(uint8_t held);

// ---- BIOS keyboard buffer ----
// Key codes as the BIOS returns them: a character code 1..255, or 0 then a scan code.
// Stored directly, as int 16h function 5 stores a keystroke: no key is made at the
// controller, so a program's own vector-9 handler does not see them.
void typeKey(uint8_t code);
void typeExtendedKey(uint8_t scanCode);  // queues 0, then scanCode
std::size_t keysPending();
// Empty polls of pc::keyWaiting() that waited because the program was idle (see
// keyboard.cpp) since powerOn.
uint64_t idleKeyWaits();
// Every code the program has read with pc::readKey since powerOn, in order (an extended
// key as 0, then its scan code); the first 1,048,576 are kept.
std::vector<uint8_t> keysRead();
// Blocks until the program's keyboard buffer is empty or timeoutMs passes.
bool waitKeysConsumed(int timeoutMs);
// Test benches: called on the CPU thread as each pc::keyWaiting() begins, with its number
// since power-on (1 for the first); nullptr for none.
using KeyPollHook = void (*)(uint64_t poll);
void setKeyPollHook(KeyPollHook hook);

}  // namespace machine
