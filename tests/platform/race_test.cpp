// The machine's threads together: the thread sanitizer run must find nothing here but the
// one tolerated race (scan-out reading display memory while the program draws), which
// the machine tells it to ignore.
#include <atomic>
#include <thread>

#include "tests/platform/powered.h"

namespace {

std::atomic<uint32_t> ticks{0};
void tick() {
    ++ticks;
    pc::outportb(0x20, 0x20);
}

TEST(Threads, ProgramTimerKeyboardAndScanOutTogether) {
    machine::powerOn({machine::TimerMode::real});
    std::atomic<bool> done{false};
    std::thread cpu([&] {
        pc::HandlerRecord record{tick, pc::codeSelector(), 0};
        pc::allocateIretWrapper(&record);
        pc::setProtectedModeVector(8, &record);
        pc::disable();
        pc::outportb(0x43, 0x34);
        pc::outportb(0x40, 0x10);  // a fast rate, to make the threads meet often
        pc::outportb(0x40, 0x00);
        pc::enable();
        pc::Registers regs;
        regs.ax = 0x13;
        pc::int10(regs);
        uint8_t* vga =
            reinterpret_cast<uint8_t*>(uintptr_t{machine::graphicsWindow} - pc::conventionalBase());
        for (int frame = 0; !done; ++frame) {
            for (int i = 0; i < 64000; ++i) vga[i] = uint8_t(frame + i);
            pc::outportb(0x3C8, uint8_t(frame));
            pc::outportb(0x3C9, 1);
            while (pc::keyWaiting()) {
                if (pc::readKey() == 27) done = true;
            }
        }
        regs.ax = 0x03;
        pc::int10(regs);
    });
    for (int i = 0; i < 40; ++i) {
        const machine::ScanOut out = machine::scanOut();
        EXPECT_FALSE(out.indices.empty());
        machine::typeKey('a');
        machine::deliverTick();
        machine::displayGeneration();
    }
    while (ticks == 0) std::this_thread::yield();  // the program's handler has run
    machine::typeKey(27);
    cpu.join();
    EXPECT_EQ(machine::lastGraphicsFrame().indices.size(), 64000u);
    EXPECT_GT(ticks.load(), 0u);
    machine::powerOff();
}

}  // namespace
