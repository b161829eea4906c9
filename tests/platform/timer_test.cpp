// The timer chip, IRQ 0 through the interrupt flag and the EOI, DPMI vectors and wrappers.
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/platform/powered.h"

namespace {

using namespace std::chrono_literals;

using Timer = Powered;

// Atomic because with the real timer the handlers run on the timer thread while the test reads the
// count.
std::atomic<int> calls{0};
// Writing 0x20 to port 0x20 is the end of interrupt. Without it the next tick is held back.
void countAndAcknowledge() {
    ++calls;
    pc::outportb(0x20, 0x20);
}
// Leaves out the end of interrupt on purpose, so a test can send it by hand or see what its
// absence does.
void countOnly() {
    ++calls;
}

// Installs `routine` on vector 8 the way the program does: record, wrapper, vector.
pc::HandlerRecord install(void (*routine)()) {
    // Zeroed before the vector is set: with the real timer the routine may be called as soon as it
    // is in place, and a later reset would lose that call.
    calls = 0;
    pc::HandlerRecord record;
    record.pmOffset = routine;
    record.pmSelector = pc::codeSelector();
    // The wrapper has to exist before the vector is set, because a record without one is refused
    // when a tick arrives.
    EXPECT_EQ(pc::allocateIretWrapper(&record), 0);
    EXPECT_EQ(pc::setProtectedModeVector(8, &record), 0);
    return record;
}

// Command 0x34 announces a low and then a high byte for channel 0. For example 0x9B, 0x2E makes
// 0x2E9B = 11931, about 100 Hz.
void program(std::initializer_list<uint8_t> bytes) {
    pc::outportb(0x43, 0x34);
    for (uint8_t b : bytes) pc::outportb(0x40, b);
}

TEST_F(Timer, DivisorComesFromTheLowThenHighByte) {
    EXPECT_EQ(machine::pitDivisor(), 65536u);  // power-on: the standard 18.2 Hz
    struct Case {
        uint8_t command;
        std::initializer_list<uint8_t> bytes;
        uint32_t divisor;
    };
    const Case cases[] = {
        {0x34, {0x9B, 0x2E}, 11931},
        {0x34, {0x00, 0x00}, 65536},  // 0 counts as 65,536
        {0x36, {0x10, 0x00}, 16},     // square wave: same rate
        {0x34, {0x01}, 65536},        // half a divisor changes nothing yet
        {0x14, {0x20}, 0x20},         // low byte only
        {0x24, {0x20}, 0x2000},       // high byte only
        {0x24, {0x00}, 65536},
        {0xB6, {0x34, 0x12}, 65536},  // channel 2: not channel 0's business
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divisor);
        // A fresh start puts the divisor back to 65536 and forgets a half-sent one, so the cases
        // do not lean on each other. The channel 2 case goes without it and must find the 65536
        // that the case before it left.
        if (c.command != 0xB6) machine::powerOn({machine::TimerMode::frozen});
        pc::outportb(0x43, c.command);
        for (uint8_t b : c.bytes) pc::outportb(c.command == 0xB6 ? 0x42 : 0x40, b);
        EXPECT_EQ(machine::pitDivisor(), c.divisor);
    }
    program({0x9B, 0x2E});
    // The chip counts at about 1193182 Hz: divided by 11931 that is 100.007, and by 65536 it is
    // 18.2065.
    EXPECT_NEAR(machine::irqRateHz(), 100.007, 0.001);
    program({0, 0});
    EXPECT_NEAR(machine::irqRateHz(), 18.2065, 0.0001);
}

TEST_F(Timer, CommandResetsTheByteOrder) {
    pc::outportb(0x43, 0x34);
    pc::outportb(0x40, 0x11);  // low byte, then a new command starts over
    // If the 0x11 still counted as a low byte, 0x9B would complete it as the high one and give
    // 0x9B11 = 39697.
    program({0x9B, 0x2E});
    EXPECT_EQ(machine::pitDivisor(), 11931u);
}

