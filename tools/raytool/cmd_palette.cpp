// raytool palette: the effect's 256 colours as the DAC holds them after the palette ramps.
#include <string>
#include <vector>

#include "tools/raytool/output.h"
#include "tools/raytool/registry.h"
#include "tools/raytool/render_options.h"
#include "tools/raytool/scenes.h"

namespace raytool {
namespace {

// The PNG view: a 16 x 16 grid of swatches, colour i in row i / 16 and column i % 16.
constexpr int swatch = 8;
// 16 swatches of 8 pixels: 128 a side.
constexpr int gridSide = 16 * swatch;

// Integer division finds the swatch: the pixel at x = 20, y = 9 is in column 20 / 8 = 2 of row 9 /
// 8 = 1, so it gets colour 1 * 16 + 2 = 18. The last swatch gives 15 * 16 + 15 = 255, which just
// fits the byte.
std::vector<uint8_t> swatches() {
    std::vector<uint8_t> pixels(gridSide * gridSide);
    for (int y = 0; y < gridSide; ++y) {
        for (int x = 0; x < gridSide; ++x) {
            pixels[y * gridSide + x] = static_cast<uint8_t>((y / swatch) * 16 + x / swatch);
        }
    }
    return pixels;
}

struct PaletteOptions {
    std::string format = "raw";
    std::string output = "-";
};

// The terminal check comes first, before any byte is written; outputGiven lets it tell an output
// the user named from the default.
void run(const PaletteOptions& options, bool outputGiven) {
    refuseTerminalByDefault(outputGiven);
    const std::array<uint8_t, 768> dac = effectPalette();
    // Raw passes the 768 DAC bytes on as they are. The other branch can only be PNG, as addPalette
    // offers no third format.
    if (options.format == "raw") {
        writeBytes(options.output, dac);
    } else {
        writePicture(options.output, PictureFormat::png, gridSide, gridSide, swatches(), dac);
    }
}

void addPalette(CLI::App& app) {
    auto options = std::make_shared<PaletteOptions>();
    CLI::App* cmd = app.add_subcommand(
        "palette",
        "The effect's palette as the DAC holds it after its ramps.\n"
        "raw: 768 bytes, red, green, blue of entries 0 to 255, each a 6-bit value 0..63.\n"
        "png: 128 x 128 indexed picture of 16 x 16 swatches, entry i in row i / 16 and\n"
        "column i % 16, the DAC expanded to 8 bits as its palette.");
    addFormatAndOutput(cmd, &options->format, {"raw", "png"}, &options->output,
                       [options](bool outputGiven) { run(*options, outputGiven); });
}

const CommandRegistration paletteRegistration{20, addPalette};

}  // namespace
}  // namespace raytool
