// The render target shared by the entry, the ray effect and the renderers.
#pragma once

#include <cstdint>

// Does not own its pixels: they belong to the mode table (video.h).
struct Screen {
    int32_t width;    // pixels per row
    int32_t height;   // rows
    int32_t bpp;      // bits per pixel; 8 throughout the program
    uint8_t* pixels;  // first pixel of the top row; rows follow with no gap
};
