// The window back end's event loop on SDL's dummy video driver, with the virtual PC
// powered on: keys and closing the window reach the keyboard as the program reads it.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "host/host.h"
#include "image/png.h"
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

std::mutex madeMutex;
std::vector<uint8_t> made;
pc::HandlerRecord biosKeyboard;

void recordMakeAndBreak() {
    {
        std::lock_guard lock(madeMutex);
        made.push_back(pc::inportb(0x60));
    }
    pc::chainInterrupt(&biosKeyboard);
}

SDL_Event keyEvent(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym) {
    SDL_Event ev{};
    ev.type = type;
    ev.key.keysym.scancode = scancode;
    ev.key.keysym.sym = sym;
    return ev;
}

TEST_F(DummyWindow, KeysGoDownAndUpAtTheKeyboardController) {
    Options options;
    options.scale = 1;
    std::atomic<bool> ended{false};
    const Session session{options, ended};

    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::vector<int> codes;
    std::thread program([&] {
        pc::Registers regs;
        regs.ax = 0x13;
        pc::int10(regs);
        pc::getProtectedModeVector(9, &biosKeyboard);
        pc::HandlerRecord handler;
        handler.pmOffset = recordMakeAndBreak;
        pc::allocateIretWrapper(&handler);
        pc::setProtectedModeVector(9, &handler);

        // All at once, as SDL queues a key press and its text together: the back end must
        // not see the queue empty between the two.
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        text.text.text[0] = 'w';
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_Event events[] = {
            keyEvent(SDL_KEYDOWN, SDL_SCANCODE_W, SDLK_w),  // its text follows
            text,
            keyEvent(SDL_KEYUP, SDL_SCANCODE_W, SDLK_w),
            keyEvent(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT),  // no text comes
            keyEvent(SDL_KEYDOWN, SDL_SCANCODE_UP, SDLK_UP),
            keyEvent(SDL_KEYUP, SDL_SCANCODE_UP, SDLK_UP),
            keyEvent(SDL_KEYUP, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT),
            quit,
        };
        const int n = static_cast<int>(std::size(events));
        ASSERT_EQ(SDL_PeepEvents(events, n, SDL_ADDEVENT, 0, 0), n) << SDL_GetError();
        codes = readCodes(4);
        ended = true;
    });
    const int code = runWindow(session);
    program.join();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(codes, (std::vector<int>{'w', 0, 0x48, 27}));
    std::lock_guard lock(madeMutex);
    EXPECT_EQ(made, (std::vector<uint8_t>{0x11, 0x91, 0x2A, 0x48, 0xC8, 0xAA}));
}

// Ctrl+Alt+F5 and Ctrl+Shift+F5 are the record key, each press once (a repeat is not);
// Ctrl+F5 alone is the screenshot, and none of them reaches the program as a key.
TEST_F(DummyWindow, TheRecordKeyTogglesTheRecording) {
    Options options;
    options.scale = 1;
    std::atomic<bool> ended{false};
    std::atomic<int> toggles{0};
    const Session session{options, ended, {}, [&] { return ++toggles % 2 == 1; }};

    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::vector<int> codes;
    std::thread program([&] {
        pc::Registers regs;
        regs.ax = 0x13;
        pc::int10(regs);
        for (const Uint16 mod : {KMOD_LCTRL | KMOD_LALT, KMOD_RCTRL | KMOD_LSHIFT}) {
            SDL_Event press = keyEvent(SDL_KEYDOWN, SDL_SCANCODE_F5, SDLK_F5);
            press.key.keysym.mod = mod;
            push(press);
            press.key.repeat = 1;
            push(press);
        }
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        push(quit);
        codes = readCodes(1);
        ended = true;
    });
    const int code = runWindow(session);
    program.join();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(toggles.load(), 2);
    EXPECT_EQ(codes, (std::vector<int>{27}));
}

TEST_F(DummyWindow, AScreenshotCarriesTheSessionsPictureTexts) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                         ("screenshot-texts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Options options;
    options.scale = 1;
    options.captureDir = folder.string();
    std::atomic<bool> ended{false};
    const Session session{options, ended, {}, {}, [] {
                              return std::vector<image::PngText>{{"camera", "1,2,3,4,5"}};
                          }};

    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::thread program([&] {
        pc::Registers regs;
        regs.ax = 0x13;
        pc::int10(regs);
        SDL_Event shot = keyEvent(SDL_KEYDOWN, SDL_SCANCODE_F5, SDLK_F5);
        shot.key.keysym.mod = KMOD_LCTRL;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_Event events[] = {shot, quit};
        ASSERT_EQ(SDL_PeepEvents(events, 2, SDL_ADDEVENT, 0, 0), 2) << SDL_GetError();
        readCodes(1);  // the Esc of the window's closing
        ended = true;
    });
    EXPECT_EQ(runWindow(session), 0);
    program.join();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    image::DecodedPng png;
    std::string error;
    std::string shot;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) shot = entry.path();
    ASSERT_TRUE(image::readPng(shot, &png, &error)) << error;
    ASSERT_EQ(png.texts.size(), 1u);
    EXPECT_EQ(png.texts[0].keyword, "camera");
    EXPECT_EQ(png.texts[0].value, "1,2,3,4,5");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace host
