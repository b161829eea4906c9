// A powered-on virtual PC with direct access enabled and the mode table filled, as the
// entry leaves them before it sets a mode. The logs start empty.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "display/video.h"
#include "platform/machine.h"
#include "platform/pc.h"

inline uint8_t* programPointer(uint32_t conventionalAddress) {
    return reinterpret_cast<uint8_t*>(uintptr_t{conventionalAddress} - pc::conventionalBase());
}

class VideoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        machine::Config config;
        config.timer = machine::TimerMode::frozen;
        machine::powerOn(config);
        pc::enableNearPointers();
        VGAptr = programPointer(machine::graphicsWindow);
        TXTptr = programPointer(machine::textPage);
        initVideoModeInfo();
        machine::clearLogs();
    }
    void TearDown() override {
        pc::disableNearPointers();
        machine::powerOff();
    }

    static std::vector<uint16_t> biosAx() {
        std::vector<uint16_t> ax;
        for (const machine::BiosCall& call : machine::biosCalls()) ax.push_back(call.ax);
        return ax;
    }
};

// A byte pattern that differs from bank to bank and from its own shift, so that a
// misplaced or missing piece shows.
inline std::vector<uint8_t> pattern(size_t size, uint8_t seed = 1) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i + (i >> 8) * 3 + (i >> 16) * 29 + seed);
    }
    return bytes;
}
