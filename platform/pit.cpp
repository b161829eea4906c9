// The timer chip's channel 0 and the timer thread that turns its rate into IRQ 0.
//
// Port 0x43 takes a command: channel 0 with access mode lobyte/hibyte (0x34, 0x36, ...)
// resets the byte flip-flop, so the next two writes to port 0x40 are the divisor's low and
// high byte; lobyte-only and hibyte-only access take one byte. A count of 0 means 65,536.
// The new rate starts when the count is complete. Commands for channels 1 and 2, counter
// latches and the operating mode bits are accepted and change nothing (modes 2 and 3 give
// the same IRQ rate).
//
// The timer thread (TimerMode::real) keeps a schedule of ticks at 1,193,182 / divisor Hz
// from the moment the rate was set and raises IRQ 0 at each. When it falls behind (a slow
// handler, a descheduled process) it catches up by at most a few ticks in a row and then
// drops the rest of the backlog, as a PIC that holds one request would.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "platform/bus.h"

namespace {

using machine::bus::Lock;
using Clock = std::chrono::steady_clock;

constexpr uint64_t pitClockHz = 1'193'182;
constexpr uint64_t maxBurst = 4;  // ticks delivered back to back when behind schedule

uint32_t divisor = 65536;
uint8_t accessMode = 3;  // 1 lobyte, 2 hibyte, 3 lobyte then hibyte
bool highByteNext = false;
uint8_t lowByte = 0;
uint64_t rateGeneration = 0;             // bumped whenever a new count is loaded
std::atomic<uint64_t> elapsedClocks{0};  // the machine's clock: divisors of the ticks raised

std::condition_variable timerWake;
bool stopping = false;
std::thread timerThread;

void loadCount(uint32_t count) {
    divisor = count == 0 ? 65536 : count;
    ++rateGeneration;
    timerWake.notify_all();
}

// Time of `clocks` input clocks of the chip, without overflow for years of running.
Clock::duration clocksToTime(uint64_t clocks) {
    const uint64_t ns =
        clocks / pitClockHz * 1'000'000'000 + clocks % pitClockHz * 1'000'000'000 / pitClockHz;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns));
}

void timerLoop() {
    auto lock = machine::bus::lockRegisters();
    uint64_t seenRate = rateGeneration + 1;
    Clock::time_point epoch;
    uint64_t clocks = 0;  // input clocks from epoch to the last tick raised
    while (!stopping) {
        if (seenRate != rateGeneration) {
            seenRate = rateGeneration;
            epoch = Clock::now();
            clocks = 0;
        }
        const Clock::time_point due = epoch + clocksToTime(clocks + divisor);
        if (timerWake.wait_until(lock, due, [&] { return stopping || seenRate != rateGeneration; }))
            continue;
        clocks += divisor;
        machine::bus::tick(lock);  // may run the handler, with the lock released
        const Clock::time_point now = Clock::now();
        if (now - (epoch + clocksToTime(clocks)) > clocksToTime(maxBurst * divisor)) {
            epoch = now;  // too far behind: drop the backlog, keep the rate
            clocks = 0;
        }
    }
}

}  // namespace

namespace machine::bus {

void resetPit(const Lock&) {
    divisor = 65536;
    accessMode = 3;
    highByteNext = false;
    lowByte = 0;
    elapsedClocks = 0;
    ++rateGeneration;
    timerWake.notify_all();
}

bool pitWrite(const Lock&, uint16_t port, uint8_t value) {
    if (port == 0x43) {
        const unsigned channel = value >> 6;
        const unsigned access = (value >> 4) & 3;
        if (channel == 0 && access != 0) {
            accessMode = static_cast<uint8_t>(access);
            highByteNext = false;
        }
        return true;
    }
    if (port != 0x40) return port == 0x41 || port == 0x42;
    switch (accessMode) {
        case 1:
            loadCount(value);
            break;
        case 2:
            loadCount(uint32_t{value} << 8);
            break;
        default:
            if (!highByteNext) {
                lowByte = value;
                highByteNext = true;
            } else {
                highByteNext = false;
                loadCount(lowByte | uint32_t{value} << 8);
            }
    }
    return true;
}

bool tick(Lock& lock) {
    elapsedClocks += divisor;
    return raiseIrq0(lock);
}

void startTimerThread() {
    {
        auto lock = lockRegisters();
        stopping = false;
    }
    timerThread = std::thread(timerLoop);
}

void stopTimerThread() {
    if (!timerThread.joinable()) return;
    {
        auto lock = lockRegisters();
        stopping = true;
        timerWake.notify_all();
    }
    timerThread.join();
}

}  // namespace machine::bus

namespace machine {

uint32_t pitDivisor() {
    auto lock = bus::lockRegisters();
    return divisor;
}

uint64_t timerClocks() {
    return elapsedClocks;
}

double irqRateHz() {
    return static_cast<double>(pitClockHz) / pitDivisor();
}

}  // namespace machine
