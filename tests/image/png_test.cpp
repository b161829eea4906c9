/*
 * Writes pictures with the PNG writers, reads them back with the reader and compares pixels,
 * palette, aspect and text, so the two sides check each other without stored reference images.
 * Every fixture test works in a temporary folder, and several list that folder afterwards to show
 * that no temporary or partial file stays behind. Failure tests check the returned flag and the
 * error text. The last two tests write to targets other than regular files, standard output and a
 * named pipe, and must undo a redirection or end a thread before they may assert.
 */
#include "image/png.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class PngFiles : public support::TempFolder {
  protected:
    // Bare names in whatever order the directory iterator yields them, subfolders included. The
    // order is unspecified, so callers compare against one name or none.
    std::vector<std::string> filesInDir() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

// Red holds the low six bits of the entry number and green the high six, so no two entries share a
// colour and a shifted or swapped palette shows up. Entry 200 is (8, 50, 55).
std::array<uint8_t, 768> rampDac() {
    std::array<uint8_t, 768> dac{};
    for (int i = 0; i < 256; ++i) {
        dac[3 * i] = static_cast<uint8_t>(i & 63);
        dac[3 * i + 1] = static_cast<uint8_t>((i >> 2) & 63);
        dac[3 * i + 2] = static_cast<uint8_t>(63 - (i & 63));
    }
    return dac;
}

}  // namespace

TEST(Png, ExpandDacRepeatsTheTopBits) {
    // The expected bytes equal v6 * 4 + v6 / 16: 62 gives 248 + 3 = 251. 15 and 16 lie on either
    // side of the step where the added part becomes 1, and 63 must reach full 255, not 252.
    const std::pair<uint8_t, uint8_t> cases[] = {{0, 0},    {1, 4},    {15, 60}, {16, 65},
                                                 {32, 130}, {62, 251}, {63, 255}};
    for (const auto& [v6, v8] : cases) EXPECT_EQ(image::expandDac(v6), v8) << int{v6};
}

TEST_F(PngFiles, IndexedRoundTripKeepsIndicesPaletteAndAspect) {
    const int w = 7, h = 3;
    std::vector<uint8_t> indices(w * h);
    // The 21 pixels take 240 to 255 and then 0 to 4, so both ends of the palette are used.
    std::iota(indices.begin(), indices.end(), uint8_t{240});  // wraps past 255 to 0
    const auto dac = rampDac();
    const std::string path = (dir / "a.png").string();
    std::string error;
    ASSERT_TRUE(image::writeIndexedPng(path, w, h, indices, dac, image::mode13hAspect, &error))
        << error;

    image::DecodedPng png;
    ASSERT_TRUE(image::readPng(path, &png, &error)) << error;
    EXPECT_EQ(png.width, w);
    EXPECT_EQ(png.height, h);
    EXPECT_TRUE(png.indexed);
    EXPECT_EQ(png.indices, indices);
    // Fatal on a mismatch, because the loops below index all 256 entries.
    ASSERT_EQ(png.palette.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) {
            // The file holds 8-bit colours while dac holds 6-bit ones, so the expectation goes
            // through expandDac.
            ASSERT_EQ(png.palette[i][c], image::expandDac(dac[3 * i + c])) << i << "/" << c;
        }
    }
    // An indexed picture also comes back as RGB, each pixel already looked up in the palette.
    for (int p = 0; p < w * h; ++p) {
        for (int c = 0; c < 3; ++c) ASSERT_EQ(png.rgb[3 * p + c], png.palette[indices[p]][c]);
    }
    EXPECT_EQ(png.aspect.x, 5u);
    EXPECT_EQ(png.aspect.y, 6u);
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"a.png"});  // no temporary left
}

TEST_F(PngFiles, RgbRoundTripWithoutAspect) {
    const int w = 4, h = 5;
    std::vector<uint8_t> rgb(w * h * 3);
    // 37 is odd, so the 60 bytes all differ and a swapped channel, row or column cannot go
    // unnoticed.
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 37);
    const std::string path = (dir / "b.png").string();
    std::string error;
    ASSERT_TRUE(image::writeRgbPng(path, w, h, rgb, {}, &error)) << error;

    image::DecodedPng png;
    ASSERT_TRUE(image::readPng(path, &png, &error)) << error;
    EXPECT_FALSE(png.indexed);
    EXPECT_EQ(png.width, w);
    EXPECT_EQ(png.height, h);
    EXPECT_EQ(png.rgb, rgb);
    EXPECT_TRUE(png.indices.empty());
    EXPECT_EQ(png.aspect.x, 0u);
    EXPECT_EQ(png.aspect.y, 0u);
}

