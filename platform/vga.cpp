// The VGA's input status register (port 0x3DA) and the beam clock behind it, and the
// present hook through which the virtual PC learns that the program showed a frame.
//
// The beam runs 70 frames a second (machine.h gives the timing). A program waits for the
// vertical retrace by reading the register in a loop; so that the wait does not cost a
// whole core, a read that follows many reads without a change of bit 3 sleeps until the
// beam's next change (the start or end of the shown lines or of the retrace). A thread
// that wakes late (the retrace lasts 64 microseconds, less than a sleep's usual
// lateness) and has slept through a start or end of the retrace reads the register as it
// was at that moment, so no retrace is missed.
//
// The beam has its own lock, never held together with the registers lock, and is never
// held while the real clock's sleep runs.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <thread>

#include "platform/bus.h"

namespace {

using Clock = std::chrono::steady_clock;
using machine::dotsPerFrame;
using machine::dotsPerLine;

constexpr uint64_t shownLines = 400;
constexpr uint64_t shownDots = 640;
constexpr unsigned readsBeforeSleeping = 16;
constexpr auto manualWaitLimit = std::chrono::seconds(1);  // then the read returns as is

std::mutex beamMutex;
std::condition_variable beamMoved;       // the manual clock moved
std::condition_variable readerSleeping;  // a read waits for the manual clock
machine::VideoClock clockKind = machine::VideoClock::real;
Clock::time_point epoch = Clock::now();
uint64_t manualDots = 0;
std::optional<uint64_t> awaitedEdge;  // manual clock: the change a sleeping read waits for
uint8_t lastRetrace = 0;
unsigned unchangedReads = 0;

machine::TimerMode timerMode = machine::TimerMode::real;
std::function<void(uint64_t)> presentHook;

uint64_t dotsSince(Clock::duration elapsed) {
    const uint64_t ns = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    constexpr uint64_t nsPerSecond = 1'000'000'000;
    return ns / nsPerSecond * machine::dotClockHz +
           ns % nsPerSecond * machine::dotClockHz / nsPerSecond;
}

Clock::duration timeOfDots(uint64_t dots) {
    constexpr uint64_t nsPerSecond = 1'000'000'000;
    const uint64_t ns = dots / machine::dotClockHz * nsPerSecond +
                        (dots % machine::dotClockHz * nsPerSecond + machine::dotClockHz - 1) /
                            machine::dotClockHz;  // rounded up: never wake before the change
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns));
}

uint64_t nowDots() {
    return clockKind == machine::VideoClock::manual ? manualDots : dotsSince(Clock::now() - epoch);
}

uint8_t statusAt(uint64_t dots) {
    const uint64_t inFrame = dots % dotsPerFrame;
    const uint64_t line = inFrame / dotsPerLine;
    uint8_t value = 0;
    if (line >= machine::retraceStartLine && line < machine::retraceEndLine) value |= 0x08;
    if (line >= shownLines || inFrame % dotsPerLine >= shownDots) value |= 0x01;
    return value;
}

// The first dot after `dots` at which one of `lines` begins (0: the next frame's start).
uint64_t nextLine(uint64_t dots, std::initializer_list<uint64_t> lines) {
    const uint64_t inFrame = dots % dotsPerFrame;
    const uint64_t frameStart = dots - inFrame;
    for (uint64_t line : lines) {
        if (line * dotsPerLine > inFrame) return frameStart + line * dotsPerLine;
    }
    return frameStart + dotsPerFrame + *lines.begin() * dotsPerLine;
}

// The beam's next change: the shown area or the retrace starts or ends.
uint64_t nextEdge(uint64_t dots) {
    return nextLine(dots, {0, shownLines, machine::retraceStartLine, machine::retraceEndLine});
}

// The next start or end of the retrace.
uint64_t nextRetraceChange(uint64_t dots) {
    return nextLine(dots, {machine::retraceStartLine, machine::retraceEndLine});
}

// Notes the read's value; true when bit 3 has stayed the same for long enough to sleep.
bool pollingUnchanged(uint8_t value) {
    if ((value & 0x08) != lastRetrace) {
        lastRetrace = value & 0x08;
        unchangedReads = 0;
        return false;
    }
    return ++unchangedReads > readsBeforeSleeping;
}

}  // namespace

namespace machine::bus {

void resetVga(const Config& config) {
    std::lock_guard lock(beamMutex);
    clockKind = config.video;
    epoch = Clock::now();
    manualDots = 0;
    awaitedEdge.reset();
    lastRetrace = 0;
    unchangedReads = 0;
    timerMode = config.timer;
    presentHook = config.onPresent;
}

uint8_t vgaStatusRead() {
    std::unique_lock lock(beamMutex);
    const uint64_t dots = nowDots();
    const uint8_t value = statusAt(dots);
    if (!pollingUnchanged(value)) return value;

    const uint64_t edge = nextEdge(dots);
    if (clockKind == VideoClock::real) {
        const Clock::time_point due = epoch + timeOfDots(edge);
        lock.unlock();
        std::this_thread::sleep_until(due);
        lock.lock();
    } else {
        awaitedEdge = edge;
        readerSleeping.notify_all();
        beamMoved.wait_for(lock, manualWaitLimit, [&] { return manualDots >= edge; });
        awaitedEdge.reset();
    }
    // A retrace that began (or ended) while the thread overslept is what the read shows.
    const uint64_t woken = nowDots();
    const uint64_t retraceChange = nextRetraceChange(dots);
    const uint8_t woke = statusAt(std::min(woken, retraceChange));
    unchangedReads = 0;
    lastRetrace = woke & 0x08;
    return woke;
}

}  // namespace machine::bus

namespace machine {

uint64_t videoClockDots() {
    std::lock_guard lock(beamMutex);
    return nowDots();
}

void advanceVideoClock(uint64_t dots) {
    std::lock_guard lock(beamMutex);
    manualDots += dots;
    beamMoved.notify_all();
}

bool advanceVideoClockToAwaitedEdge(int timeoutMs) {
    std::unique_lock lock(beamMutex);
    if (!readerSleeping.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [] { return awaitedEdge.has_value(); }))
        return false;
    manualDots = std::max(manualDots, *awaitedEdge);
    awaitedEdge.reset();
    beamMoved.notify_all();
    return true;
}

}  // namespace machine

namespace pc {

void framePresented() {
    const uint64_t presentedAt = machine::timerClocks();
    machine::TimerMode mode;
    std::function<void(uint64_t)> hook;
    {
        std::lock_guard lock(beamMutex);
        mode = timerMode;
        hook = presentHook;
    }
    if (mode == machine::TimerMode::perFrame) {
        auto lock = machine::bus::lockRegisters();
        machine::bus::tick(lock);
    }
    if (hook) hook(presentedAt);
}

}  // namespace pc
