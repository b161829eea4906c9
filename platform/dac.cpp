// The VGA DAC: 256 entries of 6-bit red, green, blue.
//
// Port 0x3C8 selects the entry the next writes to 0x3C9 fill; each write keeps its low 6
// bits (the DAC has no more), and after blue the index moves on by itself, 255 wrapping to
// 0. Port 0x3C7 selects an entry to read back through 0x3C9 the same way; reading 0x3C7
// tells which way the DAC was last set (0 write, 3 read) and 0x3C8 gives the write index.
#include "platform/bus.h"

namespace {

std::array<uint8_t, 768> entries{};
uint8_t writeIndex = 0;
uint8_t writeComponent = 0;  // 0 red, 1 green, 2 blue
uint8_t readIndex = 0;
uint8_t readComponent = 0;
bool lastSetForRead = false;

}  // namespace

namespace machine::bus {

void resetDac(const Lock&) {
    entries.fill(0);
    writeIndex = writeComponent = readIndex = readComponent = 0;
    lastSetForRead = false;
}

const std::array<uint8_t, 768>& dacTable(const Lock&) {
    return entries;
}

bool dacWrite(const Lock&, uint16_t port, uint8_t value) {
    switch (port) {
        case 0x3C7:
            readIndex = value;
            readComponent = 0;
            lastSetForRead = true;
            return true;
        case 0x3C8:
            writeIndex = value;
            writeComponent = 0;
            lastSetForRead = false;
            return true;
        case 0x3C9:
            entries[writeIndex * 3 + writeComponent] = value & 0x3F;
            if (++writeComponent == 3) {
                writeComponent = 0;
                ++writeIndex;  // uint8_t: 255 wraps to 0
            }
            bumpGeneration();
            return true;
        default:
            return false;
    }
}

bool dacRead(const Lock&, uint16_t port, uint8_t& value) {
    switch (port) {
        case 0x3C7:
            value = lastSetForRead ? 3 : 0;
            return true;
        case 0x3C8:
            value = writeIndex;
            return true;
        case 0x3C9:
            value = entries[readIndex * 3 + readComponent];
            if (++readComponent == 3) {
                readComponent = 0;
                ++readIndex;
            }
            return true;
        default:
            return false;
    }
}

}  // namespace machine::bus

namespace machine {

std::array<uint8_t, 768> dac() {
    auto lock = bus::lockRegisters();
    return entries;
}

uint8_t dacWriteIndex() {
    auto lock = bus::lockRegisters();
    return writeIndex;
}

}  // namespace machine
