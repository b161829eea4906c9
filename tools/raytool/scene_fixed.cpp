// The fixed-point picture for raytool: 320 x 200 at any time and level, with either engine.
#include <chrono>

#include "raytrace/raytrac1.h"
#include "raytrace/raytrac1_internal.h"
#include "tools/raytool/scenes.h"

namespace raytool {

bool renderFixed(int32_t time, int32_t level, Engine engine, int threads, FixedRender* out,
                 std::string* error) {
    (void)error;  // every time and level can be rendered
    static bool ready = false;
    if (!ready) {
        raytraceInit1();
        ready = true;
    }

    out->pixels.assign(raytrac1::PIXEL_COLUMNS * raytrac1::PIXEL_ROWS, 0);
    Screen screen{raytrac1::PIXEL_COLUMNS, raytrac1::PIXEL_ROWS, 8, out->pixels.data()};
    if (engine == Engine::fast) raytrac1::setFastThreads1(threads);
    const uint64_t raysBefore = raytrac1::tracedRays;
    const auto start = std::chrono::steady_clock::now();
    if (engine == Engine::faithful) {
        raytrac1::raytraceRun1Faithful(&screen, time, level);
    } else {
        raytrac1::raytraceRun1Fast(&screen, time, level);
    }
    const auto end = std::chrono::steady_clock::now();
    out->seconds = std::chrono::duration<double>(end - start).count();
    out->rays = raytrac1::tracedRays - raysBefore;
    return true;
}

}  // namespace raytool
