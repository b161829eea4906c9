// The demo's procedural textures (cloud, grid) and palette ramps, which the effects (the
// hall in raytrace/, shell/fx_ray.cpp) and raytool call while they set up.
//
// The textures are plain memory: width x height bytes, row after row, written to `out`.
// The cloud's gradients come from the demo's random numbers (gfx/mathutil.h) on the first
// call. A palette ramp is `count` red, green, blue triples of 6-bit DAC values from
// (r0, g0, b0) to (r1, g1, b1), computed in extended precision (gfx/palramp.h);
// makeAndSetPal loads entries first..last of the DAC with one through the palette ports of
// the virtual PC (display/video.h), so only the CPU thread calls it.
#pragma once

#include <cstdint>

// Fills caller-owned buffers with one byte per pixel, row by row, or three bytes per palette ramp
// entry.
struct ImggenParams {
    int32_t width;
    int32_t height;
    int32_t minValue;
    int32_t maxValue;
    int32_t hx;
    int32_t hy;
    int32_t hz;
    int32_t shift;
    // Octaves summed; zero or less gives a flat 24 before clamping.
    int32_t iters;
};

ImggenParams generateImageParamsCloud(int32_t width, int32_t height, int32_t minValue,
                                      int32_t maxValue, int32_t hx, int32_t hy, int32_t hz,
                                      int32_t shift, int32_t iters);
// Size and clamp bounds come from the arguments; the matching fields of params are not read.
void genCloudTexture(int32_t width, int32_t height, int32_t minValue, int32_t maxValue,
                     const ImggenParams* params, uint8_t* out);
void genGridTexture(int32_t width, int32_t height, uint8_t* out);

void makeAndSetPal(int32_t first, int32_t last, int32_t r0, int32_t g0, int32_t b0, int32_t r1,
                   int32_t g1, int32_t b1);
// Writes 3 * count bytes, nothing when count <= 0.
void makePalTab(int32_t count, int32_t r0, int32_t g0, int32_t b0, int32_t r1, int32_t g1,
                int32_t b1, uint8_t* table);
