// Video BIOS: modes, clearing and keep bits, VESA window A over honest banks, scan-out.
#include <cstring>

#include "tests/platform/powered.h"

using machine::ScanOut;

namespace {

using VideoBios = Powered;

// The size of the window in bytes, and so the step from one bank to the next: byte n of bank b
// lies at b * bank + n in video memory.
constexpr std::size_t bank = 65536;

uint8_t* window() {
    return programPointer(machine::graphicsWindow);
}
uint8_t* textPage() {
    return programPointer(machine::textPage);
}

TEST_F(VideoBios, PowersOnInTextModeWithABlankPage) {
    const machine::VideoState state = machine::videoState();
    EXPECT_EQ(state.mode, 3);
    EXPECT_FALSE(state.vesa);
    EXPECT_EQ(state.bank, 0);
    const ScanOut out = machine::scanOut();
    EXPECT_EQ(out.kind, ScanOut::Kind::text);
    EXPECT_EQ(out.width, 80);
    EXPECT_EQ(out.height, 25);
    // A text page is 80 * 25 cells of two bytes, the character and then its attribute, hence 4000
    // and the step of 2 below.
    ASSERT_EQ(out.indices.size(), 4000u);
    for (std::size_t i = 0; i < out.indices.size(); i += 2) {
        ASSERT_EQ(out.indices[i], ' ');
        ASSERT_EQ(out.indices[i + 1], 0x07);
    }
    // No graphics mode has been set since power-on, so there is no frame to give back: the result
    // is of the text kind and has no pixels.
    EXPECT_EQ(machine::lastGraphicsFrame().kind, ScanOut::Kind::text);
    EXPECT_TRUE(machine::lastGraphicsFrame().indices.empty());
}

TEST_F(VideoBios, EveryModeOfTheTableComesUpWithItsShape) {
    struct Case {
        uint16_t ax, bx;
        uint16_t mode;
        bool vesa;
        ScanOut::Kind kind;
        int width, height;
    };
    // The plain modes go in ax itself; the VESA ones go in bx with 0x4F02 in ax.
    const Case cases[] = {
        {0x0013, 0, 0x13, false, ScanOut::Kind::indexed8, 320, 200},
        {0x0003, 0, 0x03, false, ScanOut::Kind::text, 80, 25},
        {0x0000, 0, 0x00, false, ScanOut::Kind::text, 80, 25},  // an empty mode table's entry
        {0x4F02, 0x100, 0x100, true, ScanOut::Kind::indexed8, 640, 400},
        {0x4F02, 0x101, 0x101, true, ScanOut::Kind::indexed8, 640, 480},
        {0x4F02, 0x103, 0x103, true, ScanOut::Kind::indexed8, 800, 600},
        {0x4F02, 0x105, 0x105, true, ScanOut::Kind::indexed8, 1024, 768},
        {0x4F02, 0x107, 0x107, true, ScanOut::Kind::indexed8, 1280, 1024},
        {0x4F02, 0x10E, 0x10E, true, ScanOut::Kind::rgb565, 320, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const pc::Registers result = bios(c.ax, c.bx);
        // Only the VESA calls report a status in ax, and 0x004F is success.
        if (c.vesa) {
            EXPECT_EQ(result.ax, 0x004F);
        }
        const machine::VideoState state = machine::videoState();
        EXPECT_EQ(state.mode, c.mode);
        EXPECT_EQ(state.vesa, c.vesa);
        const ScanOut out = machine::scanOut();
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(out.mode, c.mode);
        EXPECT_EQ(out.vesa, c.vesa);
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        // Text takes two bytes a cell and indexed modes one, both in indices: 80 x 25 gives 4000
        // and 320 x 200 gives 64000. The 16-bit mode fills rgb565 instead and leaves indices
        // empty.
        const std::size_t cells = std::size_t(c.width) * std::size_t(c.height);
        EXPECT_EQ(out.indices.size(), c.kind == ScanOut::Kind::text       ? cells * 2
                                      : c.kind == ScanOut::Kind::indexed8 ? cells
                                                                          : 0);
        EXPECT_EQ(out.rgb565.size(), c.kind == ScanOut::Kind::rgb565 ? cells : 0);
    }
}

TEST_F(VideoBios, ModeSetsClearDisplayMemoryUnlessAskedToKeepIt) {
    struct Case {
        uint16_t ax, bx;
        bool kept;
    };
    // The keep bit is 0x80 in ax for the plain modes (0x13 becomes 0x93) and 0x8000 in bx for VESA
    // (0x101 becomes 0x8101).
    const Case graphics[] = {
        {0x0013, 0, false}, {0x0093, 0, true}, {0x4F02, 0x101, false}, {0x4F02, 0x8101, true}};
    for (const Case& c : graphics) {
        SCOPED_TRACE(c.ax | c.bx);
        // Each case starts from a cleared 0x101 and marks two places: byte 7 of bank 2, out of the
        // window by the time of the mode set, and byte 5 of bank 0, still in it. A clear must
        // reach both.
        bios(0x4F02, 0x101);
        bios(0x4F05, 0, 2);  // the keep bit keeps every bank, and the window returns to 0
        window()[7] = 42;
        bios(0x4F05, 0, 0);
        window()[5] = 41;
        bios(c.ax, c.bx);
        EXPECT_EQ(machine::videoState().bank, 0);
        EXPECT_EQ(window()[5], c.kept ? 41 : 0);
        EXPECT_EQ(machine::videoMemory()[2 * bank + 7], c.kept ? 42 : 0);
    }
    // Cleared text is not zero bytes but spaces with attribute 0x07, so both bytes of the cell are
    // checked.
    const Case text[] = {{0x0003, 0, false}, {0x0083, 0, true}};
    for (const Case& c : text) {
        SCOPED_TRACE(c.ax);
        textPage()[0] = 'A';
        textPage()[1] = 0x1E;
        bios(c.ax);
        EXPECT_EQ(textPage()[0], c.kept ? 'A' : ' ');
        EXPECT_EQ(textPage()[1], c.kept ? 0x1E : 0x07);
    }
}

TEST_F(VideoBios, UnsupportedVesaModeFailsAndChangesNothing) {
    bios(0x13);
    window()[0] = 9;
    // Read after the setup, whose mode set moves the counter itself. The failed calls below must
    // leave it alone.
    const uint64_t generation = machine::displayGeneration();
    // 0x13 is a good mode for the plain call but not for the VESA one, and 0x4101 is the supported
    // 0x101 with one more bit set.
    for (uint16_t bx : {0x102, 0x4101, 0x13, 0x1FF}) {  // 0x4101: linear frame buffer
        SCOPED_TRACE(bx);
        EXPECT_EQ(bios(0x4F02, bx).ax, 0x014F);
        EXPECT_EQ(machine::videoState().mode, 0x13);
        EXPECT_FALSE(machine::videoState().vesa);
        EXPECT_EQ(window()[0], 9);
    }
    EXPECT_EQ(machine::displayGeneration(), generation);
}

TEST_F(VideoBios, BytesWrittenThroughTheWindowLandInTheirBank) {
    bios(0x4F02, 0x107);
    EXPECT_EQ(bios(0x4F05, 0, 3).ax, 0x004F);
    EXPECT_EQ(machine::videoState().bank, 3);
    for (int i = 0; i < 16; ++i) window()[i] = uint8_t(100 + i);
    window()[bank - 1] = 7;
    // Moves bank 3 out of the window, so the checks below find its bytes in video memory and not
    // just in the window.
    bios(0x4F05, 0, 0);
    EXPECT_EQ(window()[0], 0);  // bank 0 is still blank

    const uint8_t* video = machine::videoMemory();
    const ScanOut out = machine::scanOut();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(video[3 * bank + i], 100 + i);
        EXPECT_EQ(out.indices[3 * bank + i], 100 + i);
    }
    EXPECT_EQ(out.indices[4 * bank - 1], 7);
    EXPECT_EQ(out.indices[0], 0);

    bios(0x4F05, 0, 3);  // moving back brings the bank's bytes into the window
    EXPECT_EQ(window()[0], 100);
    EXPECT_EQ(window()[bank - 1], 7);
}

TEST_F(VideoBios, ScanOutShowsTheLiveWindowInItsBank) {
    bios(0x4F02, 0x107);
    bios(0x4F05, 0, 19);  // the last bank of 1280 x 1024 (20 banks exactly)
    window()[0] = 1;
    window()[bank - 1] = 2;
    // No bank move since the writes, so scan-out has to pick these bytes up from the window as it
    // stands.
    ScanOut out = machine::scanOut();
    ASSERT_EQ(out.indices.size(), 1280u * 1024u);
    EXPECT_EQ(out.indices[19 * bank], 1);
    EXPECT_EQ(out.indices[20 * bank - 1], 2);

    bios(0x4F05, 0, 20);  // just past the picture: not shown, but kept
    window()[0] = 3;
    out = machine::scanOut();
    // Bank 19 has left the window by now and is still shown, while the 3 written to bank 20 has no
    // pixel to land on.
    EXPECT_EQ(out.indices[19 * bank], 1);
    // Read with the window still in bank 20: the byte shows up here without a move away first.
    EXPECT_EQ(machine::videoMemory()[20 * bank], 3);
}

TEST_F(VideoBios, WindowPositionCanBeReadAndStaysInsideVideoMemory) {
    bios(0x4F02, 0x105);
    bios(0x4F05, 0, 5);
    // 0x0100 in bx asks for the position, which comes back in dx; 0 in bx sets it from dx.
    const pc::Registers position = bios(0x4F05, 0x0100);
    EXPECT_EQ(position.ax, 0x004F);
    EXPECT_EQ(position.dx, 5);
    // The number of banks comes from the memory size, so the limits below hold for any size that
    // fits the largest mode.
    const std::size_t banks = machine::videoMemorySize() / bank;
    EXPECT_GE(machine::videoMemorySize(), 1280u * 1024u);
    EXPECT_EQ(bios(0x4F05, 0, uint16_t(banks - 1)).ax, 0x004F);
    EXPECT_EQ(bios(0x4F05, 0, uint16_t(banks)).ax, 0x014F);  // no such bank
    EXPECT_EQ(bios(0x4F05, 0x0001, 0).ax, 0x014F);           // no window B
    // The two refused calls have left the window in the last bank that was accepted.
    EXPECT_EQ(machine::videoState().bank, banks - 1);
}

TEST_F(VideoBios, Mode13hShows64000BytesFromTheGraphicsWindow) {
    bios(0x13);
    uint8_t* vga = window();
    // Neighbouring bytes differ by 7 modulo 256, so a picture shifted by a byte would not match.
    // Pixel 37, for example, is 259 - 256 = 3.
    for (int i = 0; i < 64000; ++i) vga[i] = uint8_t(i * 7);
    vga[64000] = 99;  // beyond the picture
    const ScanOut out = machine::scanOut();
    ASSERT_EQ(out.indices.size(), 64000u);
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(out.indices[i], uint8_t(i * 7));
}

TEST_F(VideoBios, SixteenBitModeGivesLittleEndianRgb565AcrossBanks) {
    // 320 x 200 pixels of two bytes are 128000 bytes, so the picture runs over from bank 0 into
    // bank 1. Each bank holds 32768 pixels.
    bios(0x4F02, 0x10E);
    window()[0] = 0x1F;  // pixel 0: pure blue
    window()[1] = 0x00;
    window()[bank - 2] = 0x00;  // pixel 32767: pure red
    window()[bank - 1] = 0xF8;
    bios(0x4F05, 0, 1);
    window()[0] = 0xE0;  // pixel 32768, the first of bank 1: pure green
    // The low byte comes first: 0xE0 then 0x07 reads as 0x07E0.
    window()[1] = 0x07;
    const ScanOut out = machine::scanOut();
    ASSERT_EQ(out.rgb565.size(), 64000u);
    EXPECT_EQ(out.rgb565[0], 0x001F);
    EXPECT_EQ(out.rgb565[32767], 0xF800);
    EXPECT_EQ(out.rgb565[32768], 0x07E0);
    // The last pixel was never written and is still 0 from the mode set.
    EXPECT_EQ(out.rgb565[63999], 0);
}

TEST_F(VideoBios, LeavingGraphicsKeepsTheLastFrame) {
    bios(0x13);
    window()[10] = 33;
    // Gives entry 33, the colour of the marked pixel, a red of 63, so that the palette of the
    // snapshot can be told from a later one.
    pc::outportb(0x3C8, 33);
    pc::outportb(0x3C9, 63);
    EXPECT_EQ(machine::lastGraphicsFrame().indices[10], 33);  // still in graphics: now

    // Leaving graphics is what takes the snapshot. Until then lastGraphicsFrame() gives the
    // current picture, as checked above.
    bios(0x03);
    window()[10] = 0;  // later writes and DAC changes do not reach the snapshot
    pc::outportb(0x3C8, 33);
    pc::outportb(0x3C9, 0);
    const ScanOut last = machine::lastGraphicsFrame();
    EXPECT_EQ(last.kind, ScanOut::Kind::indexed8);
    EXPECT_EQ(last.mode, 0x13);
    ASSERT_EQ(last.indices.size(), 64000u);
    EXPECT_EQ(last.indices[10], 33);
    // The frame carries its own palette. Entry 33 starts at byte 99, and its red is still 63
    // though the live one has since been set to 0.
    EXPECT_EQ(last.dac[33 * 3], 63);
    EXPECT_EQ(machine::scanOut().kind, ScanOut::Kind::text);
}

TEST_F(VideoBios, EveryCallGoesIntoTheLog) {
    bios(0x13);
    bios(0x4F02, 0x102);  // unsupported, logged all the same
    bios(0x4F05, 0, 1);
    bios(0x1234, 5, 6);  // not modelled: logged, nothing happens
    const std::vector<machine::BiosCall> calls = machine::biosCalls();
    ASSERT_EQ(calls.size(), 4u);
    // The registers as the caller passed them, in the order ax, bx, dx. The refused mode set is
    // logged with 0x4F02, not with the 0x014F it returned.
    const uint16_t expected[][3] = {
        {0x13, 0, 0}, {0x4F02, 0x102, 0}, {0x4F05, 0, 1}, {0x1234, 5, 6}};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].ax, expected[i][0]);
        EXPECT_EQ(calls[i].bx, expected[i][1]);
        EXPECT_EQ(calls[i].dx, expected[i][2]);
    }
    // Neither the refused VESA mode nor the unknown call has changed the mode set first.
    EXPECT_EQ(machine::videoState().mode, 0x13);
    machine::clearLogs();
    EXPECT_TRUE(machine::biosCalls().empty());
}

TEST_F(VideoBios, DisplayGenerationMovesWithWhatTheScreenCanShow) {
    struct Case {
        const char* what;
        void (*act)();
        bool bumps;
    };
    // The cases run in order on one machine, so the later ones act on the mode 13h that the first
    // one set. Choosing a DAC entry changes no colour yet, which is why only the write to 0x3C9
    // counts.
    const Case cases[] = {
        {"mode set", [] { bios(0x13); }, true},
        {"DAC write", [] { pc::outportb(0x3C9, 1); }, true},
        {"bank move", [] { bios(0x4F05, 0, 1); }, true},
        {"DAC index", [] { pc::outportb(0x3C8, 1); }, false},
        {"timer port", [] { pc::outportb(0x43, 0x34); }, false},
        {"window query", [] { bios(0x4F05, 0x100); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = machine::displayGeneration();
        c.act();
        // Only whether the counter moved matters, not by how much.
        EXPECT_EQ(machine::displayGeneration() != before, c.bumps);
    }
}

}  // namespace
