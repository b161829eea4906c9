// The two pictures as raytool renders them, each from the program's own modules.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "raytrace/hall_camera.h"

namespace raytool {

enum class Engine { faithful, fast };

// Where the fast engine takes the hall's ray directions from: the per-pixel tables (16 bytes
// a pixel, as the program keeps them), computed on the fly, or automatic: the tables up to
// 2^21 pixels, on the fly above. The faithful engine always reads the tables.
enum class Directions { automatic, tables, onTheFly };
// What automatic gives for a picture of width x height.
bool tablesByDefault(int width, int height);

// The 768 6-bit DAC values after the effect's palette ramps, read back from the virtual PC.
std::array<uint8_t, 768> effectPalette();

struct FloatRender {
    std::vector<uint8_t> pixels;    // width x height palette indices
    uint64_t mirrorPixels = 0;      // pixels whose eye ray hit the mirror
    uint64_t backgroundPixels = 0;  // pixels that show a background index
    double seconds = 0.0;           // render time, set-up excluded
};
// Any size of at least 2 x 2; false with a one-line reason for a size that cannot be had.
// Memory that cannot be allocated raises CommandError (output.h) saying what and how much.
// threads 0: all cores (the faithful engine always runs on one). The hall is seen from
// camera.
bool renderFloat(int width, int height, Engine engine, int threads, Directions directions,
                 const raytrac0::HallCamera& camera, FloatRender* out, std::string* error);

struct FixedRender {
    std::vector<uint8_t> pixels;  // 320 x 200 palette indices
    uint64_t rays = 0;            // traceRay calls
    double seconds = 0.0;
};
// threads 0: all cores (the faithful engine always runs on one).
bool renderFixed(int32_t time, int32_t level, Engine engine, int threads, FixedRender* out,
                 std::string* error);

}  // namespace raytool
