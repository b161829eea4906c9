// A fixture that powers the virtual PC on for each test (timer frozen unless a test asks
// for the real one) and off afterwards.
#pragma once

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/pc.h"

class Powered : public ::testing::Test {
  protected:
    void SetUp() override { machine::powerOn({machine::TimerMode::frozen}); }
    void TearDown() override { machine::powerOff(); }
};

// int 10h with the registers a caller sets; returns them as the BIOS left them.
inline pc::Registers bios(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
    pc::Registers regs;
    regs.ax = ax;
    regs.bx = bx;
    regs.dx = dx;
    pc::int10(regs);
    return regs;
}

// The program's view of conventional address `address`, reached as the program does.
inline uint8_t* programPointer(uint32_t address) {
    return reinterpret_cast<uint8_t*>(uintptr_t{address} - pc::conventionalBase());
}
