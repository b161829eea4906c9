// Whole pictures pinned by digest. Each row of digests.txt names a picture and holds the
// SHA-256 of its bytes: the palette indices row after row (width x height bytes), then the
// 768 6-bit DAC values (red, green, blue of entries 0 to 255). A row can be checked from
// the shell with raytool (faithful engine):
//
//   { raytool render --engine=faithful --size=97x61 --format=raw
//     raytool palette --format=raw; } | sha256sum                      # hall-97x61
//   { raytool render --renderer=fixed --engine=faithful --level=2 --time=1624 --format=raw
//     raytool palette --format=raw; } | sha256sum                      # spheres-level2-time1624
//
// The programs' own frames (raydemo, raydemo-fixed: time 0 with the timer frozen, level 4)
// are the same pictures as hall-320x200 and spheres-level4-time0. scripts/pin_pictures.sh
// recomputes the whole table this way and shows the diff.
//
// The table was taken once from the faithful engines and is data of the tests: a digest
// that differs means a byte of a picture changed. The test then writes the picture it got
// as an indexed PNG into its working directory, NAME-ACTUAL.png, and prints the path.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace pinned {

struct Row {
    std::string name;    // e.g. hall-97x61, spheres-level2-time1624, raydemo
    std::string digest;  // 64 hex digits
};

inline void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// The rows of the table whose names begin with prefix, in the table's order.
std::vector<Row> rows(const std::string& prefix);
// The row of that name; fails the test (and returns an empty digest) when there is none.
std::string digestOf(const std::string& name);

// The 768 DAC values of the effect's palette, loaded through the virtual PC's ports.
std::array<uint8_t, 768> effectPalette();

// Fails the test unless the picture's digest is expected; on a mismatch writes
// caseName-ACTUAL.png and names it in the failure.
void expectPicture(const std::string& caseName, const std::string& expected, int width, int height,
                   std::span<const uint8_t> indices, std::span<const uint8_t, 768> dac);

// A row name as a test name: letters, digits and underscores only.
std::string testName(const std::string& rowName);

}  // namespace pinned
