// The mode table, mode setting through the video BIOS, the back buffer and its plain copy.
#include <cstring>
#include <vector>

#include "tests/display/video_fixture.h"

uint8_t* VGAptr = nullptr;
uint8_t* TXTptr = nullptr;

namespace {

struct TableEntry {
    uint16_t mode, width, height;
    uint8_t bpp;
    bool isVesa;
    bool text;  // vram is TXTptr rather than VGAptr
};

const TableEntry expectedTable[8] = {
    {0x03, 80, 50, 4, false, true},      {0x13, 320, 200, 8, false, false},
    {0x100, 640, 400, 8, true, false},   {0x101, 640, 480, 8, true, false},
    {0x103, 800, 600, 8, true, false},   {0x105, 1024, 768, 8, true, false},
    {0x107, 1280, 1024, 8, true, false}, {0x10E, 320, 200, 16, true, false},
};

uint8_t* conventional(uint32_t address) {
    return machine::conventionalMemory() + address;
}

TEST_F(VideoTest, TableHoldsTheEightModesWithoutBuffers) {
    EXPECT_EQ(VGAptr, conventional(machine::graphicsWindow));
    EXPECT_EQ(TXTptr, conventional(machine::textPage));
    const vmode* table = videoModeTable();
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const TableEntry& e = expectedTable[i];
        EXPECT_EQ(table[i].mode, e.mode);
        EXPECT_EQ(table[i].width, e.width);
        EXPECT_EQ(table[i].height, e.height);
        EXPECT_EQ(table[i].bpp, e.bpp);
        EXPECT_EQ(table[i].isVesa, e.isVesa);
        EXPECT_EQ(table[i].vram, e.text ? TXTptr : VGAptr);
        EXPECT_EQ(table[i].buffer, nullptr);
    }
    // Entry 0 covers the 80 x 25 colour text page: 4,000 bytes.
    EXPECT_EQ(table[0].width * table[0].height, 4000);
}

struct ModeCase {
    uint16_t width, height;
    uint8_t bpp;
    int entry;  // -1: no match
    machine::BiosCall call;
    machine::VideoState state;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << "x" << int(c.bpp);
}

class SetVideoModeTest : public VideoTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SetVideoModeTest, ChoosesFirstMatchAndSetsItsMode) {
    const ModeCase& c = GetParam();
    vmode* vm = setVideoMode(c.width, c.height, c.bpp, true);
    const auto calls = machine::biosCalls();
    if (c.entry < 0) {
        EXPECT_EQ(vm, nullptr);
        EXPECT_TRUE(calls.empty());
        for (int i = 0; i < 8; ++i) EXPECT_EQ(videoModeTable()[i].buffer, nullptr);
        return;
    }
    ASSERT_EQ(vm, videoModeTable() + c.entry);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ax, c.call.ax);
    EXPECT_EQ(calls[0].bx, c.call.bx);
    const machine::VideoState state = machine::videoState();
    EXPECT_EQ(state.mode, c.state.mode);
    EXPECT_EQ(state.vesa, c.state.vesa);
    // The buffer holds width x height x bpp / 8 bytes: every one of them can be written.
    ASSERT_NE(vm->buffer, nullptr);
    std::memset(vm->buffer, 0x5A, size_t{vm->width} * vm->height * vm->bpp / 8);
    EXPECT_EQ(getRenderBuffer(vm), vm->buffer);
}

INSTANTIATE_TEST_SUITE_P(
    VideoModes, SetVideoModeTest,
    ::testing::Values(ModeCase{320, 200, 8, 1, {0x13, 0, 0}, {0x13, false, 0}},
                      // Same size, other depth: entry 1 is passed over.
                      ModeCase{320, 200, 16, 7, {0x4F02, 0x10E, 0}, {0x10E, true, 0}},
                      ModeCase{1280, 1024, 8, 6, {0x4F02, 0x107, 0}, {0x107, true, 0}},
                      ModeCase{80, 50, 4, 0, {0x03, 0, 0}, {0x03, false, 0}},
                      ModeCase{640, 350, 8, -1, {}, {}}, ModeCase{320, 200, 4, -1, {}, {}}));

TEST_F(VideoTest, ModeSetClearsDisplayMemory) {
    std::memset(conventional(machine::graphicsWindow), 0x77, 65536);
    setVideoMode(320, 200, 8, true);
    const machine::ScanOut screen = machine::scanOut();
    EXPECT_EQ(screen.kind, machine::ScanOut::Kind::indexed8);
    EXPECT_EQ(screen.indices, std::vector<uint8_t>(64000, 0));
}

TEST_F(VideoTest, SecondAllocationReplacesTheBuffer) {
    vmode* first = setVideoMode(320, 200, 8, true);
    ASSERT_NE(first->buffer, nullptr);
    // The first buffer is freed here (the address sanitizer's leak check would see it
    // otherwise); its replacement is a fresh allocation, usable in full.
    vmode* second = setVideoMode(320, 200, 8, true);
    EXPECT_EQ(second, first);
    ASSERT_NE(second->buffer, nullptr);
    std::memset(second->buffer, 1, 64000);
    EXPECT_EQ(biosAx(), (std::vector<uint16_t>{0x13, 0x13}));
}

TEST_F(VideoTest, WithoutAllocationAnExistingBufferIsKept) {
    vmode* vm = setVideoMode(320, 200, 8, true);
    uint8_t* buffer = vm->buffer;
    buffer[0] = 42;
    EXPECT_EQ(setVideoMode(320, 200, 8, false), vm);
    EXPECT_EQ(vm->buffer, buffer);
    EXPECT_EQ(vm->buffer[0], 42);
}

