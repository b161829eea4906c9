// Arithmetic of putting a picture on a screen: its shape, the window's first size, the
// letterbox and the integer upscale. Sizes are in pixels of whatever the caller measures.
#pragma once

#include "host/host.h"

namespace host {

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Whether the picture is 16:10 (320 x 200, 640 x 400, text mode's 640 x 400 cells): the
// modes whose pixels a 4:3 tube drew taller than wide.
bool sixteenByTen(Size picture);

// The picture's shape on screen. crt4x3: a 16:10 mode fills a 4:3 tube, so 320 x 200
// shows as 320 x 240 (height = width x 3 / 4); every other mode has square pixels.
// square: one pixel is one square whatever the mode.
Size logicalSize(Size picture, Aspect aspect);

// The window's first size for --scale=N: the shape times N.
Size scaledSize(Size logical, int scale);

// The scale a window gets when none is asked for: the largest that fits the usable
// desktop with a margin (four fifths of it), at least 1.
int defaultScale(Size logical, Size desktop);

// The largest scale at which the shape fits the area (the usable desktop), at least 1.
int fittingScale(Size logical, Size area);

// The window's size for a picture of this shape: `scale` (0: defaultScale) times the shape,
// capped to the usable desktop `area` when it is known: the largest whole scale that fits,
// or where even scale 1 does not (1280 x 1024 on a 1024 x 768 desktop), the largest
// rectangle of the shape inside the area. `lowered` tells whether an asked scale was cut.
struct WindowSize {
    Size size;
    bool lowered = false;
};
WindowSize windowSize(Size logical, int scale, Size area, bool areaKnown);

// The largest rectangle of the logical shape inside the output, centred (letterbox or
// pillarbox). Empty when either size is empty.
Rect fitRect(Size output, Size logical);

// Whole-number factors per axis for the nearest-neighbour upscale: the smallest that make
// the picture at least as large as the destination, so that only a downscale (smooth)
// remains. Each at least 1 and kept within maxTexture where the renderer has a limit.
Size upscaleFactors(Size picture, Size destination, Size maxTexture);

}  // namespace host
