// Shared helpers of the fixed-point renderer's tests: one set-up per process and frames
// rendered into a buffer with guard bytes after the 64,000 pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raytrace/raytrac1.h"
#include "raytrace/raytrac1_internal.h"

namespace raytrac1_test {

using namespace raytrac1;

constexpr int framePixels = PIXEL_COLUMNS * PIXEL_ROWS;
constexpr int guardSize = 64;
constexpr uint8_t guardByte = 0xA5;

enum class Engine { faithful, fast };

struct Frame {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(framePixels + guardSize, guardByte);
    uint64_t rays = 0;

    uint8_t at(int px, int py) const { return bytes[py * PIXEL_COLUMNS + px]; }
    std::vector<uint8_t> pixels() const { return {bytes.begin(), bytes.begin() + framePixels}; }
};

inline void initOnce() {
    static bool done = false;
    if (!done) {
        raytraceInit1();
        done = true;
    }
}

inline Frame render(int32_t time, int32_t level, Engine engine = Engine::faithful) {
    initOnce();
    Frame frame;
    Screen screen{PIXEL_COLUMNS, PIXEL_ROWS, 8, frame.bytes.data()};
    const uint64_t before = tracedRays;
    if (engine == Engine::faithful) {
        raytraceRun1Faithful(&screen, time, level);
    } else {
        raytraceRun1Fast(&screen, time, level);
    }
    frame.rays = tracedRays - before;
    return frame;
}

inline const Vec3fp* dirAt(int r, int c) {
    return perPixelPrecs.dirs + r * GRID_COLUMNS + c;
}
inline const PerPixelVars* varsAt(int r, int c) {
    return perPixelPrecs.vars + r * GRID_COLUMNS + c;
}
// The hit grid entry of grid point (r, c), both even.
inline Hit* hitAt(int r, int c) {
    return hitBuffer + (r / 2) * HIT_COLUMNS + c / 2;
}

}  // namespace raytrac1_test

namespace raytrac1 {
inline void PrintTo(const Vec3fp& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
}  // namespace raytrac1
