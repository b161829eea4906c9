// Keys held down at the keyboard controller: --keys entries with holds played on the
// virtual clock, and the terminal's presses held for a while. A program handler on vector
// 9 records the make and break codes, as a program that reads held keys would.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "host/key_script.h"
#include "host/terminal/held_keys.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace host {
namespace {

// Guards seen, which recordingHandler appends to and takeSeen empties.
std::mutex seenMutex;
std::vector<uint8_t> seen;
// The handler that was on vector 9 before the test's own. It is at file scope because
// recordingHandler takes no arguments.
pc::HandlerRecord biosHandler;

// Notes the code at port 0x60, then passes the interrupt on. Without the chain the codes would
// still be recorded, but the BIOS would enter no keys for readAll to find.
void recordingHandler() {
    {
        // The inner block ends the lock before the chain, so the BIOS handler runs without it.
        std::lock_guard lock(seenMutex);
        seen.push_back(pc::inportb(0x60));
    }
    pc::chainInterrupt(&biosHandler);
}

// Hands over the codes recorded since the last call and empties the list, so each expectation
// covers only the steps just before it.
std::vector<uint8_t> takeSeen() {
    std::lock_guard lock(seenMutex);
    return std::exchange(seen, {});
}

class HeldKeyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        machine::powerOn({machine::TimerMode::frozen});
        seen.clear();
        // The old vector has to be saved before it is replaced; read afterwards, it would be
        // recordingHandler itself, and the chain would call it again.
        pc::getProtectedModeVector(9, &biosHandler);
        pc::HandlerRecord handler;
        handler.pmOffset = recordingHandler;
        pc::allocateIretWrapper(&handler);
        pc::setProtectedModeVector(9, &handler);
    }
    void TearDown() override { machine::powerOff(); }
};

// Empties the BIOS key buffer. An extended key comes out as two values, 0 and then its code, so
// the up arrow gives 0, 0x48.
std::vector<int> readAll() {
    std::vector<int> codes;
    while (pc::keyWaiting()) codes.push_back(pc::readKey());
    return codes;
}

// A key without a colon has hold 0, but writing ":0" is refused, as are signs, fractions and a
// second colon. The longest entry refused, 86400001 ms, is one millisecond over a day.
TEST(KeyScriptParse, HoldsAreWholeMilliseconds) {
    std::vector<ScriptedKey> keys;
    std::string error;
    ASSERT_TRUE(parseKeyScript("up:1500,left:500,v,esc:1", &keys, &error)) << error;
    EXPECT_EQ(keys, (std::vector<ScriptedKey>{{extendedKey(scan::up), 1500},
                                              {extendedKey(scan::left), 500},
                                              {character('v'), 0},
                                              {character(27), 1}}));
    for (const char* bad : {"up:", "up:0", "up:1.5", "up:-1", "up:86400001", "up:1:2", "up:x"}) {
        EXPECT_FALSE(parseKeyScript(bad, &keys, &error)) << bad;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    std::vector<PcKey> plain;
    EXPECT_FALSE(parseKeyList("up:5", &plain, &error));  // a name alone where no clock runs
}

// Shift makes no difference, and 0 means that no key gives the character. F11 shows why a table is
// needed: its extended code is 0x85, but the key sends 0x57.
TEST(KeyMakeCodes, CharactersAndExtendedKeys) {
    EXPECT_EQ(makeCodeOf(character('w')), 0x11);
    EXPECT_EQ(makeCodeOf(character('W')), 0x11);
    EXPECT_EQ(makeCodeOf(character(',')), 0x33);
    EXPECT_EQ(makeCodeOf(character('<')), 0x33);
    EXPECT_EQ(makeCodeOf(character(27)), 0x01);
    EXPECT_EQ(makeCodeOf(character(13)), 0x1C);
    EXPECT_EQ(makeCodeOf(character(3)), 0x2E);  // Ctrl+C: the C key
    EXPECT_EQ(makeCodeOf(extendedKey(scan::pageUp)), 0x49);
    EXPECT_EQ(makeCodeOf(extendedKey(scan::function(11))), 0x57);
    EXPECT_EQ(makeCodeOf(character(200)), 0);
}

TEST_F(HeldKeyTest, ScriptedKeysFollowOneAnotherOnTheClock) {
    // A break code is the make code plus 0x80, so v gives 0x2F, 0xAF. Keys before the first hold
    // are typed at powerOn; up is then held from 40 to 40 + 1000 = 1040.
    KeyScript script({{character('v'), 0},
                      {extendedKey(scan::up), 1000},
                      {character('a'), 0},
                      {extendedKey(scan::left), 500},
                      {character(27), 0}});
    EXPECT_TRUE(script.timed());
    script.powerOn();
    EXPECT_EQ(takeSeen(), (std::vector<uint8_t>{0x2F, 0xAF}));
    script.presented(40);  // the first frame: the first hold begins
    EXPECT_EQ(takeSeen(), (std::vector<uint8_t>{0x48}));
    script.presented(1039);
    EXPECT_TRUE(takeSeen().empty());
    script.presented(1040);  // up released, then `a` typed and left pressed at once
    EXPECT_EQ(takeSeen(), (std::vector<uint8_t>{0xC8, 0x1E, 0x9E, 0x4B}));
    // Left began at 1040 for 500 ms, so this one late call both releases it and types the Esc
    // after it.
    script.presented(5000);
    EXPECT_EQ(takeSeen(), (std::vector<uint8_t>{0xCB, 0x01, 0x81}));
    // A scripted hold does not autorepeat: up was down for 1000 ms and is entered once.
    EXPECT_EQ(readAll(), (std::vector<int>{'v', 0, 0x48, 'a', 0, 0x4B, 27}));
}

TEST_F(HeldKeyTest, AListWithoutHoldsIsTypedAtOnce) {
    KeyScript script({{character(27), 0}, {character('v'), 0}});
    EXPECT_FALSE(script.timed());
    script.powerOn();
    EXPECT_EQ(takeSeen(), (std::vector<uint8_t>{0x01, 0x81, 0x2F, 0xAF}));
    EXPECT_EQ(readAll(), (std::vector<int>{27, 'v'}));
}

TEST_F(HeldKeyTest, TerminalPressesAreHeldUntilTheirAutorepeatStops) {
    using namespace std::chrono_literals;
    HeldKeys held;
    // Times are passed in, so the test never sleeps.
    const auto t0 = HeldKeys::Clock::time_point{} + 1h;
    EXPECT_EQ(held.millisecondsLeft(t0), -1);
    held.press(character('w'), t0);
    held.press(character('w'), t0 + 100ms);  // autorepeat: a make again, the hold renewed
    held.press(extendedKey(scan::left), t0 + 120ms);
    // The repeat at 100 ms keeps w down until 250 ms, and 250 - 120 leaves 130. The nearest
    // release counts; -1 means nothing is held.
    EXPECT_EQ(held.millisecondsLeft(t0 + 120ms), 130);
    held.releaseDue(t0 + 249ms);
    EXPECT_EQ(takeSeen(), (std::vector<uint8_t>{0x11, 0x11, 0x4B}));
    held.releaseDue(t0 + 250ms);
    EXPECT_EQ(takeSeen(), (std::vector<uint8_t>{0x91}));
    held.releaseAll();
    EXPECT_EQ(takeSeen(), (std::vector<uint8_t>{0xCB}));
    EXPECT_EQ(held.millisecondsLeft(t0), -1);
    EXPECT_EQ(readAll(), (std::vector<int>{'w', 'w', 0, 0x4B}));
}

}  // namespace
}  // namespace host
