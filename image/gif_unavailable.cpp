// GIF in a build without giflib (RAYDEMO_GIF=OFF): every recording and read is refused with
// a one-line reason, and nothing is created.
#include "image/gif.h"
#include "text/printable.h"

namespace image {
namespace {

bool unavailable(const char* what, const std::string& path, std::string* error) {
    if (error) *error = what + text::printable(path) + ": this build has no GIF support";
    return false;
}

}  // namespace

struct GifWriter::State {
    std::string path;
};

GifWriter::GifWriter() : state_(std::make_unique<State>()) {}
GifWriter::~GifWriter() = default;

bool GifWriter::open(const std::string& path, int, int, std::string* error, Existing) {
    state_->path = path;
    return unavailable("cannot write ", path, error);
}

bool GifWriter::due(uint64_t) const {
    return false;
}

bool GifWriter::add(uint64_t, std::span<const uint8_t>, std::span<const uint8_t, 768>,
                    std::string* error) {
    return unavailable("cannot write ", state_->path, error);
}

bool GifWriter::finish(uint64_t, std::string* error, const DacPicture*) {
    return unavailable("cannot write ", state_->path, error);
}

int GifWriter::frames() const {
    return 0;
}

bool readGif(const std::string& path, DecodedGif*, std::string* error) {
    return unavailable("cannot read ", path, error);
}

}  // namespace image
