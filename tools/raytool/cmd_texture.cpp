// raytool texture: the hall's ceiling (cloud) and floor (grid) textures as the scene
// set-up generates them.
#include <string>
#include <vector>

#include "raytrace/raytrac0_internal.h"
#include "tools/raytool/output.h"
#include "tools/raytool/registry.h"
#include "tools/raytool/render_options.h"

namespace raytool {
namespace {

struct Texture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// The textures as the scene's set-up generates them: a fresh process draws the runtime's
// random sequence from its start, so the cloud comes out as the program's ceiling.
Texture generate(const std::string& kind) {
    raytrac0::setupScene();
    const raytrac0::SceneTables scene = raytrac0::sceneTables();
    const bool cloud = kind == "cloud";
    Texture t;
    t.width = t.height = cloud ? raytrac0::CEILING_SIZE : raytrac0::FLOOR_SIZE;
    const uint8_t* texels = cloud ? scene.ceilingTex : scene.floorTex;
    t.pixels.assign(texels, texels + size_t(t.width) * size_t(t.height));
    return t;
}

// "n x n", for the help.
std::string side(int n) {
    return std::to_string(n) + " x " + std::to_string(n);
}

// Value v of 0 .. 63 shows as grey v / 63; the textures use no other values.
std::array<uint8_t, 768> greyPalette() {
    std::array<uint8_t, 768> dac{};
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i < 64 ? i : 63);
        dac[3 * i] = dac[3 * i + 1] = dac[3 * i + 2] = v;
    }
    return dac;
}

struct TextureOptions {
    std::string kind;
    std::string format = "raw";
    std::string output = "-";
};

void run(const TextureOptions& options, bool outputGiven) {
    refuseTerminalByDefault(outputGiven);
    const Texture t = generate(options.kind);
    if (options.format == "raw") {
        writeBytes(options.output, t.pixels);
    } else {
        writePicture(options.output, PictureFormat::png, t.width, t.height, t.pixels,
                     greyPalette());
    }
}

void addTexture(CLI::App& app) {
    auto options = std::make_shared<TextureOptions>();
    CLI::App* cmd = app.add_subcommand(
        "texture",
        "The scene's procedural textures: cloud or grid.\n"
        "cloud: the ceiling, " +
            side(raytrac0::CEILING_SIZE) + "; grid: the floor tile, " + side(raytrac0::FLOOR_SIZE) +
            "; each value 0..63.\n" +
            "raw: the texture's bytes, row after row.\n"
            "png: indexed picture whose pixel indices are the texture's bytes and whose\n"
            "palette shows value v as grey v / 63.");
    cmd->add_option("kind", options->kind, "cloud or grid")
        ->required()
        ->check(CLI::IsMember({"cloud", "grid"}));
    addFormatAndOutput(cmd, &options->format, {"raw", "png"}, &options->output,
                       [options](bool outputGiven) { run(*options, outputGiven); });
}

const CommandRegistration textureRegistration{30, addTexture};

}  // namespace
}  // namespace raytool
