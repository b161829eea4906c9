// The hall for raytool: any size of at least 2 x 2, with either engine, into buffers that
// raytool owns (the program's own set-up keeps its tables for the life of the process).
#include <chrono>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "raytrace/progress.h"
#include "raytrace/raytrac0_internal.h"
#include "tools/raytool/output.h"
#include "tools/raytool/progress.h"
#include "tools/raytool/scenes.h"

namespace raytool {
namespace {

// The render's progress, row by row, when one is shown.
Progress* rowProgress = nullptr;
uint64_t rowsDone = 0;

// Up to this many pixels the fast engine reads precomputed directions, as the program
// does; above it (16 bytes a pixel) it computes them on the fly.
constexpr size_t tablePixelLimit = size_t{1} << 21;

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace
}  // namespace raytool

// After every finished row of the hall: the render's progress.
void signalSomething() {
    if (raytool::rowProgress) raytool::rowProgress->update(++raytool::rowsDone);
}

namespace raytool {

bool tablesByDefault(int width, int height) {
    size_t n = 0;
    return raytrac0::pixelCount(width, height, &n) && n <= tablePixelLimit;
}

bool renderFloat(int width, int height, Engine engine, int threads, Directions directions,
                 const raytrac0::HallCamera& camera, FloatRender* out, std::string* error) {
    if (width < 2 || height < 2) {
        *error = "the hall needs a size of at least 2x2, not " + sizeText(width, height);
        return false;
    }
    size_t n = 0;
    if (!raytrac0::pixelCount(width, height, &n)) {
        *error = "size " + sizeText(width, height) + " is too large for this build: its " +
                 "tables cannot be addressed";
        return false;
    }
    static bool sceneReady = false;
    if (!sceneReady) {
        raytrac0::setupScene();
        sceneReady = true;
    }

    const bool useTables = engine == Engine::faithful || directions == Directions::tables ||
                           (directions == Directions::automatic && n <= tablePixelLimit);
    std::vector<Vec3> dirs;
    std::vector<float> twoA;
    const uint64_t tableBytes = useTables ? uint64_t{n} * (sizeof(Vec3) + sizeof(float)) : 0;
    const auto outOfMemoryForPicture = [&] {
        return outOfMemory(
            (useTables ? "the direction tables and pixels of a " : "the pixels of a ") +
                sizeText(width, height) + " picture",
            tableBytes + n);
    };
    try {
        if (useTables) {  // the larger part first
            dirs.resize(n);
            twoA.resize(n);
        }
        out->pixels.assign(n, 0);
    } catch (const std::bad_alloc&) {
        throw outOfMemoryForPicture();
    } catch (const std::length_error&) {
        throw outOfMemoryForPicture();
    }
    raytrac0::setCamera(camera);  // before the tables, which may depend on it
    raytrac0::PerPixelPrecs tables{dirs.data(), twoA.data()};
    if (useTables) raytrac0::fillPerPixel(width, height, dirs.data(), twoA.data());

    Screen screen{width, height, 8, out->pixels.data()};
    raytrac0::FrameStats stats;
    // A render that takes more than about a second shows its rows; one frame of an
    // animation does not (the animation shows its frames).
    std::optional<Progress> progress;
    if (!Progress::active()) progress.emplace("render: row", height, std::chrono::seconds(1));
    rowProgress = progress ? &*progress : nullptr;
    rowsDone = 0;
    struct Reset {
        ~Reset() { rowProgress = nullptr; }
    } reset;
    const auto start = std::chrono::steady_clock::now();
    if (engine == Engine::faithful) {
        raytrac0::renderFaithful(&screen, &tables, &stats);
    } else {
        try {
            raytrac0::renderFast(&screen, useTables ? &tables : nullptr, threads, &stats);
        } catch (const std::bad_alloc&) {
            throw outOfMemory(
                "the fast engine's working memory for a " + sizeText(width, height) + " picture",
                0);
        }
    }
    const auto end = std::chrono::steady_clock::now();
    out->seconds = std::chrono::duration<double>(end - start).count();
    out->mirrorPixels = stats.mirrorPixels;
    out->backgroundPixels = stats.backgroundPixels;
    return true;
}

}  // namespace raytool
