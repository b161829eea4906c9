// The headless back end: it waits for the program, writes the last graphics frame, and
// turns SIGINT into Esc.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "host/host.h"
#include "host/stop_signals.h"
#include "image/png.h"
#include "platform/pc.h"

namespace {

std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "/headless-" + std::to_string(getpid()) + "-" + name;
}

// With a high byte of zero, AX asks the video BIOS to set the mode in its low byte, as 0x13 and
// 0x03 do here.
void setMode(uint16_t ax) {
    pc::Registers regs;
    regs.ax = ax;
    pc::int10(regs);
}

// Mode 13h with a picture, then back to text: the picture is the last graphics frame.
void showAndLeave(uint8_t fill) {
    setMode(0x13);
    std::memset(machine::conventionalMemory() + machine::graphicsWindow, fill, 64000);
    setMode(0x03);
}

// Powers the machine on before each test and off after it, also when a test stops early at an
// ASSERT.
class HeadlessTest : public ::testing::Test {
  protected:
    void SetUp() override { machine::powerOn({machine::TimerMode::frozen}); }
    void TearDown() override { machine::powerOff(); }
};

TEST_F(HeadlessTest, WritesTheLastGraphicsFrameOnceTheProgramHasEnded) {
    showAndLeave(77);
    host::Options options;
    options.capture = tempPath("frame.png");
    // Already true, so runHeadless has no program to wait for and goes on to the capture. The
    // frame must therefore be shown before the call.
    std::atomic<bool> ended{true};
    EXPECT_EQ(host::runHeadless({options, ended}), 0);
    image::DecodedPng png;
    std::string error;
    ASSERT_TRUE(image::readPng(options.capture, &png, &error)) << error;
    std::filesystem::remove(options.capture);
    EXPECT_EQ(png.indices, std::vector<uint8_t>(64000, 77));
}

TEST_F(HeadlessTest, DefaultCaptureIsRaydemoPngInTheCurrentDirectory) {
    showAndLeave(5);
    const std::filesystem::path dir = tempPath("cwd");
    std::filesystem::create_directories(dir);
    const std::filesystem::path before = std::filesystem::current_path();
    // The default capture name is relative, so the test moves into an empty directory of its own.
    // The old directory is restored before the checks, so later tests are not affected and the
    // temporary one can be removed.
    std::filesystem::current_path(dir);
    std::atomic<bool> ended{true};
    const int code = host::runHeadless({host::Options{}, ended});
    std::filesystem::current_path(before);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "raydemo.png"));
    std::filesystem::remove_all(dir);
}

TEST_F(HeadlessTest, FailedWriteIsAnErrorExit) {
    showAndLeave(5);
    host::Options options;
    options.capture = tempPath("missing-dir") + "/frame.png";
    std::atomic<bool> ended{true};
    EXPECT_NE(host::runHeadless({options, ended}), 0);
    EXPECT_FALSE(std::filesystem::exists(options.capture));
}

TEST_F(HeadlessTest, NoGraphicsFrameIsAnErrorExit) {
    // No graphics mode has been set in this test, so there is no frame to write: the exit code
    // must be nonzero and no file may appear.
    host::Options options;
    options.capture = tempPath("never.png");
    std::atomic<bool> ended{true};
    EXPECT_NE(host::runHeadless({options, ended}), 0);
    EXPECT_FALSE(std::filesystem::exists(options.capture));
}

bool handlerInstalled(int signal) {
    struct sigaction current = {};
    // A null new action makes sigaction report the current handler without changing it.
    sigaction(signal, nullptr, &current);
    return current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
}

TEST_F(HeadlessTest, InterruptTypesEscAndTheCaptureIsStillWritten) {
    host::Options options;
    options.capture = tempPath("interrupted.png");
    std::atomic<bool> ended{false};

    // A stand-in program on the CPU thread: shows a frame, waits for Esc, leaves graphics.
    std::thread program([&] {
        setMode(0x13);
        std::memset(machine::conventionalMemory() + machine::graphicsWindow, 9, 64000);
        // Keys other than Esc (27) are read and dropped. If the signal were not turned into Esc,
        // this loop would not end and join would hang.
        while (pc::readKey() != 27) {
        }
        setMode(0x03);
        // Set last, after the return to text mode, because runHeadless takes this flag to mean
        // that the program is done with the machine.
        ended.store(true);
    });
    // This must come before kill: with the default action, SIGINT would end the whole test
    // process. The signal is sent before runHeadless is called, so the request has to be kept
    // until the back end acts on it.
    host::catchStopSignals();  // as the entry does before the program starts
    kill(getpid(), SIGINT);
    const int code = host::runHeadless({options, ended});
    // The thread uses the test's local variables by reference, and destroying a thread that has
    // not been joined terminates the process, so join comes before any ASSERT can return.
    program.join();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(handlerInstalled(SIGINT));  // kept to the end: a late signal only hurries it
    image::DecodedPng png;
    std::string error;
    ASSERT_TRUE(image::readPng(options.capture, &png, &error)) << error;
    std::filesystem::remove(options.capture);
    EXPECT_EQ(png.indices, std::vector<uint8_t>(64000, 9));
}

}  // namespace