TEST_F(Timer, BiosHandlerServesVectorEightAtPowerOn) {
    const pc::HandlerRecord bios = machine::vector(8);
    EXPECT_TRUE(machine::isBiosTimerHandler(bios));
    EXPECT_EQ(machine::biosTicks(), 0u);
    EXPECT_TRUE(machine::deliverTick());
    EXPECT_TRUE(machine::deliverTick());  // it acknowledges itself
    EXPECT_EQ(machine::biosTicks(), 2u);
    EXPECT_EQ(machine::irqsDelivered(), 2u);
    EXPECT_TRUE(machine::portWrites().empty());  // the BIOS is not the program
}

TEST_F(Timer, SavedRecordPutsTheBiosHandlerBack) {
    pc::HandlerRecord old;
    // Must be read before install() replaces the vector, or there would be nothing to put back.
    ASSERT_EQ(pc::getProtectedModeVector(8, &old), 0);
    const pc::HandlerRecord mine = install(countAndAcknowledge);
    EXPECT_FALSE(machine::isBiosTimerHandler(machine::vector(8)));
    EXPECT_EQ(machine::vector(8).pmOffset, mine.pmOffset);
    machine::deliverTick();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(machine::biosTicks(), 0u);  // the BIOS's count stands still meanwhile

    ASSERT_EQ(pc::setProtectedModeVector(8, &old), 0);
    EXPECT_TRUE(machine::isBiosTimerHandler(machine::vector(8)));
    machine::deliverTick();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(machine::biosTicks(), 1u);
}

TEST_F(Timer, WrappersHaveDistinctNonzeroIds) {
    EXPECT_NE(pc::codeSelector(), 0);
    pc::HandlerRecord a{countOnly, pc::codeSelector(), 0};
    pc::HandlerRecord b{countOnly, pc::codeSelector(), 0};
    ASSERT_EQ(pc::allocateIretWrapper(&a), 0);
    ASSERT_EQ(pc::allocateIretWrapper(&b), 0);
    EXPECT_NE(a.wrapper, 0u);
    EXPECT_NE(b.wrapper, 0u);
    EXPECT_NE(a.wrapper, b.wrapper);
    // A record with no routine in it gets no wrapper. This and the null pointers below are
    // reported as -1.
    pc::HandlerRecord empty;
    EXPECT_EQ(pc::allocateIretWrapper(&empty), -1);
    EXPECT_EQ(pc::allocateIretWrapper(nullptr), -1);
    EXPECT_EQ(pc::getProtectedModeVector(8, nullptr), -1);
    EXPECT_EQ(pc::setProtectedModeVector(8, nullptr), -1);
}

TEST_F(Timer, RoutineWithoutWrapperIsNeverCalled) {
    calls = 0;
    // Two ways to lack a wrapper: the id 0 that means none, and an id that allocateIretWrapper
    // never gave out.
    const pc::HandlerRecord plain{countAndAcknowledge, pc::codeSelector(), 0};
    const pc::HandlerRecord forged{countAndAcknowledge, pc::codeSelector(), 12345};
    for (const pc::HandlerRecord& record : {plain, forged}) {
        ASSERT_EQ(pc::setProtectedModeVector(8, &record), 0);
        EXPECT_FALSE(machine::deliverTick());
    }
    EXPECT_EQ(calls, 0);
    // One fault for each record shows that the second tick was tried and refused too, rather than
    // held back waiting for an end of interrupt from the first.
    EXPECT_EQ(machine::handlerFaults(), 2u);
    EXPECT_EQ(machine::irqsDelivered(), 0u);
}

