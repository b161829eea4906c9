// raytool render: one still of either renderer as PNG, raw palette indices or PPM.
#include <memory>

#include "tools/raytool/output.h"
#include "tools/raytool/registry.h"
#include "tools/raytool/render_options.h"

namespace raytool {
namespace {

// Filled by CLI11 during parsing and read by run afterwards. format stays text until
// parsePictureFormat turns it into the enum.
struct RenderOptions {
    PictureOptions picture;
    std::string format = "png";
    std::string output = "-";
};

void run(const RenderOptions& options, bool outputGiven) {
    // Comes before the render, so a picture that has nowhere to go costs no work.
    refuseTerminalByDefault(outputGiven);
    const Size size = pictureSize(options.picture);
    const PictureFormat format = parsePictureFormat(options.format);
    const Engine engine = pictureEngine(options.picture);
    // Read for the fixed renderer too, although only the hall uses it: this call is what refuses a
    // given --camera there.
    const raytrac0::HallCamera camera = pictureCamera(options.picture);
    std::vector<uint8_t> pixels;
    std::vector<image::PngText> texts;
    if (options.picture.renderer == "float") {
        pixels = renderFloatOrFail(size, engine, fastThreads(options.picture),
                                   pictureDirections(options.picture), camera)
                     .pixels;
        // Stays empty for the fixed renderer, so its PNG has no camera chunk.
        texts.push_back(cameraText(camera));  // a PNG says where it was seen from
    } else {
        pixels = renderFixedOrFail(options.picture, engine).pixels;
    }
    // Raw indices need no colours; the others take the effect's palette from the DAC.
    const std::array<uint8_t, 768> dac =
        format == PictureFormat::raw ? std::array<uint8_t, 768>{} : effectPalette();
    // For raw, dac is all zeros here, which does no harm because writePicture writes the indices
    // without reading it.
    writePicture(options.output, format, size.width, size.height, pixels, dac, texts);
}

void addRender(CLI::App& app) {
    // CLI11 keeps pointers into this struct until parsing ends, long after this function returns.
    // The callback's copy of the shared_ptr keeps it alive.
    auto options = std::make_shared<RenderOptions>();
    CLI::App* cmd = app.add_subcommand(
        "render",
        "One still of a renderer.\n"
        "png: indexed with the effect's palette; raw: the palette indices, row after row;\n"
        "ppm: binary P6 in the palette's colours. A PNG of the hall carries its camera\n"
        "in a text chunk named camera, the value as --camera takes it.");
    addPictureOptions(cmd, &options->picture, true);
    addDirectionsOption(cmd, &options->picture);
    addCameraOption(cmd, &options->picture);
    addFormatAndOutput(cmd, &options->format, {"png", "raw", "ppm"}, &options->output,
                       [options](bool outputGiven) { run(*options, outputGiven); });
}

// main sorts by this number, so render comes before texture (30) and stats (40).
const CommandRegistration renderRegistration{10, addRender};

}  // namespace
}  // namespace raytool
