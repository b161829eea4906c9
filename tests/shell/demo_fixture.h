// Runs the demo's entry on the test's own thread, as the CPU thread, on a virtual PC whose
// timer is frozen (the clock stays 0), with the keys typed before it starts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"

struct TypedKey {
    uint8_t code;
    bool extended = false;  // 0, then code as the scan code
};

class DemoTest : public ::testing::Test {
  public:
    void SetUp() override;
    void TearDown() override;

    // demoMain with argv = {"raydemo", args...}, once per test (its statics stay as the run
    // left them); returns its result.
    static int runDemo(const std::vector<std::string>& args, const std::vector<TypedKey>& keys);

    // What the screen showed last before the demo went back to text mode.
    static std::vector<uint8_t> shownPicture();

    // A renderer's picture at time 0, drawn again by the test itself into a buffer of its
    // own; only after the demo has run and set that renderer up (the floating-point one
    // presents its rows through the demo's mode as it draws).
    static std::vector<uint8_t> fixedPicture(int32_t subdiv, int32_t time = 0);
    static std::vector<uint8_t> floatPicture();
    // `picture` with the frame-rate counter's number drawn over it, as drawFps draws it.
    static std::vector<uint8_t> withCounter(std::vector<uint8_t> picture, int32_t fps);
};
