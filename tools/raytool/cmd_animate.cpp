// raytool animate: the fixed-point scene's frames over a span of time, rendered one after
// another in one process, as one animated GIF or as numbered PNG or raw files.
#include <cstdint>
#include <memory>

#include "image/gif.h"
#include "tools/raytool/frame_pattern.h"
#include "tools/raytool/registry.h"
#include "tools/raytool/render_options.h"

namespace raytool {
namespace {

// Both limits lie far inside int64_t: the widest span, about 10.7 billion ms, cannot overflow the
// subtraction in run.
constexpr int64_t earliestMs = INT32_MIN;
constexpr int64_t latestMs = int64_t{UINT32_MAX} * 2;  // room to run across the wrap

struct AnimateOptions {
    PictureOptions picture;
    int64_t from = 0;
    int64_t to = 0;
    int64_t step = 40;
    std::string format = "gif";
    std::string output;
};

// Covers what the checks on single options cannot, since --renderer=float and --step=0 both pass
// those. It must come before the frame count, which divides by the step. When --from equals --to,
// a step of either sign is accepted and gives one frame.
void checkSpan(const AnimateOptions& o) {
    if (o.picture.renderer != "fixed") {
        throw UsageError{"animate: the hall does not change with time (use --renderer=fixed)"};
    }
    if (o.step == 0 || (o.to < o.from && o.step > 0) || (o.to > o.from && o.step < 0)) {
        throw UsageError{"animate: --step must be nonzero and lead from --from to --to"};
    }
}

void run(const AnimateOptions& o) {
    checkSpan(o);
    const Engine engine = pictureEngine(o.picture);
    // The division drops the remainder, so --to is reached only when the step divides the span: 0
    // to 100 by 40 gives 2 + 1 = 3 frames, at 0, 40 and 80. Backwards, 100 to 0 by -40 gives 100,
    // 60 and 20.
    const uint64_t frames = static_cast<uint64_t>((o.to - o.from) / o.step) + 1;
    const bool gif = o.format == "gif";
    FramePattern pattern;
    std::string error;
    // Only the file formats read --output as a pattern; for a GIF it is a plain path. A bad
    // pattern is refused before anything is rendered.
    if (!gif && !parseFramePattern(o.output, &pattern, &error)) throw UsageError{error};
    const std::array<uint8_t, 768> dac = effectPalette();

    image::GifWriter writer;
    if (gif && !writer.open(o.output, 320, 200, &error)) throw CommandError{error};
    // The GIF's own clock runs forward even when the scene runs backwards. The option's range
    // keeps the negation from overflowing.
    const uint64_t stepMs = static_cast<uint64_t>(o.step < 0 ? -o.step : o.step);
    PictureOptions picture = o.picture;
    for (uint64_t k = 0; k < frames; ++k) {
        // The renderer takes the 32-bit count the timer would give: the time modulo 2^32.
        const int64_t ms = o.from + static_cast<int64_t>(k) * o.step;
        // A time of 4,294,967,336 ms, 40 past the wrap, renders as 40; 3,000,000,000 keeps its 32
        // bits and becomes -1,294,967,296.
        picture.time = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
        const FixedRender frame = renderFixedOrFail(picture, engine);
        if (gif) {
            // The time passed is the frame's start, counted from 0 whatever --from is.
            if (!writer.add(k * stepMs, frame.pixels, dac, &error)) throw CommandError{error};
        } else {
            writePicture(pattern.name(k), o.format == "png" ? PictureFormat::png : PictureFormat::raw,
                         320, 200, frame.pixels, dac);
        }
    }
    // The end time lies one step after the last frame's start, so that frame too gets its full
    // duration: three frames at 40 ms start at 0, 40 and 80 and end at 120.
    if (gif && !writer.finish(frames * stepMs, &error)) throw CommandError{error};
}

void add(CLI::App& app) {
    // The parser keeps references to these fields and fills them after add has returned; the
    // callback's copy of the pointer keeps them alive until then.
    auto options = std::make_shared<AnimateOptions>();
    // Set before the option is declared, so that capture_default_str shows it as the default.
    options->picture.renderer = "fixed";
    CLI::App* cmd = app.add_subcommand(
        "animate",
        "The fixed-point scene's frames at --from, --from + --step, ... up to --to\n"
        "(milliseconds; each frame renders the time modulo 2^32, as the timer counts it),\n"
        "rendered in one process. gif: one animated GIF, each frame shown for --step;\n"
        "png, raw: one file a frame, named by --output with one %d or %0Nd (N: 1..20)\n"
        "standing for the frame's number from 0, e.g. out/frame%05d.png.");
    cmd->add_option("--renderer", options->picture.renderer, "fixed; the hall is refused")
        ->check(CLI::IsMember({"float", "fixed"}))
        ->capture_default_str();
    cmd->add_option("--level", options->picture.level, "refinement level: 1, 2 or 4")
        ->check(CLI::IsMember({1, 2, 4}))
        ->capture_default_str();
    cmd->add_option("--engine", options->picture.engine, "fast, or faithful (the reference)")
        ->check(CLI::IsMember({"faithful", "fast"}))
        ->capture_default_str();
    addThreadsOption(cmd, &options->picture);
    cmd->add_option("--from", options->from, "time of the first frame, in ms")
        ->check(CLI::Range(earliestMs, latestMs))
        ->capture_default_str();
    cmd->add_option("--to", options->to, "time the frames go up to (or down to), in ms")
        ->check(CLI::Range(earliestMs, latestMs))
        ->capture_default_str();
    cmd->add_option("--step", options->step, "ms between frames; negative runs backwards")
        ->check(CLI::Range(-int64_t{UINT32_MAX}, int64_t{UINT32_MAX}))
        ->capture_default_str();
    cmd->add_option("--format", options->format, "gif, png or raw")
        ->check(CLI::IsMember({"gif", "png", "raw"}))
        ->capture_default_str();
    cmd->add_option("--output", options->output, "the GIF, or the pattern of the frames' files")
        ->required();
    // Runs once parsing has filled the options.
    cmd->callback([options] { run(*options); });
}

const CommandRegistration registration{15, add};

}  // namespace
}  // namespace raytool