TEST_F(VideoTest, WithoutAnyBufferDrawingGoesToDisplayMemory) {
    vmode* vm = setVideoMode(320, 200, 8, false);
    EXPECT_EQ(vm->buffer, nullptr);
    EXPECT_EQ(getRenderBuffer(vm), VGAptr);
}

TEST_F(VideoTest, ClearFrameZeroesTheBackBuffer) {
    vmode* vm = setVideoMode(320, 200, 8, true);
    std::memset(vm->buffer, 0xEE, 64000);
    std::memset(VGAptr, 0x11, 64000);
    clearFrame(vm);
    EXPECT_EQ(std::vector<uint8_t>(vm->buffer, vm->buffer + 64000), std::vector<uint8_t>(64000, 0));
    EXPECT_EQ(VGAptr[0], 0x11);  // display memory is not touched
}

TEST_F(VideoTest, ClearFrameWithoutBufferClearsDisplayMemory) {
    vmode* vm = setVideoMode(320, 200, 8, false);
    std::memset(VGAptr, 0x11, 65536);
    clearFrame(vm);
    EXPECT_EQ(machine::scanOut().indices, std::vector<uint8_t>(64000, 0));
    EXPECT_EQ(VGAptr[64000], 0x11);  // width x height bytes, no more
}

TEST_F(VideoTest, ClearFrameOnTheTextEntryWithoutBufferClearsTheTextPage) {
    vmode* vm = setVideoMode(80, 50, 4, false);
    std::memset(TXTptr, 0x22, 4001);
    clearFrame(vm);
    EXPECT_EQ(std::vector<uint8_t>(TXTptr, TXTptr + 4000), std::vector<uint8_t>(4000, 0));
    EXPECT_EQ(TXTptr[4000], 0x22);
}

TEST_F(VideoTest, ClearFrameOnALargeModeWithoutBufferStaysInsideTheWindow) {
    // 1280 x 1024 bytes would run far past the 64 KiB window, over the text page and out
    // of conventional memory; the clear stops at the window's end.
    vmode* vm = setVideoMode(1280, 1024, 8, false);
    uint8_t* afterWindow = conventional(machine::graphicsWindow + 65536);
    afterWindow[0] = 0x33;
    std::memset(VGAptr, 0x11, 65536);
    clearFrame(vm);
    EXPECT_EQ(std::vector<uint8_t>(VGAptr, VGAptr + 65536), std::vector<uint8_t>(65536, 0));
    EXPECT_EQ(afterWindow[0], 0x33);
}

TEST_F(VideoTest, UpdateFrameCopiesTheBufferToTheScreen) {
    vmode* vm = setVideoMode(320, 200, 8, true);
    const std::vector<uint8_t> picture = pattern(64000);
    std::memcpy(vm->buffer, picture.data(), picture.size());
    machine::clearLogs();
    updateFrame(vm, false);
    EXPECT_EQ(machine::scanOut().indices, picture);
    EXPECT_TRUE(machine::biosCalls().empty());  // mode 13h needs no window moves
    // vsync changes nothing: the same copy, no waiting.
    std::memset(vm->buffer, 9, 64000);
    updateFrame(vm, true);
    EXPECT_EQ(machine::scanOut().indices, std::vector<uint8_t>(64000, 9));
}

TEST_F(VideoTest, UpdateFrameWithoutBufferWritesNothing) {
    vmode* vm = setVideoMode(320, 200, 8, false);
    const std::vector<uint8_t> picture = pattern(64000);
    std::memcpy(VGAptr, picture.data(), picture.size());
    machine::clearLogs();
    updateFrame(vm, false);
    EXPECT_EQ(machine::scanOut().indices, picture);
    EXPECT_TRUE(machine::biosCalls().empty());
}

TEST_F(VideoTest, TextEntryWithSmallBufferIsNeitherOverreadNorOverrun) {
    // Entry 0 with a buffer holds 80 x 50 x 4 / 8 = 2,000 bytes, half of width x height:
    // clearing and presenting it touch only those 2,000 bytes.
    vmode* vm = setVideoMode(80, 50, 4, true);
    ASSERT_NE(vm->buffer, nullptr);
    std::memset(vm->buffer, 0xAB, 2000);
    std::memset(TXTptr, 0x44, 4000);
    updateFrame(vm, false);
    EXPECT_EQ(std::vector<uint8_t>(TXTptr, TXTptr + 2000), std::vector<uint8_t>(2000, 0xAB));
    EXPECT_EQ(std::vector<uint8_t>(TXTptr + 2000, TXTptr + 4000), std::vector<uint8_t>(2000, 0x44));
    clearFrame(vm);
    EXPECT_EQ(std::vector<uint8_t>(vm->buffer, vm->buffer + 2000), std::vector<uint8_t>(2000, 0));
}

TEST_F(VideoTest, TextModeAndDirectModeCalls) {
    setVideoMode(320, 200, 8, true);
    machine::clearLogs();
    setTextMode();
    setMode(0x13);
    setVesaMode(0x101);
    waitForVsync();
    const auto calls = machine::biosCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].ax, 0x03);
    EXPECT_EQ(calls[1].ax, 0x13);
    EXPECT_EQ(calls[2].ax, 0x4F02);
    EXPECT_EQ(calls[2].bx, 0x101);
    EXPECT_EQ(machine::videoState().mode, 0x101);
}

// Without the fixture's initVideoModeInfo: entry 0 is still all zero.
TEST(VideoBeforeInit, TextModeRequestsBiosModeZero) {
    machine::powerOn({machine::TimerMode::frozen});
    setTextMode();
    const auto calls = machine::biosCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ax, 0);
    EXPECT_EQ(machine::videoState().mode, 0);
    machine::powerOff();
}

}  // namespace
