// Animated GIFs of indexed frames (giflib), written frame by frame through an OutputFile
// (whole or not at all; see output_file.h), and read back for tests and tools.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "image/frame_sequence.h"
#include "image/output_file.h"

namespace image {

// A picture as the screen shows it: indices and the 768 6-bit DAC values, expanded as
// (v << 2) | (v >> 4).
struct DacPicture {
    std::span<const uint8_t> indices;
    std::span<const uint8_t, 768> dac6;
};

// Writes frames as they come, holding only the last one: its delay is known when the next
// frame starts. Which frames are kept and for how long is FrameSequence's rule
// (frame_sequence.h): at most one per 20 ms, identical ones merged, delays in hundredths of
// a second adding up to the whole run, none under 2. The first frame's palette is the
// global colour table; a frame shown with another palette carries it as a local table. A
// frame with the previous one's palette is stored as the rectangle that changed. The
// animation loops.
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
    // Whether a frame shown from ms on would be kept (not sooner than 20 ms after the last).
    bool due(uint64_t ms) const;
    // A frame the screen shows from startMs on (not before the previous frame's start):
    // width x height indices and their DAC values. One that is not due is left out.
    bool add(uint64_t startMs, std::span<const uint8_t> indices, std::span<const uint8_t, 768> dac6,
             std::string* error);
    // The recording ends at endMs, with last (when given) on the screen: the last frame is
    // shown until then, and at least 20 ms; completes the file and puts it in place.
    bool finish(uint64_t endMs, std::string* error, const DacPicture* last = nullptr);
    int frames() const;  // frames kept, identical ones merged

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
