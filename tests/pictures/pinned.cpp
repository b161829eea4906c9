/*
 * Serves the pinned digests from a table compiled into the program and checks rendered pictures
 * against them. Each lookup parses the table text again, so no state is kept between calls. A test
 * picks its rows, renders, and passes the digest, indices and palette to expectPicture.
 */
#include "tests/pictures/pinned.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>

#include "image/png.h"
#include "platform/machine.h"
#include "shell/fx_ray.h"
#include "tests/support/sha256.h"

namespace pinned {
namespace {

// digests.txt, embedded at build time so that the tests need no file to read.
const char kTable[] =
#include "tests/pictures/digests.inc"
    ;

std::vector<Row> allRows() {
    std::vector<Row> out;
    std::istringstream lines(kTable);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Row row;
        // Blank lines fail the extraction, so name[0] is read only from a non-empty name.
        if (!(fields >> row.name) || row.name[0] == '#') continue;
        fields >> row.digest;
        out.push_back(row);
    }
    return out;
}

}  // namespace

std::vector<Row> rows(const std::string& prefix) {
    std::vector<Row> out;
    for (const Row& row : allRows()) {
        if (row.name.starts_with(prefix)) out.push_back(row);
    }
    return out;
}

std::string digestOf(const std::string& name) {
    for (const Row& row : allRows()) {
        if (row.name == name) return row.digest;
    }
    ADD_FAILURE() << "no row " << name << " in digests.txt";
    return {};
}

std::array<uint8_t, 768> effectPalette() {
    machine::powerOn({machine::TimerMode::frozen});
    fxRayLoadPalette();
    // Copied out before powerOff, while the machine that holds the loaded palette is still on.
    const std::array<uint8_t, 768> dac = machine::dac();
    machine::powerOff();
    return dac;
}

void expectPicture(const std::string& caseName, const std::string& expected, int width, int height,
                   std::span<const uint8_t> indices, std::span<const uint8_t, 768> dac) {
    // A fatal failure here leaves only this function; the calling test goes on.
    ASSERT_EQ(indices.size(), static_cast<size_t>(width) * static_cast<size_t>(height)) << caseName;
    support::Sha256 sha;
    sha.update(indices);
    sha.update(dac);
    const std::string actual = sha.hexDigest();
    const std::filesystem::path path = std::filesystem::absolute(caseName + "-ACTUAL.png");
    if (actual == expected) {
        // The error_code overload keeps a failed removal from throwing in a passing test.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);  // left by an earlier failing run
        return;
    }
    std::string error;
    const bool written =
        image::writeIndexedPng(path.string(), width, height, indices, dac, {}, &error);
    ADD_FAILURE() << caseName << ": the picture's SHA-256 is " << actual << ", the table holds "
                  << expected << "; "
                  << (written ? "picture written to " + path.string()
                              : "picture not written: " + error);
}

std::string testName(const std::string& rowName) {
    std::string out = rowName;
    for (char& c : out) {
        // isalnum is undefined for negative values, hence the cast. "97x61" stays as it is, while
        // "level2-time0" becomes "level2_time0".
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return out;
}

}  // namespace pinned
