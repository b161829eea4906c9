// The options shared by raytool's commands: the picture (render, stats, bench) and where
// a command's bytes go (render, palette, texture).
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "raytrace/hall_camera.h"
#include "tools/raytool/output.h"
#include "tools/raytool/scenes.h"

namespace raytool {

struct PictureOptions {
    std::string renderer = "float";  // float | fixed
    std::string size = "320x200";
    int32_t time = 0;                  // milliseconds, given to the fixed-point renderer
    int32_t level = 4;                 // refinement level of the fixed-point renderer
    std::string engine = "fast";       // faithful | fast
    int threads = -1;                  // 0: all cores; -1: the renderer's default (fastThreads)
    std::string directions = "auto";   // auto | tables | on-the-fly, for the hall's fast engine
    std::string camera = "0,0,0,0,0";  // the hall's camera, X,Y,Z,YAW,PITCH
    bool cameraGiven = false;
};

// Adds --renderer, --size, --time and --level (1, 2 or 4) to cmd; withEngine also --engine and
// --threads.
// --directions is added by the commands that take it (addDirectionsOption).
void addPictureOptions(CLI::App* cmd, PictureOptions* options, bool withEngine);

// The size the options ask for; the fixed-point renderer draws 320 x 200 only (UsageError).
Size pictureSize(const PictureOptions& options);

Engine pictureEngine(const PictureOptions& options);

// Threads of the fast engine: --threads when given (0: all cores), else all cores for the
// hall and one for the spheres, whose frame of a fraction of a millisecond is slower on
// several threads than on one.
int fastThreads(const PictureOptions& options);

// Adds --threads to cmd.
void addThreadsOption(CLI::App* cmd, PictureOptions* options);

void addDirectionsOption(CLI::App* cmd, PictureOptions* options);
Directions pictureDirections(const PictureOptions& options);

// Adds --camera to cmd.
void addCameraOption(CLI::App* cmd, PictureOptions* options);
// The hall's camera --camera gives; a malformed value, or --camera with the fixed-point
// renderer, raises UsageError.
raytrac0::HallCamera pictureCamera(const PictureOptions& options);
// The camera of a hall picture as a PNG text chunk: keyword "camera", the value as --camera
// takes it.
image::PngText cameraText(const raytrac0::HallCamera& camera);

// Adds --format, one of formats (the first is the default the caller set), and --output,
// a file or - for standard output; the command then runs as run(outputGiven), which tells
// refuseTerminalByDefault whether --output was given.
void addFormatAndOutput(CLI::App* cmd, std::string* format, const std::vector<std::string>& formats,
                        std::string* output, std::function<void(bool outputGiven)> run);

// Renders the chosen picture; a size that cannot be had raises UsageError.
FloatRender renderFloatOrFail(Size size, Engine engine, int threads, Directions directions,
                              const raytrac0::HallCamera& camera);
FixedRender renderFixedOrFail(const PictureOptions& options, Engine engine);

}  // namespace raytool
