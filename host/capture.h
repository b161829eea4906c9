// PNG captures of what the screen shows: an indexed PNG for 8-bit modes (the DAC as the
// palette, each 6-bit value expanded as (v << 2) | (v >> 4), the indices exactly display
// memory), an RGB PNG for the 16-bit mode; at the native resolution, with a pHYs chunk
// giving the pixel shape of a 4:3 screen. Written to a temporary file renamed into place.
#pragma once

#include <string>

#include "image/png.h"
#include "platform/machine.h"

namespace host {

// The shape of one pixel when width x height fills a 4:3 screen; {0, 0} (no pHYs chunk)
// for square pixels. 320 x 200 gives 5 wide to 6 tall.
image::PixelAspect screenPixelAspect(int width, int height);

// False with a one-line reason when the write fails or the frame is text, not graphics.
bool writeCapture(const machine::ScanOut& frame, const std::string& path, std::string* error);

}  // namespace host
