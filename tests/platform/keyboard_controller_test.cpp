// The keyboard controller: make and break codes at port 0x60, IRQ 1 on vector 9, and the
// BIOS's vector-9 handler that turns makes into the keyboard buffer's codes.
#include <atomic>
#include <vector>

#include "tests/platform/powered.h"

namespace {

using KeyboardController = Powered;

constexpr uint8_t keyboardVector = 9;
constexpr machine::KeyboardKey escKey{0x01, false, 27};
constexpr machine::KeyboardKey upKey{0x48, true, 0x48};
constexpr machine::KeyboardKey shiftKey{0x2A, false, 0};  // no code of its own

std::vector<int> readAll() {
    std::vector<int> codes;
    while (pc::keyWaiting()) codes.push_back(pc::readKey());
    return codes;
}

// A program's handler, as a period program's: reads the byte, remembers it, passes the
// interrupt on to the handler it replaced (or acknowledges it itself).
std::vector<uint8_t> seen;
pc::HandlerRecord oldHandler;
bool chainToOld = true;
void programHandler() {
    seen.push_back(pc::inportb(0x60));
    if (chainToOld) {
        pc::chainInterrupt(&oldHandler);
    } else {
        pc::outportb(0x20, 0x20);
    }
}

void installProgramHandler(bool chain) {
    seen.clear();
    chainToOld = chain;
    ASSERT_EQ(pc::getProtectedModeVector(keyboardVector, &oldHandler), 0);
    pc::HandlerRecord handler;
    handler.pmOffset = programHandler;
    handler.pmSelector = pc::codeSelector();
    ASSERT_EQ(pc::allocateIretWrapper(&handler), 0);
    ASSERT_EQ(pc::setProtectedModeVector(keyboardVector, &handler), 0);
}

TEST_F(KeyboardController, TheBiosHandlerTypesWhatMakesCarryAndNothingForBreaks) {
    EXPECT_TRUE(machine::isBiosKeyboardHandler(machine::vector(keyboardVector)));
    machine::keyDown(escKey);
    machine::keyUp(escKey.makeCode);
    machine::keyDown(upKey);
    machine::keyDown(upKey);  // autorepeat: a second make, a second code
    machine::keyUp(upKey.makeCode);
    machine::keyDown(shiftKey);
    machine::keyUp(shiftKey.makeCode);
    EXPECT_EQ(readAll(), (std::vector<int>{27, 0, 0x48, 0, 0x48}));
    EXPECT_EQ(pc::inportb(0x60), 0x2A | 0x80);   // the last byte stays readable
    EXPECT_TRUE(machine::portWrites().empty());  // the BIOS's acknowledges are its own
}

TEST_F(KeyboardController, AProgramHandlerSeesMakesAndBreaksAndTheBiosStillTypes) {
    installProgramHandler(true);
    machine::keyDown(upKey);
    machine::keyDown(escKey);
    machine::keyUp(upKey.makeCode);
    machine::keyUp(escKey.makeCode);
    EXPECT_EQ(seen, (std::vector<uint8_t>{0x48, 0x01, 0xC8, 0x81}));
    EXPECT_EQ(readAll(), (std::vector<int>{0, 0x48, 27}));
    EXPECT_TRUE(machine::portWrites().empty());
    ASSERT_EQ(pc::setProtectedModeVector(keyboardVector, &oldHandler), 0);
    machine::keyDown(escKey);
    EXPECT_EQ(seen.size(), 4u);  // its handler no longer runs
    EXPECT_EQ(readAll(), (std::vector<int>{27}));
}

TEST_F(KeyboardController, AHandlerThatDoesNotChainKeepsTheKeysFromTheBios) {
    installProgramHandler(false);
    machine::keyDown(escKey);
    machine::keyUp(escKey.makeCode);
    EXPECT_EQ(seen, (std::vector<uint8_t>{0x01, 0x81}));
    EXPECT_TRUE(readAll().empty());
    EXPECT_EQ(machine::portWrites().size(), 2u);  // the program's own two EOIs
}

TEST_F(KeyboardController, BytesWaitForTheInterruptFlagAndComeInOrder) {
    installProgramHandler(true);
    pc::disable();
    machine::keyDown(upKey);
    machine::keyUp(upKey.makeCode);
    machine::keyDown(escKey);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(pc::inportb(0x60), 0x48);  // the first is in the output buffer
    pc::enable();
    EXPECT_EQ(seen, (std::vector<uint8_t>{0x48, 0xC8, 0x01}));
    EXPECT_EQ(readAll(), (std::vector<int>{0, 0x48, 27}));
}

TEST_F(KeyboardController, AHandlerThatNeverAcknowledgesHoldsBackTheNextByte) {
    seen.clear();
    pc::HandlerRecord silent;
    silent.pmOffset = [] { seen.push_back(pc::inportb(0x60)); };
    silent.pmSelector = pc::codeSelector();
    ASSERT_EQ(pc::allocateIretWrapper(&silent), 0);
    ASSERT_EQ(pc::setProtectedModeVector(keyboardVector, &silent), 0);
    machine::keyDown(upKey);
    machine::keyUp(upKey.makeCode);
    EXPECT_EQ(seen, (std::vector<uint8_t>{0x48}));
    pc::outportb(0x20, 0x20);  // the late EOI lets the break through
    EXPECT_EQ(seen, (std::vector<uint8_t>{0x48, 0xC8}));
}

TEST_F(KeyboardController, PowerOnPutsTheBiosHandlerBack) {
    installProgramHandler(true);
    pc::disable();
    machine::keyDown(upKey);
    machine::powerOn({machine::TimerMode::frozen});
    EXPECT_TRUE(machine::isBiosKeyboardHandler(machine::vector(keyboardVector)));
    EXPECT_EQ(pc::inportb(0x60), 0);
    machine::keyDown(escKey);
    EXPECT_EQ(readAll(), (std::vector<int>{27}));
}

}  // namespace
