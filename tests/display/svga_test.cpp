// Banked presentation: window moves seen in the BIOS call log, bytes landing at
// bank x 65,536 of video memory.
#include <cstring>
#include <vector>

#include "tests/display/video_fixture.h"

namespace {

struct BankCase {
    uint16_t width, height;
    uint8_t bpp;
    uint16_t lastFullBank;  // banks 0 to this one are copied in full
    size_t lastBankBytes;
};

void PrintTo(const BankCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << "x" << int(c.bpp);
}

class BankedCopyTest : public VideoTest, public ::testing::WithParamInterface<BankCase> {
  protected:
    // Presents `vm` with a patterned buffer; checks the moves and where every byte landed.
    void expectBankedCopy(vmode* vm, const BankCase& c) {
        const size_t size = size_t{vm->width} * vm->height * vm->bpp / 8;
        const std::vector<uint8_t> picture = pattern(size, 5);
        std::memcpy(vm->buffer, picture.data(), size);
        machine::clearLogs();
        updateFrame(vm, false);

        // Window A moves to banks 0, 1, ..., last full bank + 1, once each, in order.
        std::vector<uint16_t> banks;
        for (const machine::BiosCall& call : machine::biosCalls()) {
            EXPECT_EQ(call.ax, 0x4F05);
            EXPECT_EQ(call.bx, 0);
            banks.push_back(call.dx);
        }
        std::vector<uint16_t> expected;
        for (uint16_t b = 0; b <= static_cast<uint16_t>(c.lastFullBank + 1); ++b) {
            expected.push_back(b);
        }
        EXPECT_EQ(banks, expected);
        EXPECT_EQ(machine::videoState().bank, expected.back());  // left at the last move

        const size_t fullBytes = size_t{static_cast<uint16_t>(c.lastFullBank + 1)} * 65536;
        EXPECT_EQ(size - fullBytes, c.lastBankBytes);
        const uint8_t* video = machine::videoMemory();
        EXPECT_TRUE(std::equal(picture.begin(), picture.end(), video));
        // Nothing beyond the picture: the rest of its last bank stays as the mode set left it.
        const size_t bankEnd = (size / 65536 + 1) * 65536;
        for (size_t i = size; i < bankEnd; ++i) {
            if (video[i] != 0) {
                ADD_FAILURE() << "byte " << i << " past the picture was written";
                break;
            }
        }
    }
};

TEST_P(BankedCopyTest, TableEntryIsPresentedBankByBank) {
    const BankCase& c = GetParam();
    vmode* vm = setVideoMode(c.width, c.height, c.bpp, true);
    ASSERT_NE(vm, nullptr);
    ASSERT_TRUE(vm->isVesa);
    expectBankedCopy(vm, c);
}

INSTANTIATE_TEST_SUITE_P(
    VesaEntries, BankedCopyTest,
    ::testing::Values(BankCase{640, 400, 8, 2, 59392}, BankCase{640, 480, 8, 3, 45056},
                      BankCase{800, 600, 8, 6, 21248}, BankCase{1024, 768, 8, 11, 0},
                      BankCase{1280, 1024, 8, 19, 0}, BankCase{320, 200, 16, 0, 62464}));

// Pictures made for the edge cases, presented through a VESA mode's window.
TEST_F(VideoTest, ExactlyOneBankTakesTheBankedPathWithAnEmptyLastCopy) {
    setVesaMode(0x100);
    std::vector<uint8_t> buffer = pattern(65536, 3);
    vmode vm = {0x100, 256, 256, 8, true, VGAptr, buffer.data()};
    machine::clearLogs();
    copyBufferToSvga(&vm);
    const auto calls = machine::biosCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].dx, 0);
    EXPECT_EQ(calls[1].dx, 1);
    const uint8_t* video = machine::videoMemory();
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), video));
    EXPECT_EQ(std::vector<uint8_t>(video + 65536, video + 2 * 65536),
              std::vector<uint8_t>(65536, 0));
}

TEST_F(VideoTest, PictureBelowOneBankIsCopiedInOnePieceThroughBankZero) {
    setVesaMode(0x100);
    setSvgaWindow(3);  // the copy moves the window back to bank 0 first
    std::vector<uint8_t> buffer = pattern(64000, 9);
    vmode vm = {0x100, 320, 200, 8, true, VGAptr, buffer.data()};
    machine::clearLogs();
    copyBufferToSvga(&vm);
    const auto calls = machine::biosCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ax, 0x4F05);
    EXPECT_EQ(calls[0].dx, 0);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), machine::videoMemory()));
    EXPECT_EQ(machine::videoMemory()[3 * 65536], 0);
}

TEST_F(VideoTest, SetSvgaWindowMovesWindowA) {
    setVesaMode(0x101);
    machine::clearLogs();
    setSvgaWindow(4);
    const auto calls = machine::biosCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ax, 0x4F05);
    EXPECT_EQ(calls[0].bx, 0);
    EXPECT_EQ(calls[0].dx, 4);
    EXPECT_EQ(machine::videoState().bank, 4);
    // What is written through the window now lands in bank 4.
    VGAptr[10] = 0x66;
    EXPECT_EQ(machine::videoMemory()[4 * 65536 + 10], 0x66);
}

}  // namespace
