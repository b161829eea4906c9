// The keyboard controller: the keyboard's make and break codes (scan code set 1) through
// the output buffer at port 0x60, each raising IRQ 1 (vector 9).
//
// A host makes and breaks keys (machine::keyDown, keyUp) from any thread. The bytes queue
// in the keyboard; the front one sits in the output buffer, IRQ 1 is requested for it, and
// once its handler has run the keyboard sends the next. Reading port 0x60 does not consume
// the byte: a handler that reads it and chains to the BIOS's one, which reads it again,
// sees the same byte, as on a real controller. With the BIOS's own handler on vector 9 a
// make code that carries a key code puts that code into the BIOS keyboard buffer, so
// everything that types keys reaches the program's key reads as before; the BIOS's reads
// of the port are its own, not the program's.
#include <deque>

#include "platform/bus.h"

namespace {

using machine::bus::Lock;

constexpr uint16_t dataPort = 0x60;
constexpr uint8_t breakBit = 0x80;
// Bytes the keyboard holds while the program has not taken the front one (a stuck handler,
// interrupts off): a real keyboard's buffer is smaller; ours is fed by hosts and key lists.
constexpr std::size_t queueCap = 1024;

struct Byte {
    uint8_t value = 0;
    machine::KeyboardKey key;  // makes: what the BIOS puts into its buffer
};

std::deque<Byte> queue;
bool full = false;  // the output buffer holds `output`
Byte output;
uint8_t lastValue = 0;  // read back once the buffer has been emptied

void send(Lock& lock, const Byte& byte) {
    if (queue.size() >= queueCap) return;  // overrun: the keyboard drops it
    queue.push_back(byte);
    if (!full) {
        output = queue.front();
        queue.pop_front();
        full = true;
        machine::bus::requestIrq1(lock);
    }
    machine::bus::deliverPending(lock);
}

}  // namespace

namespace machine::bus {

void resetKeyboardController(const Lock&) {
    queue.clear();
    full = false;
    output = {};
    lastValue = 0;
}

bool keyboardControllerRead(const Lock&, uint16_t port, uint8_t& value) {
    if (port != dataPort) return false;
    value = full ? output.value : lastValue;
    return true;
}

void biosKeyboardService(const Lock&) {
    if (!full || (output.value & breakBit) != 0) return;
    const KeyboardKey& key = output.key;
    if (key.extended) {
        pushKeyCodes({0, key.code});
    } else if (key.code != 0) {
        pushKeyCodes({key.code});
    }
}

void keyboardInterruptDone(const Lock& lock) {
    if (!full) return;
    lastValue = output.value;
    full = false;
    if (queue.empty()) return;
    output = queue.front();
    queue.pop_front();
    full = true;
    requestIrq1(lock);
}

}  // namespace machine::bus

namespace machine {

void keyDown(const KeyboardKey& key) {
    auto lock = bus::lockRegisters();
    send(lock, {static_cast<uint8_t>(key.makeCode & ~breakBit), key});
}

void keyUp(uint8_t makeCode) {
    auto lock = bus::lockRegisters();
    send(lock, {static_cast<uint8_t>(makeCode | breakBit), {}});
}

}  // namespace machine
