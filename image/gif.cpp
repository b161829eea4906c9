/*
 * Encodes indexed pictures as a looping GIF through giflib, and decodes a GIF back into
 * whole-canvas frames. Pictures given to add() go into a FrameSequence; completed frames are taken
 * out of it and encoded, and giflib's bytes pass through State::put to the OutputFile. The screen
 * header waits for the first frame, whose palette it needs, or for finish(). The order is open(),
 * add() as often as needed, then finish(); after a failed write both are refused.
 */
#include "image/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/printable.h"

namespace image {
namespace {

using Palette = Palette8;
using Frame = FrameSequence::Frame;
constexpr uint64_t maxDelayCs = 65535;  // the field is 16 bits

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle holding every pixel that differs; 1 x 1 when none does.
Rect changedRect(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int width,
                 int height) {
    // The bounds start inside out, so the first differing row replaces them all. With width 8, row
    // 2 differing in columns 3 to 4 and row 5 in columns 1 to 2 give left 1, right 4, top 2,
    // bottom 5, hence {1, 2, 4, 4}.
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* a = before.data() + size_t(y) * width;
        const uint8_t* b = after.data() + size_t(y) * width;
        if (std::memcmp(a, b, size_t(width)) == 0) continue;
        top = std::min(top, y);
        bottom = y;
        // memcmp found a difference, so both scans stop inside the row without a bounds check.
        int x0 = 0;
        while (a[x0] == b[x0]) ++x0;
        int x1 = width - 1;
        while (a[x1] == b[x1]) --x1;
        left = std::min(left, x0);
        right = std::max(right, x1);
    }
    if (bottom < 0) return {0, 0, 1, 1};
    return {left, top, right - left + 1, bottom - top + 1};
}

// Owns a giflib colour map and frees it when the scope ends, early returns included. A copy would
// free the same map twice.
struct ColorMap {
    explicit ColorMap(const Palette& palette) {
        GifColorType colors[256];
        for (int i = 0; i < 256; ++i) {
            colors[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
        }
        map = GifMakeMapObject(256, colors);
    }
    ~ColorMap() { GifFreeMapObject(map); }
    ColorMap(const ColorMap&) = delete;
    ColorMap& operator=(const ColorMap&) = delete;
    ColorMapObject* map;
};

}  // namespace

struct GifWriter::State {
    OutputFile out;
    std::string path;
    int width = 0;
    int height = 0;
    GifFileType* gif = nullptr;
    // The first errno met while writing; fail() prefers it to giflib's message, which cannot say
    // why the stream refused bytes.
    int writeErrno = 0;
    bool failed = false;
    bool started = false;  // screen descriptor and loop extension written
    Palette global{};
    FrameSequence sequence;  // which frames are kept, and their delays
    bool hasWritten = false;
    Frame written;  // the last frame written, which the next one is drawn over

    // giflib's output callback. It finds its State through UserData, so the State must stay at one
    // address while gif is open. A short count makes giflib report an error; errno is stored at
    // once because later calls may overwrite it.
    static int put(GifFileType* gif, const GifByteType* bytes, int n) {
        auto* state = static_cast<State*>(gif->UserData);
        const size_t done = std::fwrite(bytes, 1, size_t(n), state->out.stream());
        if (done != size_t(n) && state->writeErrno == 0) state->writeErrno = errno ? errno : EIO;
        return static_cast<int>(done);
    }

    bool fail(int gifError, std::string* error) {
        failed = true;
        const std::string reason =
            writeErrno ? std::strerror(writeErrno) : GifErrorString(gifError);
        if (error) *error = "cannot write " + outputName(path) + ": " + reason;
        return false;
    }

    bool start(const Palette& palette) {
        global = palette;
        ColorMap map(global);
        // Delays and looping are extensions, which need GIF version 89a.
        EGifSetGifVersion(gif, true);
        if (EGifPutScreenDesc(gif, width, height, 8, 0, map.map) == GIF_ERROR) return false;
        // Loop for ever.
        static const GifByteType app[] = "NETSCAPE2.0";
        static const GifByteType loop[] = {1, 0, 0};
        started = true;
        // The 11 bytes are the application name without its terminating null. In the 3 bytes that
        // follow, the two zeros are the loop count, 0 meaning no end.
        return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
               EGifPutExtensionBlock(gif, 11, app) != GIF_ERROR &&
               EGifPutExtensionBlock(gif, 3, loop) != GIF_ERROR &&
               EGifPutExtensionTrailer(gif) != GIF_ERROR;
    }