TEST_F(PngFiles, ReplacesAnExistingFile) {
    const std::string path = (dir / "c.png").string();
    // The unnamed stream closes at the end of this statement, so the old content is on disk before
    // the writer runs.
    std::ofstream(path) << "old";
    const std::vector<uint8_t> rgb(3, 200);
    std::string error;
    ASSERT_TRUE(image::writeRgbPng(path, 1, 1, rgb, {}, &error)) << error;
    image::DecodedPng png;
    ASSERT_TRUE(image::readPng(path, &png, &error)) << error;
    EXPECT_EQ(png.rgb, rgb);
}

TEST_F(PngFiles, TextChunksRoundTripInOrder) {
    // The keywords are deliberately not in sorted order, so sorting on either side would fail the
    // test. An empty value is legal, unlike an empty keyword.
    const std::vector<image::PngText> texts = {
        {"camera", "1.5,-2,3.25,-90,89"},
        {"Software", "raytool"},
        {"Comment", ""},
        {"a b", "line one\nline two, \xe9"}};  // inner space, newline, a Latin-1 byte
    const std::vector<uint8_t> indices = {1, 2, 3, 4};
    const auto dac = rampDac();
    const std::vector<uint8_t> rgb(12, 9);
    const std::string indexedPath = (dir / "i.png").string();
    const std::string rgbPath = (dir / "r.png").string();
    std::string error;
    ASSERT_TRUE(image::writeIndexedPng(indexedPath, 2, 2, indices, dac, {}, &error,
                                       image::Existing::replace, texts))
        << error;
    ASSERT_TRUE(image::writeRgbPng(rgbPath, 2, 2, rgb, {}, &error, image::Existing::replace, texts))
        << error;
    for (const std::string& path : {indexedPath, rgbPath}) {
        image::DecodedPng png;
        ASSERT_TRUE(image::readPng(path, &png, &error)) << error;
        ASSERT_EQ(png.texts.size(), texts.size()) << path;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(png.texts[i].keyword, texts[i].keyword) << path;
            EXPECT_EQ(png.texts[i].value, texts[i].value) << path;
        }
    }
    // Without a texts argument the writer adds no entries of its own.
    image::DecodedPng plain;
    ASSERT_TRUE(image::writeRgbPng((dir / "p.png").string(), 2, 2, rgb, {}, &error)) << error;
    ASSERT_TRUE(image::readPng((dir / "p.png").string(), &plain, &error)) << error;
    EXPECT_TRUE(plain.texts.empty());
}

// A text tEXt cannot hold is refused before anything is written (libpng alone would drop
// the chunk with a warning and report success).
TEST_F(PngFiles, TextThatTextChunksCannotHoldIsRefused) {
    // The explicit length keeps the byte after the NUL; built from the literal alone, the string
    // would end at "a".
    const std::string nul("a\0b", 3);
    // Six unusable keywords, then a good keyword with a NUL in its value. 80 characters is one
    // more than a keyword may have.
    const image::PngText bad[] = {{"", "v"},          {" lead", "v"},
                                  {"trail ", "v"},    {"two  spaces", "v"},
                                  {"tab\there", "v"}, {std::string(80, 'k'), "v"},
                                  {"camera", nul}};
    const std::vector<uint8_t> rgb(3, 1);
    for (const image::PngText& text : bad) {
        std::string error;
        EXPECT_FALSE(image::writeRgbPng((dir / "t.png").string(), 1, 1, rgb, {}, &error,
                                        image::Existing::replace, {&text, 1}))
            << text.keyword;
        // Checked straight after the write, before another call can change errno.
        EXPECT_EQ(errno, EINVAL) << text.keyword;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    // 79 characters is the longest keyword accepted. This write creates the one file listed below;
    // the refused ones left no temporary beside it.
    const image::PngText longest{std::string(79, 'k'), "v"};
    std::string error;
    EXPECT_TRUE(image::writeRgbPng((dir / "t.png").string(), 1, 1, rgb, {}, &error,
                                   image::Existing::replace, {&longest, 1}))
        << error;
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"t.png"});
}

