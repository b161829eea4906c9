// The window back end's event loop on SDL's dummy video driver, with the virtual PC
// powered on: keys and closing the window reach the keyboard as the program reads it.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "host/host.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace host {
namespace {

class DummyWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        machine::powerOn({machine::TimerMode::frozen});
    }
    void TearDown() override { machine::powerOff(); }
};

// Into SDL's queue, which the test has started (SDL may not be started on one thread
// while another pushes); the back end reads them once its window is up.
void push(SDL_Event ev) {
    ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
}

// Reads codes as the program does, until `count` came or time ran out.
std::vector<int> readCodes(std::size_t count) {
    std::vector<int> codes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (codes.size() < count && std::chrono::steady_clock::now() < deadline) {
        if (pc::keyWaiting())
            codes.push_back(pc::readKey());
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return codes;
}

TEST_F(DummyWindow, NoWindowWithoutARealDisplay) {
    setenv("DISPLAY", ":99", 1);
    EXPECT_FALSE(windowAvailable());
}

TEST_F(DummyWindow, KeysAndClosingReachTheKeyboard) {
    Options options;
    options.aspect = Aspect::square;
    options.scale = 1;
    std::atomic<bool> ended{false};
    const Session session{options, ended};

    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // The program's side: mode 13h, then read what the window types.
    std::vector<int> codes;
    std::thread program([&] {
        pc::Registers regs;
        regs.ax = 0x13;
        pc::int10(regs);

        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        text.text.text[0] = 'v';
        text.text.text[1] = 'V';
        push(text);
        SDL_Event f1{};
        f1.type = SDL_KEYDOWN;
        f1.key.keysym.scancode = SDL_SCANCODE_F1;
        f1.key.keysym.sym = SDLK_F1;
        push(f1);
        SDL_Event altEnter{};  // full screen, not a key for the program
        altEnter.type = SDL_KEYDOWN;
        altEnter.key.keysym.scancode = SDL_SCANCODE_RETURN;
        altEnter.key.keysym.sym = SDLK_RETURN;
        altEnter.key.keysym.mod = KMOD_LALT;
        push(altEnter);
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        push(quit);

        codes = readCodes(5);
        ended = true;
    });
    const int code = runWindow(session);
    program.join();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(codes, (std::vector<int>{118, 86, 0, 0x3B, 27}));
    EXPECT_EQ(machine::keysPending(), 0u);
}

}  // namespace
}  // namespace host
