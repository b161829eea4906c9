/*
 * Declares the options that picture commands share and turns their parsed text into checked values
 * and renders. The add functions bind a PictureOptions to a command before parsing; the picture
 * functions read it in the callback afterwards. CLI11's checks cover single values, while rules
 * that join two options, such as size or camera with the renderer, are tested here and throw
 * UsageError. The render wrappers turn a renderer's false and error text into the same exception.
 */
#include "tools/raytool/render_options.h"

#include "text/camera_text.h"
#include "tools/raytool/registry.h"

namespace raytool {

// options must outlive the parse, since CLI11 writes through the pointer. Defaults shown in the
// help are the values the struct holds at this call.
void addPictureOptions(CLI::App* cmd, PictureOptions* options, bool withEngine) {
    cmd->add_option("--renderer", options->renderer, "float (the hall) or fixed (the spheres)")
        ->check(CLI::IsMember({"float", "fixed"}))
        ->capture_default_str();
    cmd->add_option("--size", options->size, "WxH; float: at least 2x2, fixed: 320x200 only")
        ->capture_default_str();
    cmd->add_option("--time", options->time, "milliseconds (signed 32-bit); the hall ignores it")
        ->capture_default_str();
    cmd->add_option("--level", options->level,
                    "refinement level of the fixed-point renderer: 1, 2 or 4")
        ->check(CLI::IsMember({1, 2, 4}))
        ->capture_default_str();
    // Without the engine choice there is no --threads from here either; a command can still add it
    // by calling addThreadsOption.
    if (withEngine) {
        cmd->add_option("--engine", options->engine, "faithful (the reference) or fast")
            ->check(CLI::IsMember({"faithful", "fast"}))
            ->capture_default_str();
        addThreadsOption(cmd, options);
    }
}

// The default depends on the renderer, so the help states it in words and no captured value is
// shown. The range refuses negative numbers, which leaves them free to mean "not given" in
// fastThreads.
void addThreadsOption(CLI::App* cmd, PictureOptions* options) {
    cmd->add_option("--threads", options->threads,
                    "threads of the fast engine, 0: all cores\n"
                    "(default: all cores for float, 1 for fixed)")
        ->check(CLI::Range(0, 1024));
}

// A given 0 is passed on as all cores, also for fixed. Only when nothing was given does the
// renderer decide: 1 for fixed, 0 for float.
int fastThreads(const PictureOptions& options) {
    if (options.threads >= 0) return options.threads;
    return options.renderer == "fixed" ? 1 : 0;
}

Size pictureSize(const PictureOptions& options) {
    const Size size = parseSize(options.size);
    // Depends on two options, so no single option's check could test it. The float renderer's
    // minimum size is not tested here.
    if (options.renderer == "fixed" && (size.width != 320 || size.height != 200)) {
        throw UsageError{"the fixed-point renderer draws 320x200 only, not " + options.size};
    }
    return size;
}

Engine pictureEngine(const PictureOptions& options) {
    // The option's check admits two words only, so whatever is not "faithful" is "fast".
    return options.engine == "faithful" ? Engine::faithful : Engine::fast;
}

void addDirectionsOption(CLI::App* cmd, PictureOptions* options) {
    cmd->add_option("--directions", options->directions,
                    "the hall's fast engine: per-pixel direction tables (as the program keeps "
                    "them), on-the-fly directions, or auto (tables up to 2^21 pixels)")
        ->check(CLI::IsMember({"auto", "tables", "on-the-fly"}))
        ->capture_default_str();
}

void addFormatAndOutput(CLI::App* cmd, std::string* format, const std::vector<std::string>& formats,
                        std::string* output, std::function<void(bool outputGiven)> run) {
    std::string names;  // "a, b or c"
    for (size_t i = 0; i < formats.size(); ++i) {
        // The separator before the last name is " or ": png, raw, ppm becomes "png, raw or ppm",
        // and raw, png becomes "raw or png".
        if (i > 0) names += i + 1 == formats.size() ? " or " : ", ";
        names += formats[i];
    }
    cmd->add_option("--format", *format, names)
        ->check(CLI::IsMember(formats))
        ->capture_default_str();
    // Kept to tell an explicit --output=- from the default "-", which are the same text. The
    // command owns the option, so the pointer is still valid in the callback.
    const CLI::Option* given =
        cmd->add_option("--output", *output,
                        "file to write, - for standard output (not a terminal unless given)")
            ->capture_default_str();
    // output is a bare pointer here; it stays valid because the callers' run holds the shared_ptr
    // to the struct it points into.
    cmd->callback([given, output, run = std::move(run)] {
        refuseUnwritableOutput(*output);  // before any work
        run(given->count() > 0);
    });
}

Directions pictureDirections(const PictureOptions& options) {
    if (options.directions == "tables") return Directions::tables;
    if (options.directions == "on-the-fly") return Directions::onTheFly;
    return Directions::automatic;
}

void addCameraOption(CLI::App* cmd, PictureOptions* options) {
    // The each hook records that the option was typed. The text alone cannot show it, since a user
    // may type the default.
    cmd->add_option("--camera", options->camera,
                    "the hall seen from X,Y,Z looking YAW degrees right of +z and PITCH up "
                    "(-89..89), e.g. 12,-6,48,40,80; the fixed-point renderer: refused")
        ->each([options](const std::string&) { options->cameraGiven = true; })
        ->capture_default_str();
}

raytrac0::HallCamera pictureCamera(const PictureOptions& options) {
    // Refuses only a camera the user typed. Otherwise the default text is parsed even for fixed,
    // so callers can ask without testing the renderer.
    if (options.cameraGiven && options.renderer == "fixed") {
        throw UsageError{
            "--camera: the fixed-point scene has no camera to move (use "
            "--renderer=float)"};
    }
    raytrac0::HallCamera camera;
    std::string error;
    if (!text::parseCamera(options.camera, &camera, &error)) {
        throw UsageError{"--camera '" + options.camera + "': " + error};
    }
    return camera;
}

image::PngText cameraText(const raytrac0::HallCamera& camera) {
    return {"camera", text::formatCamera(camera)};
}

// A false result counts as a usage error, so the command ends with exit code 2.
FloatRender renderFloatOrFail(Size size, Engine engine, int threads, Directions directions,
                              const raytrac0::HallCamera& camera) {
    FloatRender picture;
    std::string error;
    if (!renderFloat(size.width, size.height, engine, threads, directions, camera, &picture,
                     &error)) {
        throw UsageError{error};
    }
    return picture;
}

FixedRender renderFixedOrFail(const PictureOptions& options, Engine engine) {
    FixedRender picture;
    std::string error;
    // Takes no size: the picture is 320x200, and callers have pictureSize refuse other sizes
    // first. The thread count goes along for either engine.
    if (!renderFixed(options.time, options.level, engine, fastThreads(options), &picture, &error)) {
        throw UsageError{error};
    }
    return picture;
}

}  // namespace raytool
