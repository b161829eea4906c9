// Animated GIFs of indexed frames (giflib), written frame by frame through an OutputFile
// (whole or not at all; see output_file.h), and read back for tests and tools.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "image/output_file.h"

namespace image {

// Writes frames as they come, holding only the last one: its delay is known when the next
// frame starts. The first frame's palette is the global colour table; a frame shown with
// another palette carries it as a local table. A frame with the previous one's palette is
// stored as the rectangle that changed. Identical consecutive frames (pixels and palette)
// become one frame shown for their summed time. Delays are hundredths of a second,
// rounded so that they add up to the whole run; the animation loops.
class GifWriter {
  public:
    GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;
    ~GifWriter();  // unfinished: nothing is left at the path

    // False with a one-line reason in *error. Existing::keep: the file is put in place only
    // while its name is still free (finish() fails with EEXIST otherwise).
    bool open(const std::string& path, int width, int height, std::string* error,
              Existing existing = Existing::replace);
    // A frame the screen shows from startMs on (not before the previous frame's start):
    // width x height indices, and the 768 6-bit DAC values, expanded as (v << 2) | (v >> 4).
    bool add(uint64_t startMs, std::span<const uint8_t> indices, std::span<const uint8_t, 768> dac6,
             std::string* error);
    // The last frame is shown until endMs; completes the file and puts it in place.
    bool finish(uint64_t endMs, std::string* error);
    int frames() const;  // frames added, identical ones merged

    struct State;

  private:
    std::unique_ptr<State> state_;
};

struct DecodedGif {
    struct Frame {
        std::vector<uint8_t> indices;        // the whole canvas after this frame
        std::array<uint8_t, 768> palette{};  // this frame's colour table, 8-bit
        bool localTable = false;
        int delayCs = 0;
    };
    int width = 0;
    int height = 0;
    std::array<uint8_t, 768> globalPalette{};
    std::vector<Frame> frames;
};
bool readGif(const std::string& path, DecodedGif* out, std::string* error);

}  // namespace image
