// The BIOS keyboard buffer: typed from any thread, read on the CPU thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "tests/platform/powered.h"

namespace {

using namespace std::chrono_literals;

using Keyboard = Powered;

// An extended key takes two places, a 0 and then its code, so three keys typed make four pending.
TEST_F(Keyboard, CodesComeOutInOrderWithExtendedKeysAsTwo) {
    EXPECT_FALSE(pc::keyWaiting());
    machine::typeKey(27);
    machine::typeExtendedKey(0x48);  // up arrow
    machine::typeKey('v');
    EXPECT_EQ(machine::keysPending(), 4u);
    const int expected[] = {27, 0, 0x48, 'v'};
    for (int code : expected) {
        ASSERT_TRUE(pc::keyWaiting());
        EXPECT_EQ(pc::readKey(), code);
    }
    EXPECT_FALSE(pc::keyWaiting());
    EXPECT_EQ(machine::keysPending(), 0u);
}

TEST_F(Keyboard, ReadLogHoldsWhatTheProgramReadUntilPowerOn) {
    machine::typeExtendedKey(0x3B);  // F1
    machine::typeKey('v');
    EXPECT_TRUE(machine::keysRead().empty());  // typed, not yet read
    // Two reads take the 0 and the 0x3B of the one extended key; the 'v' stays unread and so must
    // be absent from the log.
    pc::readKey();
    pc::readKey();
    EXPECT_EQ(machine::keysRead(), (std::vector<uint8_t>{0, 0x3B}));
    machine::powerOn();
    EXPECT_TRUE(machine::keysRead().empty());
}

TEST_F(Keyboard, ReadKeyWaitsForAKey) {
    std::thread typist([] {
        // The delay lets readKey start on an empty buffer, so that it has to wait.
        std::this_thread::sleep_for(20ms);
        machine::typeKey('x');
    });
    EXPECT_EQ(pc::readKey(), 'x');
    typist.join();
}

TEST_F(Keyboard, WaitKeysConsumedSeesTheProgramRead) {
    EXPECT_TRUE(machine::waitKeysConsumed(0));  // nothing to consume
    machine::typeKey('a');
    // Nobody reads the 'a' yet, so the wait must run out and return false. Below, another thread
    // reads it, and 5000 is just a generous limit.
    EXPECT_FALSE(machine::waitKeysConsumed(10));
    std::thread program([] {
        std::this_thread::sleep_for(10ms);
        pc::readKey();
    });
    EXPECT_TRUE(machine::waitKeysConsumed(5000));
    program.join();
}

TEST_F(Keyboard, IdlePollingStillSeesAKeyTypedMeanwhile) {
    // Asserted before the thread starts, as leaving the test with it unjoined would end the
    // process.
    for (int i = 0; i < 200; ++i) ASSERT_FALSE(pc::keyWaiting());  // well into the idle waits
    std::atomic<bool> seen{false};
    std::thread program([&] {
        while (!pc::keyWaiting()) {
        }
        seen = pc::readKey() == 27;
    });
    std::this_thread::sleep_for(10ms);
    machine::typeKey(27);
    program.join();
    EXPECT_TRUE(seen);
}

// Polls in a tight loop wait for keys only while display memory stands still: a loop
// that draws between its polls is never held up.
TEST_F(Keyboard, OnlyAStillPictureMakesPollsWait) {
    uint8_t* display = programPointer(machine::graphicsWindow);
    ASSERT_TRUE(pc::enableNearPointers());
    const auto drawingEnds = std::chrono::steady_clock::now() + 150ms;  // several checks
    // A count, so no two checks can find the same picture (one byte cycling through seven
    // places repeats every 1,792 draws, and a check that fell on a repeat made a poll wait).
    for (uint32_t i = 0; std::chrono::steady_clock::now() < drawingEnds; ++i) {
        std::memcpy(display, &i, sizeof i);
        ASSERT_FALSE(pc::keyWaiting());
    }
    EXPECT_EQ(machine::idleKeyWaits(), 0u);
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (machine::idleKeyWaits() == 0 && std::chrono::steady_clock::now() < limit)
        ASSERT_FALSE(pc::keyWaiting());
    EXPECT_GT(machine::idleKeyWaits(), 0u);
    pc::disableNearPointers();
}

TEST_F(Keyboard, PowerOnEmptiesTheBuffer) {
    machine::typeKey('q');
    // Powers on again with a key still unread; it must be dropped, not handed to the next program.
    machine::powerOn({machine::TimerMode::frozen});
    EXPECT_EQ(machine::keysPending(), 0u);
    EXPECT_FALSE(pc::keyWaiting());
}

}  // namespace
