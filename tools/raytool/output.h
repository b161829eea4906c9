// Shared output of raytool's commands: pictures of palette indices as PNG, raw bytes or
// PPM, plain bytes, and the "WxH" size syntax. Every writer takes a path or "-" for
// standard output; a file is written to a temporary beside it and renamed into place, so
// a failed write leaves nothing behind.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "image/png.h"

namespace raytool {

// Raised by a command for a bad argument found after parsing; main() prints the one-line
// message and exits with code 2. (Here, not beside the command line in registry.h, so that
// files that only write output need not compile CLI11.)
struct UsageError {
    std::string message;
};

// A command failed at run time (not a usage error): main() prints the one-line message
// and exits with code 1.
struct CommandError {
    std::string message;
};

// "out of memory: cannot allocate WHAT (N MiB)" as a CommandError; bytes 0: amount unknown.
CommandError outOfMemory(const std::string& what, uint64_t bytes);

// Raises UsageError when standard output is a terminal and the command would write binary
// data there because no --output was given (an explicit --output=- is obeyed).
void refuseTerminalByDefault(bool outputGiven);

// Raises UsageError when path (not "-") cannot be written: its folder is missing, is not a
// folder, or may not be written (the file goes to a temporary there first), or path is a
// folder itself. Checked before any work; the write itself still reports what fails later.
void refuseUnwritableOutput(const std::string& path);

enum class PictureFormat { png, raw, ppm };

// "png", "raw" or "ppm"; anything else raises UsageError.
PictureFormat parsePictureFormat(const std::string& text);

struct Size {
    int width = 0;
    int height = 0;
};
// "WxH" with two positive decimal numbers of at most 5 digits; anything else raises
// UsageError naming the text (a number of more digits: as too large).
Size parseSize(const std::string& text);

// A picture of width x height palette indices with its 768 6-bit DAC values:
//   png: indexed, the palette the DAC expanded to 8 bits, with mode 13h's 5:6 pixel shape
//        (pHYs) when the picture is 320 x 200;
//   raw: the index bytes, row after row;
//   ppm: binary P6, every pixel its expanded DAC colour.
// A PNG carries texts as tEXt chunks; the other formats have no room for them.
// Raises CommandError when the file cannot be written.
void writePicture(const std::string& path, PictureFormat format, int width, int height,
                  std::span<const uint8_t> indices, const std::array<uint8_t, 768>& dac,
                  std::span<const image::PngText> texts = {});

// The bytes as they are. Raises CommandError when the file cannot be written.
void writeBytes(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace raytool
