/*
 * Runs raytool's palette and texture commands and checks exit code, standard output, error text
 * and written files. The tests go through run() of the fixture, which hands the arguments to
 * support::raytool, and turn its output into unsigned values with bytes() where numbers matter.
 * Raw output is pinned first by known entries, sums and leading values; the PNG test then takes a
 * raw run as its reference for pixels and colours. Refusals share one check, expectOneLineError.
 * Files go under the fixture's dir, which has to start empty for the test that nothing was
 * written.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "image/png.h"
#include "raytrace/raytrac0_internal.h"
#include "tests/support/raytool.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Outcome = support::ProcessResult;

// Binary mode and stream buffer iterators keep newlines and blanks as they are in the file. A file
// that cannot be opened reads as an empty string, so comparing it with real output fails.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RaytoolCommands : public support::TempFolder {
  protected:
    Outcome run(std::vector<std::string> args) { return support::raytool(std::move(args)); }
};

// Where char is signed, a byte such as 0xFF reads as -1; the conversion to uint8_t makes it 255
// again, so sums and comparisons work on 0..255.
std::vector<uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// The error text must hold exactly one newline, as its last character. The emptiness check has to
// come first: for an empty string find gives npos and size() - 1 wraps to the same value, so the
// newline check would pass. A failed ASSERT leaves only this helper, not the calling test.
void expectOneLineError(const Outcome& r, int code, const std::string& what) {
    EXPECT_EQ(r.exitCode, code) << what;
    EXPECT_TRUE(r.out.empty()) << what;
    ASSERT_FALSE(r.err.empty()) << what;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what << ": " << r.err;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.err.rfind("raytool: ", 0), 0u) << what << ": " << r.err;
}

}  // namespace

TEST_F(RaytoolCommands, PaletteRawHoldsTheEffectPalette) {
    const Outcome r = run({"palette"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.empty());
    // 256 entries of three bytes, red, green and blue.
    ASSERT_EQ(r.out.size(), 768u);
    const std::vector<uint8_t> dac = bytes(r.out);

    struct Entry {
        int index;
        std::array<uint8_t, 3> rgb;
    };
    // Entry n lies at bytes 3n to 3n + 2, so entry 110 is read from 330..332 and must be 52, 31,
    // 23. The samples take the first and last entry of each block of 64, where an offset by one
    // would show.
    const Entry entries[] = {
        {0, {0, 0, 0}},      {64, {0, 0, 0}},     {128, {0, 0, 0}},    {192, {0, 0, 0}},
        {1, {0, 0, 1}},      {32, {26, 11, 32}},  {63, {51, 23, 63}},  {110, {52, 31, 23}},
        {111, {53, 31, 23}}, {112, {53, 31, 25}}, {127, {53, 43, 63}}, {174, {14, 42, 31}},
        {175, {15, 43, 31}}, {191, {53, 43, 63}}, {238, {23, 31, 63}}, {239, {23, 31, 63}},
        {255, {53, 43, 63}},
    };
    for (const Entry& e : entries) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(dac[3 * e.index + c], e.rgb[c]) << e.index;
    }
    // A VGA DAC takes six bits per colour, so no byte may exceed 63.
    for (uint8_t v : dac) ASSERT_LE(v, 63);
}

TEST_F(RaytoolCommands, OutputDashOrNoneIsStandardOutput) {
    const Outcome plain = run({"texture", "grid"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // The second spelling passes option values as separate arguments on both sides of the
    // texture's name, so "-" and "raw" must be taken as values and not as further names.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"texture", "grid", "--output=-"},
          std::vector<std::string>{"texture", "--output", "-", "grid", "--format", "raw"}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, plain.out);
    }
    const fs::path file = dir / "grid.raw";
    const Outcome toFile = run({"texture", "grid", "--output=" + file.string()});
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_TRUE(toFile.out.empty());
    EXPECT_EQ(slurp(file), plain.out);
}

TEST_F(RaytoolCommands, TexturesRaw) {
    struct Case {
        std::string kind;
        std::size_t size;
        int sum;
        std::vector<uint8_t> head;
    };
    const Case cases[] = {{"cloud",
                           raytrac0::CEILING_SIZE * raytrac0::CEILING_SIZE,
                           405212,
                           {24, 23, 23, 22, 22, 21, 21, 21}},
                          {"grid",
                           raytrac0::FLOOR_SIZE * raytrac0::FLOOR_SIZE,
                           50627,
                           {63, 60, 56, 53, 50, 48, 45, 43}}};
    // The sum notices any single changed byte but not a change of order; the first eight values
    // pin the order at the start. The size is asserted before them because begin() + 8 needs that
    // many bytes.
    for (const Case& c : cases) {
        const Outcome r = run({"texture", c.kind, "--format=raw"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(r.out.size(), c.size) << c.kind;
        const std::vector<uint8_t> t = bytes(r.out);
        EXPECT_EQ(std::accumulate(t.begin(), t.end(), 0), c.sum) << c.kind;
        EXPECT_EQ(std::vector<uint8_t>(t.begin(), t.begin() + 8), c.head) << c.kind;
    }
}

TEST_F(RaytoolCommands, PngViews) {
    struct Case {
        std::vector<std::string> args;
        int side;
    };
    // The palette view is 16 swatches of 8 pixels a side, hence 128.
    const Case cases[] = {{{"palette"}, 128},
                          {{"texture", "cloud"}, raytrac0::CEILING_SIZE},
                          {{"texture", "grid"}, raytrac0::FLOOR_SIZE}};
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        const Outcome raw = run(args);
        ASSERT_EQ(raw.exitCode, 0) << raw.err;
        // The cases share one file name, so each run has to replace the picture of the case before
        // it.
        const fs::path file = dir / "view.png";
        args.push_back("--format=png");
        args.push_back("--output=" + file.string());
        const Outcome r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;

        image::DecodedPng png;
        std::string error;
        ASSERT_TRUE(image::readPng(file.string(), &png, &error)) << error;
        ASSERT_TRUE(png.indexed);
        EXPECT_EQ(png.width, c.side);
        EXPECT_EQ(png.height, c.side);
        EXPECT_EQ(png.aspect.x, 0u);  // only 320 x 200 pictures carry mode 13h's shape
        ASSERT_EQ(png.palette.size(), 256u);
        const std::vector<uint8_t> data = bytes(raw.out);
        if (c.args[0] == "palette") {
            // Swatch of entry i at row i / 16, column i % 16, 8 pixels square; the
            // palette is the DAC expanded to 8 bits.
            for (int i = 0; i < 256; ++i) {
                // Samples a point inside the swatch. Entry 37 is in column 5, row 2, so x = 43, y
                // = 21, and the pixel is at 21 * 128 + 43 = 2731.
                const int x = (i % 16) * 8 + 3, y = (i / 16) * 8 + 5;
                ASSERT_EQ(png.indices[y * 128 + x], i);
                for (int ch = 0; ch < 3; ++ch) {
                    ASSERT_EQ(png.palette[i][ch], image::expandDac(data[3 * i + ch]));
                }
            }
        } else {
            // The indices are the texture's bytes; value v shows as grey v / 63.
            EXPECT_EQ(png.indices, data);
            for (int v = 0; v < 64; ++v) {
                const std::array<uint8_t, 3> grey = {image::expandDac(v), image::expandDac(v),
                                                     image::expandDac(v)};
                ASSERT_EQ(png.palette[v], grey);
            }
        }
    }
}

TEST_F(RaytoolCommands, BadArgumentsAreOneLineAndExitCode2) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"bogus"},
        {"palette", "--format=jpg"},
        {"palette", "--format"},
        {"palette", "--frobnicate"},
        {"palette", "extra"},
        {"texture"},
        {"texture", "noise"},
        {"texture", "cloud", "grid"},
        {"texture", "grid", "--format=ppm"},
    };
    for (const auto& args : cases) {
        std::string what = "raytool";
        for (const auto& a : args) what += " " + a;
        expectOneLineError(run(args), 2, what);
    }
}

// An output whose folder is missing is a usage error, found before the work.
TEST_F(RaytoolCommands, UnwritableOutputIsOneLineAndExitCode2) {
    // Not even the first folder, "no", exists, so the path fails however many levels are tried.
    const fs::path missing = dir / "no" / "such" / "folder" / "out";
    for (const std::string format : {"raw", "png"}) {
        const Outcome r =
            run({"texture", "grid", "--format=" + format, "--output=" + missing.string()});
        expectOneLineError(r, 2, format);
        EXPECT_NE(r.err.find(missing.string()), std::string::npos) << r.err;
    }
    // This also rules out folders created on the way and temporary files left behind.
    EXPECT_TRUE(fs::is_empty(dir));  // nothing written anywhere
}

// Asked-for help goes to standard output with exit code 0, unlike the refusals. Only single words
// are looked for, so the text may be reworded around them.
TEST_F(RaytoolCommands, HelpDescribesTheCommands) {
    const Outcome top = run({"--help"});
    EXPECT_EQ(top.exitCode, 0);
    EXPECT_NE(top.out.find("palette"), std::string::npos) << top.out;
    EXPECT_NE(top.out.find("texture"), std::string::npos) << top.out;
    const Outcome texture = run({"texture", "--help"});
    EXPECT_EQ(texture.exitCode, 0);
    EXPECT_NE(texture.out.find("grey"), std::string::npos) << texture.out;
}
