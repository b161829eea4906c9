// The demo's display: video modes, the back buffer and its presentation, banked VESA
// copies and the palette, which the demo's entry (shell/demo.cpp) and effects call.
//
// Everything goes through the virtual PC (platform/pc.h): modes and the SVGA window are
// set with video BIOS calls, the palette is written through the DAC's ports, and frames
// are copied into the PC's display memory, from which the host shows them (presentation
// never waits for the retrace). As the PC's services, it is called from the CPU thread
// only; the mode table holds program pointers into that memory.
#pragma once

#include <cstdint>

struct vmode {
    uint16_t mode;  // BIOS mode number, or VESA mode number when isVesa is set
    uint16_t width;
    uint16_t height;
    uint8_t bpp;
    bool isVesa;
    uint8_t* vram;    // program pointer to the mode's display memory
    uint8_t* buffer;  // back buffer in system memory, or null
};

// Program pointers to VGA graphics memory (0xA0000) and the colour text page (0xB8000),
// defined by the entry (demo.cpp), which converts them at start-up before
// initVideoModeInfo copies them into the table. Tools and tests that fill the table
// define their own.
extern uint8_t* VGAptr;
extern uint8_t* TXTptr;

void initVideoModeInfo();
void setMode(uint16_t mode);
void setVesaMode(uint16_t mode);
void setTextMode();
vmode* setVideoMode(uint16_t width, uint16_t height, uint8_t bpp, bool allocBuffer);
void clearFrame(vmode* vm);
void updateFrame(vmode* vm, bool vsync);
uint8_t* getRenderBuffer(vmode* vm);
void waitForVsync();

// Banked presentation of VESA modes.
void setSvgaWindow(uint16_t bank);
void copyBufferToSvga(vmode* vm);

// Palette registers.
void setPalFromTab(uint8_t first, const uint8_t* table, uint16_t count);
void setSingleColorPal(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
void setGradPal(int32_t first, int32_t last, int32_t r0, int32_t g0, int32_t b0, int32_t r1,
                int32_t g1, int32_t b1);

// The mode table, for tests and tools that observe it.
vmode* videoModeTable();  // the 8 entries
