// The millisecond timer as the virtual PC sees it: vector 8, the timer chip's ports, the
// interrupt controller's end of interrupt, and ticks delivered by hand.
#include "timing/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "tests/support/port_writes.h"

namespace {

using Writes = support::PortWrites;
using support::portWrites;

const Writes installWrites = {{0x43, 0x34}, {0x40, 0x9B}, {0x40, 0x2E}};
const Writes removalWrites = {{0x43, 0x34}, {0x40, 0x00}, {0x40, 0x00}};
const Writes endOfInterrupt = {{0x20, 0x20}};

class TimerTest : public ::testing::Test {
  protected:
    void SetUp() override { machine::powerOn({machine::TimerMode::frozen}); }
    void TearDown() override { machine::powerOff(); }
};

TEST_F(TimerTest, TimeIsZeroBeforeInstallation) {
    EXPECT_EQ(getTime(), 0u);
    EXPECT_TRUE(machine::deliverTick());  // the BIOS handler counts it, not the timer
    EXPECT_EQ(getTime(), 0u);
    EXPECT_EQ(machine::biosTicks(), 1u);
}

TEST_F(TimerTest, InstallationSetsTheHandlerAndA100HzRate) {
    initTimer();
    const pc::HandlerRecord handler = machine::vector(8);
    EXPECT_FALSE(machine::isBiosTimerHandler(handler));
    EXPECT_NE(handler.pmOffset, nullptr);
    EXPECT_EQ(handler.pmSelector, pc::codeSelector());
    EXPECT_NE(handler.wrapper, 0u);
    EXPECT_EQ(portWrites(), installWrites);
    EXPECT_EQ(machine::pitDivisor(), 11931u);
    EXPECT_NEAR(machine::irqRateHz(), 100.007, 0.001);
    EXPECT_TRUE(machine::interruptsEnabled());
}

TEST_F(TimerTest, HandlerIsInPlaceBeforeTheRateChanges) {
    // An IRQ 0 held back by the interrupt flag is delivered when the divisor writes end
    // with interrupts enabled again: it must find the new handler already installed.
    pc::disable();
    EXPECT_FALSE(machine::deliverTick());
    initTimer();
    EXPECT_EQ(getTime(), 10u);
    EXPECT_EQ(machine::biosTicks(), 0u);
}

TEST_F(TimerTest, RemovalRestoresTheRateBeforeTheHandler) {
    initTimer();
    machine::clearLogs();
    // Held back across the removal's divisor writes: the handler still installed then
    // takes it, the BIOS handler does not.
    pc::disable();
    EXPECT_FALSE(machine::deliverTick());
    deinitTimer();
    EXPECT_EQ(getTime(), 10u);
    EXPECT_EQ(machine::biosTicks(), 0u);
    Writes expected = removalWrites;
    expected.insert(expected.end(), endOfInterrupt.begin(), endOfInterrupt.end());
    EXPECT_EQ(portWrites(), expected);
    EXPECT_TRUE(machine::isBiosTimerHandler(machine::vector(8)));
    EXPECT_EQ(machine::pitDivisor(), 65536u);
    EXPECT_TRUE(machine::interruptsEnabled());
}

TEST_F(TimerTest, SecondInstallationDoesNothing) {
    initTimer();
    const pc::HandlerRecord handler = machine::vector(8);
    initTimer();
    EXPECT_EQ(portWrites(), installWrites);
    EXPECT_EQ(machine::vector(8).wrapper, handler.wrapper);
    // The handler saved for removal is still the BIOS's, not the timer's own.
    deinitTimer();
    EXPECT_TRUE(machine::isBiosTimerHandler(machine::vector(8)));
}

TEST_F(TimerTest, RemovalWithoutInstallationChangesNothing) {
    deinitTimer();
    EXPECT_TRUE(portWrites().empty());
    EXPECT_TRUE(machine::isBiosTimerHandler(machine::vector(8)));
    EXPECT_EQ(machine::pitDivisor(), 65536u);
}

TEST_F(TimerTest, EachTickCountsTenMillisecondsAndIsAcknowledged) {
    initTimer();
    machine::clearLogs();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(machine::deliverTick());
    EXPECT_EQ(getTime(), 30u);
    EXPECT_EQ(machine::biosTicks(), 0u);  // the BIOS handler is not chained to
    EXPECT_EQ(portWrites(), (Writes{{0x20, 0x20}, {0x20, 0x20}, {0x20, 0x20}}));
    EXPECT_EQ(machine::handlerFaults(), 0u);
}

TEST_F(TimerTest, AfterRemovalTheBiosCountsAndTheTimeIsKept) {
    initTimer();
    machine::deliverTick();
    deinitTimer();
    machine::deliverTick();
    machine::deliverTick();
    EXPECT_EQ(machine::biosTicks(), 2u);
    EXPECT_EQ(getTime(), 10u);
    // A new installation goes on from the same count.
    initTimer();
    machine::deliverTick();
    EXPECT_EQ(getTime(), 20u);
}

TEST_F(TimerTest, TimeWrapsModulo2To32) {
    initTimer();
    setTimerTicks(429496729);
    EXPECT_EQ(getTime(), 4294967290u);
    machine::deliverTick();  // tick 429,496,730
    EXPECT_EQ(getTime(), 4u);
}

// IRQ 0 at 100 Hz on the machine's own timer thread: the count advances by itself, and the
// BIOS handler takes over again after removal.
TEST(RealTimer, TicksArriveOnTheTimerThread) {
    machine::powerOn({machine::TimerMode::real});
    initTimer();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (getTime() < 30 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(getTime(), 30u);
    deinitTimer();
    const uint32_t stopped = getTime();
    const uint32_t biosBefore = machine::biosTicks();
    while (machine::biosTicks() == biosBefore && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(machine::biosTicks(), biosBefore);
    EXPECT_EQ(getTime(), stopped);
    machine::powerOff();
}

}  // namespace