TEST_F(PngFiles, FailuresLeaveNoFileAndSayWhy) {
    const std::vector<uint8_t> rgb(12, 1);
    std::string error;
    const std::string missing = (dir / "no" / "such" / "d.png").string();
    EXPECT_FALSE(image::writeRgbPng(missing, 2, 2, rgb, {}, &error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);

    struct Size {
        int w, h;
    };
    // The buffer fits 2 x 2 pixels: 3 x 2 would need 18 bytes and has 12, and the others have a
    // zero or negative side.
    for (const Size s : {Size{3, 2}, Size{0, 4}, Size{2, -6}}) {
        // Cleared so that a message from the previous failure cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(image::writeRgbPng((dir / "e.png").string(), s.w, s.h, rgb, {}, &error));
        EXPECT_FALSE(error.empty());
    }
    // The listing includes folders, so this also shows that the missing parent "no" was not
    // created.
    EXPECT_TRUE(filesInDir().empty());
}

TEST_F(PngFiles, ReadRejectsMissingAndCorruptFiles) {
    image::DecodedPng png;
    std::string error;
    EXPECT_FALSE(image::readPng((dir / "none.png").string(), &png, &error));
    EXPECT_FALSE(error.empty());

    const std::string junk = (dir / "junk.png").string();
    std::ofstream(junk) << "this is not a picture";
    error.clear();
    EXPECT_FALSE(image::readPng(junk, &png, &error));
    EXPECT_FALSE(error.empty());

    // A real PNG cut short inside its pixel data.
    const std::string cut = (dir / "cut.png").string();
    std::vector<uint8_t> noise(64 * 64 * 3);
    // The bytes repeat only after 2048 steps, which keeps the compressed pixel data long enough
    // for the halfway cut to land inside it.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7919 >> 3);
    ASSERT_TRUE(image::writeRgbPng(cut, 64, 64, noise, {}, &error));
    fs::resize_file(cut, fs::file_size(cut) / 2);
    error.clear();
    EXPECT_FALSE(image::readPng(cut, &png, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(PngFiles, DashWritesToStandardOutput) {
    const std::string path = (dir / "stdout.png").string();
    std::fflush(stdout);
    // freopen closes stdout's descriptor, so a duplicate is needed to get the original output
    // back.
    const int saved = dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_NE(std::freopen(path.c_str(), "wb", stdout), nullptr);

    const std::vector<uint8_t> indices = {1, 2, 3, 4};
    const auto dac = rampDac();
    std::string error;
    // Only stored here: a fatal assertion would return with stdout still redirected into the file.
    const bool ok = image::writeIndexedPng("-", 2, 2, indices, dac, {}, &error);

    // Bytes still buffered must reach the file before dup2 points the descriptor back at the
    // original output.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    ASSERT_TRUE(ok) << error;

    image::DecodedPng png;
    ASSERT_TRUE(image::readPng(path, &png, &error)) << error;
    EXPECT_EQ(png.indices, indices);
    EXPECT_EQ(png.aspect.x, 0u);
}

// A device or pipe at the path is written in place: a temporary renamed over it would
// replace the device (as it would turn /dev/null into a regular file).
TEST_F(PngFiles, APipeIsWrittenInPlaceNotReplaced) {
    const std::string fifo = (dir / "pipe.png").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a pipe for writing waits until a reader opens it, so the reader needs its own
    // thread. It reads until the writing end is closed.
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), {});
    });
    const std::vector<uint8_t> rgb(12, 77);
    std::string error;
    // Asserted only after the join, since returning with a joinable thread would terminate the
    // program.
    const bool ok = image::writeRgbPng(fifo, 2, 2, rgb, {}, &error);
    // Should the writer never have opened the pipe, an end opened here lets the reader go.
    const int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    // With O_NONBLOCK the open fails at once when no reader is left, and then there is nothing to
    // close.
    if (unblock >= 0) close(unblock);
    reader.join();
    ASSERT_TRUE(ok) << error;
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"pipe.png"});  // no temporary left

    // A pipe's bytes can be read only once, so the received ones go into a regular file for
    // readPng.
    const std::string copy = (dir / "copy.png").string();
    std::ofstream(copy, std::ios::binary) << received;
    image::DecodedPng png;
    ASSERT_TRUE(image::readPng(copy, &png, &error)) << error;
    EXPECT_EQ(png.rgb, rgb);

    // A folder is neither replaced nor written into.
    const std::string folder = (dir / "folder").string();
    fs::create_directory(folder);
    EXPECT_FALSE(image::writeRgbPng(folder, 2, 2, rgb, {}, &error));
    EXPECT_TRUE(fs::is_directory(folder));
}