    // Writes one image. The control extension goes first because it applies to the image after it.
    // delayCs must already be capped at maxDelayCs.
    bool putImage(const Frame& frame, uint64_t delayCs, Rect rect) {
        GraphicsControlBlock control{};
        // The canvas stays as drawn, which lets the next image store only its changed rectangle.
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = static_cast<int>(delayCs);
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR) return false;
        const bool local = frame.palette != global;
        ColorMap map(frame.palette);
        if (EGifPutImageDesc(gif, rect.left, rect.top, rect.width, rect.height, false,
                             local ? map.map : nullptr) == GIF_ERROR)
            return false;
        std::vector<GifPixelType> row(size_t(rect.width));
        for (int y = rect.top; y < rect.top + rect.height; ++y) {
            const uint8_t* src = frame.indices.data() + size_t(y) * width + rect.left;
            std::copy(src, src + rect.width, row.begin());
            if (EGifPutLine(gif, row.data(), rect.width) == GIF_ERROR) return false;
        }
        return true;
    }

    // Writes `frame`, shown for its delay; a delay past the field's limit continues in
    // further one-pixel frames that change nothing.
    bool write(Frame frame) {
        const uint64_t delayCs = frame.delayCs;
        if (!started && !start(frame.palette)) return false;
        // Indices compare only under one palette, as the same index may be another colour in
        // another. A new palette therefore redraws the full canvas, as does the first frame.
        const bool samePalette = hasWritten && written.palette == frame.palette;
        Rect rect = samePalette ? changedRect(written.indices, frame.indices, width, height)
                                : Rect{0, 0, width, height};
        if (!putImage(frame, std::min(delayCs, maxDelayCs), rect)) return false;
        // With delayCs 140000 the real image gets 65535, then left falls to 74465 and a filler
        // gets 65535, then to 8930, which the last filler gets. At exactly 65535 the loop does not
        // run.
        for (uint64_t left = delayCs; left > maxDelayCs;) {
            left -= maxDelayCs;
            if (!putImage(frame, std::min(left, maxDelayCs), {0, 0, 1, 1})) return false;
        }
        written = std::move(frame);
        hasWritten = true;
        return true;
    }

    // Writes the frames the sequence has completed.
    bool writeComplete() {
        Frame frame;
        while (sequence.take(&frame)) {
            if (!write(std::move(frame))) return false;
        }
        return true;
    }

    bool checkOpen(std::string* error) {
        if (gif && !failed) return true;
        if (error) *error = "cannot write " + outputName(path) + ": not open";
        return false;
    }

    // The product is taken in size_t because 65535 x 65535 is too large for a 32-bit int.
    // putImage() relies on this match when it indexes rows.
    bool checkSize(std::span<const uint8_t> indices, std::string* error) const {
        if (indices.size() == size_t(width) * size_t(height)) return true;
        if (error) *error = "pixel data does not match the picture size";
        return false;
    }
};

GifWriter::GifWriter() : state_(std::make_unique<State>()) {}

// Closing makes giflib write its trailer through put(), so it happens here, before the State and
// its stream are destroyed.
GifWriter::~GifWriter() {
    if (state_->gif) {
        int ignored = 0;
        EGifCloseFile(state_->gif, &ignored);
    }
}  // the OutputFile abandons what was not committed

bool GifWriter::open(const std::string& path, int width, int height, std::string* error,
                     Existing existing) {
    State& s = *state_;
    s.path = path;
    s.width = width;
    s.height = height;
    // Checked before the file is opened, so a refused size creates nothing.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
        if (error) *error = "picture size must be 1..65535 each way";
        return false;
    }
    if (!s.out.open(path, existing)) {
        if (error) *error = "cannot write " + outputName(path) + ": " + std::strerror(errno);
        return false;
    }
    int gifError = 0;
    s.gif = EGifOpen(&s, &State::put, &gifError);
    if (!s.gif) return s.fail(gifError, error);
    return true;
}

bool GifWriter::due(uint64_t ms) const {
    return state_->sequence.due(ms);
}

