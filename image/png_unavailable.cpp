// PNG in a build without libpng (RAYDEMO_PNG=OFF): every write and read is refused with a
// one-line reason, and nothing is created.
#include <cerrno>

#include "image/png.h"
#include "text/printable.h"

namespace image {
namespace {

bool unavailable(const char* what, const std::string& path, std::string* error) {
    if (error) *error = what + text::printable(path) + ": this build has no PNG support";
    errno = ENOTSUP;
    return false;
}

}  // namespace

bool writeIndexedPng(const std::string& path, int, int, std::span<const uint8_t>,
                     std::span<const uint8_t, 768>, PixelAspect, std::string* error, Existing,
                     std::span<const PngText>) {
    return unavailable("cannot write ", path, error);
}

bool writeRgbPng(const std::string& path, int, int, std::span<const uint8_t>, PixelAspect,
                 std::string* error, Existing, std::span<const PngText>) {
    return unavailable("cannot write ", path, error);
}

bool readPng(const std::string& path, DecodedPng*, std::string* error) {
    return unavailable("cannot read ", path, error);
}

}  // namespace image
