// Shared helpers of the floating-point renderer's tests: the hall rendered at a size into
// tables and a buffer that the test owns, and a progress hook that tests can watch.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "raytrace/raytrac0_internal.h"

namespace hall {

// Called by the tests' signalSomething() after every row; empty by default.
extern std::function<void()> onSignal;
extern int signalCount;

struct Tables {
    std::vector<Vec3> dirs;
    std::vector<float> twoA;
    raytrac0::PerPixelPrecs view() { return {dirs.data(), twoA.data()}; }
};

inline Tables makeTables(int32_t width, int32_t height) {
    Tables t;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    t.dirs.resize(n);
    t.twoA.resize(n);
    raytrac0::fillPerPixel(width, height, t.dirs.data(), t.twoA.data());
    return t;
}

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    raytrac0::FrameStats stats;
    uint8_t at(int32_t c, int32_t r) const { return pixels[size_t(r) * size_t(width) + size_t(c)]; }
};

// threads < 0: the faithful engine; otherwise the fast one with that many threads.
// Directions come from tables unless onTheFly.
inline Picture render(int32_t width, int32_t height, int threads = -1, bool onTheFly = false) {
    raytrac0::setupScene();
    Tables tables;
    if (threads < 0 || !onTheFly) tables = makeTables(width, height);
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels.assign(size_t(width) * size_t(height), 0);
    Screen screen{width, height, 8, p.pixels.data()};
    raytrac0::PerPixelPrecs view = tables.view();
    if (threads < 0) {
        raytrac0::renderFaithful(&screen, &view, &p.stats);
    } else {
        raytrac0::renderFast(&screen, onTheFly ? nullptr : &view, threads, &p.stats);
    }
    return p;
}

// "%.8g" of a single-precision value, the form the worked values are given in.
inline std::string g8(long double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.8Lg", v);
    return buf;
}

}  // namespace hall