TEST_F(Timer, CliHoldsTheTickBackUntilSti) {
    install(countAndAcknowledge);
    pc::disable();
    EXPECT_FALSE(machine::interruptsEnabled());
    EXPECT_FALSE(machine::deliverTick());
    EXPECT_FALSE(machine::deliverTick());  // a second one merges: at most one pending
    EXPECT_TRUE(machine::irqPending());
    EXPECT_EQ(calls, 0);
    // The pending tick is delivered before enable() returns, so the count can be checked on the
    // very next lines without waiting.
    pc::enable();
    EXPECT_TRUE(machine::interruptsEnabled());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(machine::irqPending());
    EXPECT_TRUE(machine::deliverTick());
    EXPECT_EQ(calls, 2);
}

TEST_F(Timer, NextTickWaitsForTheEndOfInterrupt) {
    install(countOnly);
    EXPECT_TRUE(machine::deliverTick());
    // The first tick is still in service, since countOnly sends no end of interrupt. This one
    // becomes pending instead of being lost.
    EXPECT_FALSE(machine::deliverTick());
    EXPECT_EQ(calls, 1);
    pc::outportb(0x20, 0x11);  // an initialisation word is no EOI
    EXPECT_EQ(calls, 1);
    pc::outportb(0x20, 0x20);  // the EOI lets the pending one through at once
    EXPECT_EQ(calls, 2);
    pc::outportb(0x20, 0x20);
    EXPECT_EQ(calls, 2);  // nothing pending any more
    EXPECT_TRUE(machine::deliverTick());
    EXPECT_EQ(calls, 3);
}

std::atomic<bool> entered{false};
std::atomic<bool> finished{false};
void slowHandler() {
    entered = true;
    std::this_thread::sleep_for(50ms);
    // Set after the sleep, so whoever sees it true knows that the handler got past its slow part.
    finished = true;
    pc::outportb(0x20, 0x20);
}

TEST_F(Timer, DisableWaitsForARunningHandler) {
    install(slowHandler);
    // Cleared before the tick is sent; the frozen timer cannot start the handler in between.
    entered = finished = false;
    // The tick is sent from a second thread, which leaves this one free to call disable() while
    // the handler sleeps.
    std::thread irq([] { machine::deliverTick(); });
    while (!entered) std::this_thread::yield();
    // The handler has been entered but sleeps for 50 ms. If disable() returned without waiting for
    // it, finished would still be false here.
    pc::disable();
    EXPECT_TRUE(finished);
    pc::enable();
    irq.join();
}

void cliStiInside() {
    ++calls;
    pc::disable();  // undone by the interrupt return: must neither block nor stick
    pc::enable();
    pc::outportb(0x20, 0x20);
}

TEST_F(Timer, CliAndStiInsideAHandlerChangeNothing) {
    install(cliStiInside);
    EXPECT_TRUE(machine::deliverTick());
    EXPECT_TRUE(machine::interruptsEnabled());
    // A second tick gets through only if the first left interrupts enabled and its end of
    // interrupt was accepted.
    EXPECT_TRUE(machine::deliverTick());
    EXPECT_EQ(calls, 2);
}

TEST_F(Timer, FrozenTimerNeverTicksByItself) {
    install(countAndAcknowledge);
    program({0x9B, 0x2E});
    // 50 ms is five periods at the programmed 100 Hz, enough for a running timer to show itself.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(machine::irqsDelivered(), 0u);
}

// ---- the real timer thread; rates are asserted loosely: this is no benchmark ----

class RealTimer : public ::testing::Test {
  protected:
    void SetUp() override { machine::powerOn({machine::TimerMode::real}); }
    void TearDown() override { machine::powerOff(); }
};

// Polls about once a millisecond and returns as soon as the condition holds, so a generous limit
// costs time only on failure. The condition is tried at least once, even if the limit has already
// passed.
template <typename Pred>
bool within(std::chrono::milliseconds limit, Pred pred) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST_F(RealTimer, BiosCountsAtTheStandardRate) {
    // Two ticks at 18.2 Hz take about 110 ms; the rest of the limit is room for a busy machine.
    EXPECT_TRUE(within(2000ms, [] { return machine::biosTicks() >= 2; }));
}