bool GifWriter::add(uint64_t startMs, std::span<const uint8_t> indices,
                    std::span<const uint8_t, 768> dac6, std::string* error) {
    State& s = *state_;
    if (!s.checkOpen(error) || !s.checkSize(indices, error)) return false;
    const Palette palette = expandDacPalette(dac6);
    if (!s.sequence.add(startMs, {indices, palette})) return true;  // left out: not due
    if (!s.writeComplete()) return s.fail(s.gif->Error, error);
    return true;
}

bool GifWriter::finish(uint64_t endMs, std::string* error, const DacPicture* last) {
    State& s = *state_;
    // Sizes are checked before the sequence is ended, so a wrong last picture leaves the recording
    // as it was.
    if (!s.checkOpen(error) || (last && !s.checkSize(last->indices, error))) return false;
    if (last) {
        const Palette palette = expandDacPalette(last->dac6);
        const Picture picture{last->indices, palette};
        s.sequence.finish(endMs, &picture);
    } else {
        s.sequence.finish(endMs);
    }
    bool ok = s.writeComplete();
    if (ok && !s.started) ok = s.start(Palette{});  // nothing was shown: a black screen
    if (!ok) return s.fail(s.gif->Error, error);
    int gifError = 0;
    // This writes the GIF trailer into the stream, so it has to precede commit(). gif is cleared
    // whatever the result, so the destructor does not close it again.
    const int closed = EGifCloseFile(s.gif, &gifError);
    s.gif = nullptr;
    if (closed == GIF_ERROR) return s.fail(gifError, error);
    if (!s.out.commit()) {
        s.writeErrno = errno;
        return s.fail(0, error);
    }
    return true;
}

int GifWriter::frames() const {
    return state_->sequence.frames();
}

// Loads the whole file, then replays its images on one canvas. *out is untouched when loading
// fails; when an image lies outside the screen it keeps the frames before that one.
bool readGif(const std::string& path, DecodedGif* out, std::string* error) {
    int gifError = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &gifError);
    if (!gif) {
        if (error)
            *error = "cannot read " + text::printable(path) + ": " + GifErrorString(gifError);
        return false;
    }
    const bool slurped = DGifSlurp(gif) == GIF_OK;
    if (!slurped && error) {
        *error = "cannot read " + text::printable(path) + ": " + GifErrorString(gif->Error);
    }
    auto palette = [](const ColorMapObject* map) {
        Palette p{};
        // A null map gives all zeros, and a short table leaves the rest zero: 4 colours fill p[0]
        // to p[11].
        for (int i = 0; map && i < std::min(map->ColorCount, 256); ++i) {
            p[3 * i] = map->Colors[i].Red;
            p[3 * i + 1] = map->Colors[i].Green;
            p[3 * i + 2] = map->Colors[i].Blue;
        }
        return p;
    };
    bool ok = slurped;
    if (ok) {
        *out = DecodedGif{};
        out->width = gif->SWidth;
        out->height = gif->SHeight;
        out->globalPalette = palette(gif->SColorMap);
        // Carried from image to image, since one may cover only part of the screen; pixels not yet
        // drawn have index 0.
        std::vector<uint8_t> canvas(size_t(gif->SWidth) * size_t(gif->SHeight), 0);
        for (int i = 0; i < gif->ImageCount && ok; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            const GifImageDesc& d = image.ImageDesc;
            // The row copy below has no checks of its own, so the rectangle must lie inside the
            // canvas. Leaving by break still reaches DGifCloseFile().
            if (d.Left < 0 || d.Top < 0 || d.Left + d.Width > gif->SWidth ||
                d.Top + d.Height > gif->SHeight) {
                if (error)
                    *error = "cannot read " + text::printable(path) + ": frame outside the screen";
                ok = false;
                break;
            }
            for (int y = 0; y < d.Height; ++y) {
                std::copy_n(image.RasterBits + size_t(y) * d.Width, d.Width,
                            canvas.begin() + (size_t(d.Top + y) * gif->SWidth + d.Left));
            }
            DecodedGif::Frame frame;
            frame.indices = canvas;
            frame.localTable = d.ColorMap != nullptr;
            frame.palette = frame.localTable ? palette(d.ColorMap) : out->globalPalette;
            GraphicsControlBlock control{};
            // Without a control extension the delay stays 0.
            if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK)
                frame.delayCs = control.DelayTime;
            out->frames.push_back(std::move(frame));
        }
    }
    DGifCloseFile(gif, &gifError);
    return ok;
}

}  // namespace image
