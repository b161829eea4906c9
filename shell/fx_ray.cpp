#include "shell/fx_ray.h"

#include "gfx/gfxtools.h"
#include "raytrace/raytrac0.h"
#include "raytrace/raytrac1.h"

void fxRayLoadPalette() {
    // A grey ramp over all 256 entries, then the four families; each family's own colour
    // ends its first ramp and starts its second, towards the shared highlight.
    makeAndSetPal(0, 255, 0, 0, 0, 63, 63, 63);
    makeAndSetPal(0, 63, 0, 0, 0, 52, 23, 63);
    makeAndSetPal(64, 110, 0, 0, 0, 53, 31, 23);
    makeAndSetPal(111, 127, 53, 31, 23, 53, 43, 63);
    makeAndSetPal(128, 174, 0, 0, 0, 15, 43, 31);
    makeAndSetPal(175, 191, 15, 43, 31, 53, 43, 63);
    makeAndSetPal(192, 238, 0, 0, 0, 23, 31, 63);
    makeAndSetPal(239, 255, 23, 31, 63, 53, 43, 63);
}

void fxRayInit(Screen* screen, bool useFloat) {
    fxRayLoadPalette();

    if (useFloat) {
        raytraceInit0(screen);
    } else {
        raytraceInit1();
    }
}

void fxRayRun(Screen* screen, uint32_t time, bool useFloat, int32_t subdiv) {
    // Both renderers take the time as a signed count with the same bits.
    const auto signedTime = static_cast<int32_t>(time);
    if (useFloat) {
        raytraceRun0(screen, signedTime);
    } else {
        raytraceRun1(screen, signedTime, subdiv);
    }
}
