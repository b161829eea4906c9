// Port dispatch and the two logs (port writes, video BIOS calls).
//
// Every outportb is logged, then handed to the device that owns the port; ports no device
// owns ignore writes and read as 0xFF, as an empty ISA bus does. The logs are capped so
// that a program left running for days cannot grow them without bound; tests never come
// near the cap, and what was left out is counted.
#include <atomic>
#include <vector>

#include "platform/bus.h"

namespace {

constexpr std::size_t logCap = 1u << 20;
std::mutex registersMutex;
std::vector<machine::PortWrite> portLog;
std::vector<machine::BiosCall> biosLog;
std::atomic<uint64_t> droppedEntries{0};

}  // namespace

namespace machine::bus {

Lock lockRegisters() {
    return Lock(registersMutex);
}

void logPortWrite(const Lock&, uint16_t port, uint8_t value) {
    if (portLog.size() < logCap) {
        portLog.push_back({port, value});
    } else {
        ++droppedEntries;
    }
}

void logBiosCall(const Lock&, const pc::Registers& regs) {
    if (biosLog.size() < logCap) {
        biosLog.push_back({regs.ax, regs.bx, regs.dx});
    } else {
        ++droppedEntries;
    }
}

void resetLogs(const Lock&) {
    portLog.clear();
    biosLog.clear();
    droppedEntries = 0;
}

}  // namespace machine::bus

namespace machine {

std::vector<PortWrite> portWrites() {
    auto lock = bus::lockRegisters();
    return portLog;
}

std::vector<BiosCall> biosCalls() {
    auto lock = bus::lockRegisters();
    return biosLog;
}

uint64_t droppedLogEntries() {
    return droppedEntries;
}

void clearLogs() {
    auto lock = bus::lockRegisters();
    bus::resetLogs(lock);
}

}  // namespace machine

namespace pc {

void outportb(uint16_t port, uint8_t value) {
    auto lock = machine::bus::lockRegisters();
    machine::bus::logPortWrite(lock, port, value);
    if (machine::bus::dacWrite(lock, port, value)) return;
    if (machine::bus::pitWrite(lock, port, value)) return;
    machine::bus::picWrite(lock, port, value);
}

uint8_t inportb(uint16_t port) {
    if (port == 0x3DA) return machine::bus::vgaStatusRead();  // may sleep: no lock held
    auto lock = machine::bus::lockRegisters();
    uint8_t value = 0xFF;
    if (!machine::bus::keyboardControllerRead(lock, port, value))
        machine::bus::dacRead(lock, port, value);
    return value;
}

}  // namespace pc
