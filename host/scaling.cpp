/*
 * Sizes a picture on a desktop using integer arithmetic only, with no window or renderer calls. A
 * picture's pixel size first becomes a logical shape, and that shape then feeds either the choice
 * of a window size or the placing of a rectangle inside an output. Scales are whole numbers of at
 * least 1, and only when scale 1 is too large does the window size come from the rectangle fit
 * instead. The functions keep no state, so they can be called in any order.
 */
#include "host/scaling.h"

#include <algorithm>
#include <cstdint>

namespace host {

// The width test keeps an empty 0 x 0 picture out, since 0 equals 0 in the product test.
// Cross-multiplying in 64 bits avoids both rounding and overflow: 320 x 200 gives 3200 on both
// sides.
bool sixteenByTen(Size picture) {
    return picture.width > 0 && int64_t{picture.width} * 10 == int64_t{picture.height} * 16;
}

Size logicalSize(Size picture, Aspect aspect) {
    if (aspect == Aspect::square || !sixteenByTen(picture)) return picture;
    return {picture.width, picture.width * 3 / 4};
}

Size scaledSize(Size logical, int scale) {
    return {logical.width * scale, logical.height * scale};
}

int defaultScale(Size logical, Size desktop) {
    if (logical.width <= 0 || logical.height <= 0) return 1;
    // Each axis is floored separately and the smaller one wins: 320 x 240 on 1920 x 1080 gives
    // 1536 / 320 = 4 and 864 / 240 = 3, so the scale is 3.
    const int byWidth = desktop.width * 4 / 5 / logical.width;
    const int byHeight = desktop.height * 4 / 5 / logical.height;
    return std::max(1, std::min(byWidth, byHeight));
}

int fittingScale(Size logical, Size area) {
    if (logical.width <= 0 || logical.height <= 0) return 1;
    return std::max(1, std::min(area.width / logical.width, area.height / logical.height));
}

WindowSize windowSize(Size logical, int scale, Size area, bool areaKnown) {
    const int asked = scale > 0 ? scale : defaultScale(logical, area);
    // With the area unknown nothing is capped, and an asked scale is used as it stands.
    if (!areaKnown || area.width <= 0 || area.height <= 0)
        return {scaledSize(logical, asked), false};
    const int fits = fittingScale(logical, area);
    const Size one = scaledSize(logical, 1);
    // fittingScale never goes below 1, so its result alone can't tell that even scale 1 is too
    // large; this test does. For 1280 x 1024 on 1024 x 768 the fit gives 960 x 768.
    if (one.width > area.width || one.height > area.height) {
        const Rect r = fitRect(area, logical);
        return {{r.width, r.height}, scale > 0};
    }
    // A default scale uses four fifths of the same area and so can't exceed `fits`; the cut
    // applies to asked scales.
    if (asked > fits) return {scaledSize(logical, fits), scale > 0};
    return {scaledSize(logical, asked), false};
}

// Division rounded to nearest, for non-negative operands.
static int64_t divideRounded(int64_t numerator, int64_t denominator) {
    return (numerator + denominator / 2) / denominator;
}

Rect fitRect(Size output, Size logical) {
    if (output.width <= 0 || output.height <= 0 || logical.width <= 0 || logical.height <= 0)
        return {};
    // Compare width/height ratios without division: output wider than the shape means the
    // height is the limit.
    const int64_t outputWide = int64_t{output.width} * logical.height;
    const int64_t logicalWide = int64_t{logical.width} * output.height;
    Rect r;
    // Only one side is computed, the other being the output's own. Since the limiting axis is
    // chosen first, the computed side doesn't exceed the output.
    if (outputWide >= logicalWide) {
        r.height = output.height;
        r.width =
            static_cast<int>(divideRounded(int64_t{output.height} * logical.width, logical.height));
    } else {
        r.width = output.width;
        r.height =
            static_cast<int>(divideRounded(int64_t{output.width} * logical.height, logical.width));
    }
    // A very thin shape can round to nothing: 1 x 1000 in 100 x 100 gives width (100 + 500) / 1000
    // = 0, raised here to 1.
    r.width = std::clamp(r.width, 1, output.width);
    r.height = std::clamp(r.height, 1, output.height);
    // An odd leftover pixel goes to the right or the bottom, as the halves round down.
    r.x = (output.width - r.width) / 2;
    r.y = (output.height - r.height) / 2;
    return r;
}

static int factor(int picture, int destination, int maxTexture) {
    if (picture <= 0) return 1;
    // Division rounded up: 320 to 1000 gives 1319 / 320 = 4. A texture limit of 1024 then lowers
    // it to 1024 / 320 = 3. A limit of 0 or less means none, and a picture wider than the limit
    // still gets 1.
    int f = std::max(1, (destination + picture - 1) / picture);
    if (maxTexture > 0) f = std::min(f, std::max(1, maxTexture / picture));
    return f;
}

Size upscaleFactors(Size picture, Size destination, Size maxTexture) {
    return {factor(picture.width, destination.width, maxTexture.width),
            factor(picture.height, destination.height, maxTexture.height)};
}

}  // namespace host
