// raytool animate: frames rendered one after another in one process, as one animated GIF
// or as numbered PNG or raw files: the fixed-point scene over a span of time, or the hall
// seen along a camera path.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "image/gif.h"
#include "tools/raytool/camera_path.h"
#include "tools/raytool/frame_pattern.h"
#include "tools/raytool/progress.h"
#include "tools/raytool/registry.h"
#include "tools/raytool/render_options.h"

namespace raytool {
namespace {

// The parsed command line of one animate run. The defaults with the fixed renderer give from = to
// = 0, which is a single frame at time 0.
struct AnimateOptions {
    PictureOptions picture;
    int64_t from = 0;
    int64_t to = 0;
    // Zero is a valid time, so a 0 in from or to cannot mean "left out". These two flags carry
    // that instead, and cameraPath reads them to decide which ends to take from the path.
    bool fromGiven = false;
    bool toGiven = false;
    int64_t step = 40;
    std::string path;  // the hall's camera path: a file, or "tour"
    std::string format = "gif";
    std::string output;
};

// The hall's key poses, and --from and --to filled in from them where not given.
std::vector<KeyPose> cameraPath(AnimateOptions* o) {
    // Reached only for the float renderer, since run calls this function for no other.
    if (o->path.empty()) {
        throw UsageError{
            "animate: the hall moves only along a camera path: give --path=FILE "
            "or --path=tour"};
    }
    std::vector<KeyPose> path;
    if (o->path == "tour") {
        const std::span<const KeyPose> tour = tourPath();
        path.assign(tour.begin(), tour.end());
    } else {
        std::string error;
        if (!readCameraPath(o->path, &path, &error)) throw UsageError{"--path: " + error};
    }
    // front() and back() need a path with at least one pose: parseCameraPath refuses an empty one
    // and the tour is a fixed table. With --path=tour and neither end given, the span becomes 0 to
    // 20000 ms, which at the default step of 40 makes 501 frames.
    if (!o->fromGiven) o->from = path.front().ms;
    if (!o->toGiven) o->to = path.back().ms;
    return path;
}

// Guards the frame count in run: after this check (to - from) / step neither divides by zero nor
// comes out negative. When from equals to, a nonzero step of either sign passes and gives one
// frame.
void checkSpan(const AnimateOptions& o) {
    if (o.step == 0 || (o.to < o.from && o.step > 0) || (o.to > o.from && o.step < 0)) {
        throw UsageError{"animate: --step must be nonzero and lead from --from to --to"};
    }
}

// One frame: its indices, and for a PNG the texts that say how to render it again.
struct Frame {
    // One palette index per pixel, to be shown through the dac colours that run passes along when
    // it writes the frame.
    std::vector<uint8_t> pixels;
    std::vector<image::PngText> texts;
};

// Takes the options by value because cameraPath writes the path's ends into from and to. The order
// matters: those ends must be filled in before checkSpan and the frame count use them, and the
// refusals come before the first render, so that a bad argument costs no rendering time.
void run(AnimateOptions o) {
    const bool hall = o.picture.renderer == "float";
    if (!hall && !o.path.empty()) {
        throw UsageError{"animate: --path moves the hall's camera (use --renderer=float)"};
    }
    const std::vector<KeyPose> path = hall ? cameraPath(&o) : std::vector<KeyPose>{};
    checkSpan(o);
    const Size size = pictureSize(o.picture);
    constexpr int gifMaxSide = 65535;  // the format's 16-bit fields
    if (o.format == "gif" && (size.width > gifMaxSide || size.height > gifMaxSide)) {
        throw UsageError{"size " + o.picture.size + " is too large for a GIF: at most " +
                         std::to_string(gifMaxSide) + " pixels each way"};
    }
    const Engine engine = pictureEngine(o.picture);
    // The division truncates, so the last frame never passes --to. From 0 to 100 by 40 gives 100 /
    // 40 + 1 = 3 frames, at 0, 40 and 80; from 100 to 0 by -40 also gives 3, at 100, 60 and 20.
    const uint64_t frames = static_cast<uint64_t>((o.to - o.from) / o.step) + 1;
    const bool gif = o.format == "gif";
    FramePattern pattern;
    std::string error;
    // Only numbered files need a pattern; for a GIF the output is taken as one plain name and the
    // pattern stays unused.
    if (!gif && !parseFramePattern(o.output, &pattern, &error)) throw UsageError{error};
    refuseUnwritableOutput(gif ? o.output : pattern.name(0));  // before any frame
    const std::array<uint8_t, 768> dac = effectPalette();

    // A working copy whose time the render lambda overwrites for each fixed frame. The lambda
    // holds it by reference, so its calls must not overlap.
    PictureOptions picture = o.picture;
    const auto render = [&](int64_t ms) {
        // Times outside the path are allowed: poseAt then holds the first or the last pose.
        if (hall) {
            // The pose is stored first and the frame rendered from that record, so the
            // camera text renders the same picture again.
            const raytrac0::HallCamera camera = poseAt(path, ms);
            return Frame{renderFloatOrFail(size, engine, fastThreads(picture),
                                           pictureDirections(picture), camera)
                             .pixels,
                         {cameraText(camera)}};
        }
        // The renderer takes the 32-bit count the timer would give: the time modulo 2^32.
        picture.time = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
        // The time set above wraps: 4294967296 ms becomes 0, and 4294967295 ms becomes -1 as a
        // signed value. No texts go with a fixed frame.
        return Frame{renderFixedOrFail(picture, engine).pixels, {}};
    };

    image::GifWriter writer;
    if (gif && !writer.open(o.output, size.width, size.height, &error)) throw CommandError{error};
    // The GIF's clock starts at 0 and runs forwards, whatever --from is and even when --step is
    // negative, so it needs the step's magnitude. The negation cannot overflow, because --step is
    // limited to 32-bit magnitudes.
    const uint64_t stepMs = static_cast<uint64_t>(o.step < 0 ? -o.step : o.step);
    // Counts the frames actually rendered. For PNG and raw it ends equal to frames, so the closing
    // message can appear only for a GIF.
    uint64_t kept = 0;
    Progress progress("animate: frame", frames);
    for (uint64_t k = 0; k < frames; ++k) {
        // Updated before the skip below, so frames left out of a GIF still move the progress on.
        progress.update(k);
        // A GIF keeps at most one frame per 20 ms, so that it plays at the speed it claims:
        // the frames it would leave out are not rendered.
        if (gif && !writer.due(k * stepMs)) continue;
        ++kept;
        // The cast keeps the product signed for backward runs: from 100 with a step of -40, frame
        // 2 is at 100 - 80 = 20.
        const Frame frame = render(o.from + static_cast<int64_t>(k) * o.step);
        if (gif) {
            // Stamped with the same time that due() was asked about; the two expressions must stay
            // alike.
            if (!writer.add(k * stepMs, frame.pixels, dac, &error)) throw CommandError{error};
        } else {
            // Files are numbered by k from 0, not by time, so the names do not depend on --from or
            // --step.
            writePicture(pattern.name(k),
                         o.format == "png" ? PictureFormat::png : PictureFormat::raw, size.width,
                         size.height, frame.pixels, dac, frame.texts);
        }
    }
    progress.end();
    // The end time is one step past the last frame's slot, which gives that frame its duration
    // too: 3 frames of 40 ms end at 120.
    if (gif && !writer.finish(frames * stepMs, &error)) throw CommandError{error};
    if (kept < frames) {
        std::fprintf(stderr,
                     "raytool: animate: a GIF shows each frame for at least %llu ms: kept %llu of "
                     "%llu frames, so it plays at the speed of --step\n",
                     static_cast<unsigned long long>(image::frameEveryMs),
                     static_cast<unsigned long long>(kept),
                     static_cast<unsigned long long>(frames));
    }
}

// The options live in a shared_ptr because parsing happens after this function returns: CLI11
// keeps references to the fields, and the lambdas' copies of the pointer keep them alive until the
// callback has run.
void addAnimate(CLI::App& app) {
    auto options = std::make_shared<AnimateOptions>();
    // Set before the options are declared, since capture_default_str records the value as it is at
    // that moment for the help text.
    options->picture.renderer = "fixed";
    CLI::App* cmd = app.add_subcommand(
        "animate",
        "Frames over time, or along a camera path, rendered in one process.\n"
        "Frames at --from, --from + --step, ... up to --to (milliseconds).\n"
        "fixed: the spheres' scene, each frame at the time modulo 2^32, as the timer\n"
        "counts it. float: the hall seen along --path, each frame's pose linear between\n"
        "the path's key poses; a PNG frame carries its pose as render's does.\n"
        "gif: one animated GIF, each frame shown for --step (at most one per 20 ms);\n"
        "png, raw: one file a frame, named by --output with one %d or %0Nd (N: 1..20)\n"
        "standing for the frame's number from 0, e.g. out/frame%05d.png.");
    cmd->add_option("--renderer", options->picture.renderer,
                    "fixed (the spheres) or float (the hall, along --path)")
        ->check(CLI::IsMember({"float", "fixed"}))
        ->capture_default_str();
    cmd->add_option("--path", options->path,
                    "float: a file of key poses, one a line: TIME_MS X Y Z YAW PITCH "
                    "(# starts a comment), or tour: a walk of 20 s through the hall");
    cmd->add_option("--size", options->picture.size, "WxH; float: at least 2x2, fixed: 320x200")
        ->capture_default_str();
    cmd->add_option("--level", options->picture.level, "refinement level: 1, 2 or 4")
        ->check(CLI::IsMember({1, 2, 4}))
        ->capture_default_str();
    cmd->add_option("--engine", options->picture.engine, "fast, or faithful (the reference)")
        ->check(CLI::IsMember({"faithful", "fast"}))
        ->capture_default_str();
    addThreadsOption(cmd, &options->picture);
    // The each() hook runs only when the option is given, which is what makes fromGiven true even
    // for an explicit --from=0.
    cmd->add_option("--from", options->from,
                    "time of the first frame, in ms (float: the path's start)")
        ->check(CLI::Range(earliestMs, latestMs))
        ->each([options](const std::string&) { options->fromGiven = true; })
        ->capture_default_str();
    cmd->add_option("--to", options->to,
                    "time the frames go up (or down) to, in ms (float: the path's end)")
        ->check(CLI::Range(earliestMs, latestMs))
        ->each([options](const std::string&) { options->toGiven = true; })
        ->capture_default_str();
    // Zero lies inside this range and is turned down later, by checkSpan.
    cmd->add_option("--step", options->step, "ms between frames; negative runs backwards")
        ->check(CLI::Range(-int64_t{UINT32_MAX}, int64_t{UINT32_MAX}))
        ->capture_default_str();
    cmd->add_option("--format", options->format, "gif, png or raw")
        ->check(CLI::IsMember({"gif", "png", "raw"}))
        ->capture_default_str();
    cmd->add_option("--output", options->output, "the GIF, or the pattern of the frames' files")
        ->required();
    cmd->callback([options] { run(*options); });
}

const CommandRegistration animateRegistration{15, addAnimate};

}  // namespace
}  // namespace raytool
