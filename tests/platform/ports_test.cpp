// Port dispatch and log, the DAC registers, and direct access to conventional memory.
#include "tests/platform/powered.h"

namespace {

using Ports = Powered;

// Sets the write index once and then streams the bytes, leaving it to the DAC to move through red,
// green and blue and on to the next entry. The count need not be a multiple of three, so a caller
// can stop partway through an entry.
void writeDac(uint8_t first, std::initializer_list<uint8_t> bytes) {
    pc::outportb(0x3C8, first);
    for (uint8_t b : bytes) pc::outportb(0x3C9, b);
}

TEST_F(Ports, EveryWriteIsLoggedInOrder) {
    pc::outportb(0x3C8, 4);
    pc::outportb(0x1234, 0x56);  // nothing lives there: logged, ignored
    pc::outportb(0x43, 0x34);
    const std::vector<machine::PortWrite> log = machine::portWrites();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].port, 0x3C8);
    EXPECT_EQ(log[0].value, 4);
    EXPECT_EQ(log[1].port, 0x1234);
    EXPECT_EQ(log[1].value, 0x56);
    EXPECT_EQ(log[2].port, 0x43);
    EXPECT_EQ(log[2].value, 0x34);
    EXPECT_EQ(machine::droppedLogEntries(), 0u);
    machine::clearLogs();
    EXPECT_TRUE(machine::portWrites().empty());
}

TEST_F(Ports, UnmodelledPortsReadAsFF) {
    for (uint16_t port : {0x0000, 0x0061, 0x0064, 0x03BA, 0x1234, 0xFFFF}) {
        // The zero goes out first so that a port which merely echoed its last write would fail the
        // check.
        pc::outportb(port, 0);
        EXPECT_EQ(pc::inportb(port), 0xFF) << port;
    }
}

TEST_F(Ports, PowerOnEmptiesTheLogs) {
    pc::outportb(0x80, 1);
    // A mode set through int 10h gives the BIOS call log something to lose, as the write above
    // does for the port log.
    bios(0x13);
    machine::powerOn({machine::TimerMode::frozen});
    EXPECT_TRUE(machine::portWrites().empty());
    EXPECT_TRUE(machine::biosCalls().empty());
}

TEST_F(Ports, DacFillsRedGreenBlueThenMovesOn) {
    EXPECT_EQ(machine::dac(), (std::array<uint8_t, 768>{}));  // zero at power-on
    // Entry n starts at byte 3n: entry 10 fills bytes 30 to 32, and the last two values are entry
    // 11's red and green at 33 and 34, so its blue at 35 is still zero.
    writeDac(10, {1, 2, 3, 4, 5});
    const std::array<uint8_t, 768> dac = machine::dac();
    EXPECT_EQ(dac[30], 1);
    EXPECT_EQ(dac[31], 2);
    EXPECT_EQ(dac[32], 3);
    EXPECT_EQ(dac[33], 4);
    EXPECT_EQ(dac[34], 5);
    EXPECT_EQ(dac[35], 0);
    EXPECT_EQ(machine::dacWriteIndex(), 11);  // in the middle of entry 11
    EXPECT_EQ(pc::inportb(0x3C8), 11);
}

TEST_F(Ports, DacIndexWrapsFrom255To0) {
    // Entry 255 takes bytes 765 to 767, and the next three values land in entry 0.
    writeDac(255, {7, 8, 9, 10, 11, 12});
    const std::array<uint8_t, 768> dac = machine::dac();
    EXPECT_EQ(dac[765], 7);
    EXPECT_EQ(dac[767], 9);
    EXPECT_EQ(dac[0], 10);
    EXPECT_EQ(dac[2], 12);
    EXPECT_EQ(machine::dacWriteIndex(), 1);
}

TEST_F(Ports, DacKeepsTheLowSixBits) {
    const uint8_t written[] = {0, 63, 64, 0x7F, 0xC1, 0xFF};
    // Each value is the written one & 0x3F, so 64 becomes 0 and 0xC1 becomes 1.
    const uint8_t kept[] = {0, 63, 0, 63, 1, 63};
    pc::outportb(0x3C8, 0);
    for (uint8_t v : written) pc::outportb(0x3C9, v);
    const std::array<uint8_t, 768> dac = machine::dac();
    for (std::size_t i = 0; i < std::size(kept); ++i) EXPECT_EQ(dac[i], kept[i]) << i;
}

TEST_F(Ports, DacReadsBackThroughItsReadIndex) {
    // Entry 254 gets 1 to 3, entry 255 gets 4 to 6 and entry 0 gets 7 to 9, so reading from 255
    // must wrap as well.
    writeDac(254, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(pc::inportb(0x3C7), 0);  // last set for writing
    pc::outportb(0x3C7, 255);
    EXPECT_EQ(pc::inportb(0x3C7), 3);
    const uint8_t expected[] = {4, 5, 6, 7, 8, 9};
    for (uint8_t e : expected) EXPECT_EQ(pc::inportb(0x3C9), e);
}

TEST_F(Ports, NearPointersReachConventionalMemory) {
    EXPECT_FALSE(machine::nearPointersEnabled());
    EXPECT_TRUE(pc::enableNearPointers());
    EXPECT_TRUE(machine::nearPointersEnabled());
    for (uint32_t address : {0u, machine::graphicsWindow, machine::textPage, 0xFFFFFu})
        EXPECT_EQ(programPointer(address), machine::conventionalMemory() + address) << address;
    *programPointer(machine::graphicsWindow) = 5;
    EXPECT_EQ(machine::conventionalMemory()[machine::graphicsWindow], 5);
    pc::disableNearPointers();
    EXPECT_FALSE(machine::nearPointersEnabled());
}

}  // namespace
