// raytool bench: both engines of a renderer on the same picture, alternating, with the
// median times, their ratio and whether every picture was byte-equal.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "raytrace/pool/helper_pool.h"
#include "text/camera_text.h"
#include "tools/raytool/registry.h"
#include "tools/raytool/render_options.h"

namespace raytool {
namespace {

struct BenchOptions {
    PictureOptions picture;
    // An odd count makes each median one of the measured times rather than a mean of two.
    int repeat = 3;
};

// Takes its own copy to sort, leaving the caller's order alone. v must not be empty, which run
// ensures by insisting on at least one repeat. {3, 1, 2} gives 2; {4, 1, 3, 2} gives (2 + 3) / 2 =
// 2.5.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One render with the engine: its pixels and seconds.
struct Run {
    std::vector<uint8_t> pixels;
    double seconds = 0;
};

// Hides the difference between the renderers from the timing loop. The threads and camera
// arguments reach only the float renderer; the fixed one takes its settings from options.picture.
// The seconds are those the renderer reports, so the moves here are not part of them.
Run renderOnce(const BenchOptions& options, Size size, Engine engine, int threads,
               const raytrac0::HallCamera& camera) {
    if (options.picture.renderer == "float") {
        FloatRender r =
            renderFloatOrFail(size, engine, threads, pictureDirections(options.picture), camera);
        return {std::move(r.pixels), r.seconds};
    }
    FixedRender r = renderFixedOrFail(options.picture, engine);
    return {std::move(r.pixels), r.seconds};
}

void run(const BenchOptions& options) {
    const Size size = pictureSize(options.picture);
    if (options.repeat < 1) throw UsageError{"--repeat must be at least 1"};
    const bool isFloat = options.picture.renderer == "float";
    const raytrac0::HallCamera camera = pictureCamera(options.picture);
    int threads = fastThreads(options.picture);
    // Zero is replaced by a real count here, so that the number printed at the end is the one
    // handed to renderOnce.
    if (threads == 0) threads = pool::usableCores();

    // One untimed render of each first: caches, the fast engine's threads and its
    // scratch are then as every timed render finds them.
    renderOnce(options, size, Engine::faithful, 1, camera);
    renderOnce(options, size, Engine::fast, threads, camera);
    std::vector<double> faithful, fast;
    bool equal = true;
    // The engines take turns instead of running in two blocks, so a gradual change in the
    // machine's speed falls on both medians alike.
    for (int i = 0; i < options.repeat; ++i) {
        const Run a = renderOnce(options, size, Engine::faithful, 1, camera);
        const Run b = renderOnce(options, size, Engine::fast, threads, camera);
        faithful.push_back(a.seconds);
        fast.push_back(b.seconds);
        // Once a pair differs this stays false, and later pairs are no longer compared.
        equal = equal && a.pixels == b.pixels;
    }
    const double slow = median(faithful), quick = median(fast);
    std::printf("renderer: %s\n", options.picture.renderer.c_str());
    std::printf("size: %dx%d\n", size.width, size.height);
    if (isFloat) std::printf("camera: %s\n", text::formatCamera(camera).c_str());
    if (!isFloat) {
        std::printf("time: %d\n", options.picture.time);
        std::printf("level: %d\n", options.picture.level);
    }
    std::printf("repeat: %d\n", options.repeat);
    std::printf("faithful_seconds: %.6f\n", slow);
    std::printf("fast_seconds: %.6f\n", quick);
    // Above 1 means the fast engine was quicker: 0.6 s against 0.2 s prints 3.00. A median of zero
    // prints 0.00 instead of dividing by it.
    std::printf("ratio: %.2f\n", quick > 0 ? slow / quick : 0.0);
    std::printf("threads: %d\n", threads);
    if (isFloat) {
        const Directions d = pictureDirections(options.picture);
        // The automatic setting is resolved for this picture's size, so the line names a definite
        // method and not "automatic".
        const bool tables = d == Directions::tables || (d == Directions::automatic &&
                                                        tablesByDefault(size.width, size.height));
        std::printf("fast_directions: %s\n", tables ? "tables" : "on-the-fly");
    }
    std::printf("byte_equal: %s\n", equal ? "yes" : "no");
}

void addBench(CLI::App& app) {
    auto options = std::make_shared<BenchOptions>();
    CLI::App* cmd = app.add_subcommand(
        "bench",
        "Both engines on the same picture: their speeds, and whether they agree.\n"
        "Renders with the faithful and the fast engine in turn, --repeat times each, and\n"
        "prints one name: value a line: the median seconds of each, their ratio\n"
        "(faithful / fast), the fast engine's thread count (the faithful engine always\n"
        "runs on one) and whether every pair of pictures was byte-equal.");
    addPictureOptions(cmd, &options->picture, false);
    addDirectionsOption(cmd, &options->picture);
    addThreadsOption(cmd, &options->picture);
    addCameraOption(cmd, &options->picture);
    cmd->add_option("--repeat", options->repeat, "renders per engine")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    // The lambda's copy of the shared pointer keeps the options alive until parsing is over and
    // the callback runs.
    cmd->callback([options] { run(*options); });
}

const CommandRegistration benchRegistration{50, addBench};

}  // namespace
}  // namespace raytool