TEST_F(RealTimer, HundredHertzAfterProgrammingTheDivisor) {
    install(countAndAcknowledge);
    program({0x9B, 0x2E});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(within(1000ms, [] { return calls >= 5; }));
    std::this_thread::sleep_for(100ms);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The extra 5 covers ticks from before the clock was started and ones that land between the
    // two readings. Over 0.15 s, for example, at most 20 calls pass.
    EXPECT_LE(calls, seconds * 100.007 + 5);  // never faster than the rate
}

TEST_F(RealTimer, CliHoldsRealTicksBackAndStiDeliversOne) {
    install(countAndAcknowledge);
    program({0x9B, 0x2E});
    ASSERT_TRUE(within(1000ms, [] { return calls >= 1; }));
    pc::disable();
    // Stable from here on: disable() has waited for any running handler and no new one can start.
    const int before = calls;
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(calls, before);
    EXPECT_TRUE(machine::irqPending());
    const auto sti = std::chrono::steady_clock::now();
    pc::enable();
    const int after = calls;
    // Taken after the count was read, so it spans every tick that count can include. With 25 ms
    // gone, 25 / 10 gives 2 and the bound below is before + 4.
    const auto since = std::chrono::steady_clock::now() - sti;
    EXPECT_GE(after, before + 1);  // delivered at sti, on this thread
    // No backlog of the six held back: one, plus what came due since.
    EXPECT_LE(after, before + 2 + since / 10ms);
}

TEST_F(RealTimer, WithoutEndOfInterruptOnlyOneArrives) {
    install(countOnly);
    program({0x9B, 0x2E});
    ASSERT_TRUE(within(1000ms, [] { return calls >= 1; }));
    // Six periods go by with the first tick never acknowledged, so the count must stay at 1.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(calls, 1);
}

// The first call takes 100 ms, ten periods at 100 Hz: the ticks that came due meanwhile
// are not delivered as a burst afterwards.
constexpr int maxCalls = 64;
// Plain, not atomic: the handler thread writes these, and the test may read them only once that
// thread has stopped.
std::chrono::steady_clock::time_point callTimes[maxCalls];
std::chrono::steady_clock::time_point slowCallEnd;
std::thread::id handlerThread;
void slowFirstCall() {
    // The old count is this call's index, so the first call is 0. Calls past the array's end are
    // counted but not timed.
    const int n = calls++;
    if (n < maxCalls) callTimes[n] = std::chrono::steady_clock::now();
    if (n == 0) {
        handlerThread = std::this_thread::get_id();
        std::this_thread::sleep_for(100ms);
        // Taken before the end of interrupt, so a tick let through by it cannot be earlier than
        // this time.
        slowCallEnd = std::chrono::steady_clock::now();
    }
    pc::outportb(0x20, 0x20);
}

TEST_F(RealTimer, FallingBehindDropsTheBacklog) {
    install(slowFirstCall);
    program({0x9B, 0x2E});
    ASSERT_TRUE(within(2000ms, [] { return calls >= 8; }));
    // Stops the timer thread before the plain variables it writes are read. TearDown powers off
    // again, which is allowed.
    machine::powerOff();
    EXPECT_NE(handlerThread, std::this_thread::get_id());  // the timer thread runs it
    int burst = 0;
    // Starts at 1 to leave out the slow call itself. At least 8 calls were made, so a backlog
    // delivered at once would put 7 or more within 3 ms and break the limit of 5.
    for (int i = 1; i < std::min<int>(calls, maxCalls); ++i)
        if (callTimes[i] - slowCallEnd < 3ms) ++burst;
    EXPECT_LE(burst, 5);
}

TEST_F(RealTimer, PowerOffStopsTheTicksAndMayBeRepeated) {
    machine::powerOff();
    const uint32_t ticks = machine::biosTicks();
    // More than two periods at 18.2 Hz, so a timer still running would move the count.
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(machine::biosTicks(), ticks);
    machine::powerOff();
}

}  // namespace
