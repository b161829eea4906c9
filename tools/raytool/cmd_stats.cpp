// raytool stats: what a render did, one "name: value" a line.
#include <cstdio>
#include <memory>

#include "text/camera_text.h"
#include "tools/raytool/registry.h"
#include "tools/raytool/render_options.h"

namespace raytool {
namespace {

// Takes the same options as render, so a render command line works here with only the command name
// changed.
struct StatsOptions {
    PictureOptions picture;
    std::string format;  // accepted as render takes it; stats writes no picture
    std::string output;
};

// Writes text only, so unlike render's run it makes no check for a terminal.
void run(const StatsOptions& options) {
    const Size size = pictureSize(options.picture);
    const Engine engine = pictureEngine(options.picture);
    // Parsed for both renderers, as in render, so --camera with the fixed renderer fails here too.
    const raytrac0::HallCamera camera = pictureCamera(options.picture);
    // Render first: a picture that cannot be had prints nothing but its error.
    auto header = [&] {
        std::printf("renderer: %s\n", options.picture.renderer.c_str());
        std::printf("engine: %s\n", options.picture.engine.c_str());
        std::printf("size: %dx%d\n", size.width, size.height);
    };
    // The header is printed inside each branch, after its render call, because either call can
    // throw and must then leave standard output empty.
    if (options.picture.renderer == "float") {
        const Directions directions = pictureDirections(options.picture);
        const FloatRender r =
            renderFloatOrFail(size, engine, fastThreads(options.picture), directions, camera);
        header();
        // The same text that render stores in a PNG's camera chunk, so it can be given back to
        // --camera.
        std::printf("camera: %s\n", text::formatCamera(camera).c_str());
        // The cast makes the argument match %llu whatever integer type the counter has.
        std::printf("mirror_pixels: %llu\n", static_cast<unsigned long long>(r.mirrorPixels));
        std::printf("background_pixels: %llu\n",
                    static_cast<unsigned long long>(r.backgroundPixels));
        // The figure comes with the render result; nothing is timed in this function.
        std::printf("seconds: %.6f\n", r.seconds);
    } else {
        const FixedRender r = renderFixedOrFail(options.picture, engine);
        header();
        std::printf("time: %d\n", options.picture.time);
        std::printf("level: %d\n", options.picture.level);
        std::printf("rays: %llu\n", static_cast<unsigned long long>(r.rays));
        std::printf("seconds: %.6f\n", r.seconds);
    }
}

void addStats(CLI::App& app) {
    // Shared with the callback below, which keeps the fields CLI11 writes to alive until the
    // command has run.
    auto options = std::make_shared<StatsOptions>();
    CLI::App* cmd = app.add_subcommand(
        "stats",
        "Renders like render and reports what it did.\n"
        "One name: value a line: for the hall the pixels whose eye ray hit the mirror\n"
        "and those showing a background index, for the fixed-point picture the rays\n"
        "traced; and the render time in seconds.");
    addPictureOptions(cmd, &options->picture, true);
    addDirectionsOption(cmd, &options->picture);
    addCameraOption(cmd, &options->picture);
    // No list of formats is checked here, so a word that render would refuse is accepted.
    cmd->add_option("--format", options->format, "accepted for render's sake, not used");
    cmd->add_option("--output", options->output, "accepted for render's sake, not used");
    // Set directly rather than through addFormatAndOutput, which would test the --output path
    // although nothing is written to it.
    cmd->callback([options] { run(*options); });
}

const CommandRegistration statsRegistration{40, addStats};

}  // namespace
}  // namespace raytool
