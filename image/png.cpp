#include "image/png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "image/output_file.h"
#include "text/printable.h"

// libpng reports errors by longjmp to the setjmp of the calling frame. The functions that
// hold that setjmp (encode / decode) keep only plain pointers and integers, so the jump
// never skips a destructor; everything that owns memory lives in their callers.

namespace image {
namespace {

// libpng's message is copied here before it jumps back; a failed write also keeps its
// errno, which says more than libpng's "Write Error" (a full disk, a file-size limit).
struct PngContext {
    char message[200] = "";
    std::FILE* file = nullptr;
    int writeErrno = 0;
};

void onPngError(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(context->message, sizeof context->message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

void onPngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    errno = 0;
    if (std::fwrite(data, 1, length, context->file) != length) {
        context->writeErrno = errno != 0 ? errno : EIO;
        png_error(png, std::strerror(context->writeErrno));
    }
}

void onPngFlush(png_structp png) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    if (std::fflush(context->file) != 0) {
        context->writeErrno = errno;
        png_error(png, std::strerror(context->writeErrno));
    }
}

struct EncodeJob {
    int width;
    int height;
    bool indexed;
    const png_color* palette;  // 256 entries when indexed
    png_bytep* rows;
    PixelAspect aspect;
    png_text* texts;
    int textCount;
};

// Writes the whole PNG to file; false with context->message set on a libpng error.
bool encode(std::FILE* file, const EncodeJob& job, PngContext* context) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, context, onPngError, onPngWarning);
    if (!png) {
        std::snprintf(context->message, sizeof context->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!info) std::snprintf(context->message, sizeof context->message, "out of memory");
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    context->file = file;
    png_set_write_fn(png, context, onPngWrite, onPngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(job.width),
                 static_cast<png_uint_32>(job.height), 8,
                 job.indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job.indexed) png_set_PLTE(png, info, job.palette, 256);
    if (job.aspect.x != 0 && job.aspect.y != 0) {
        // Unit "unknown": the two numbers give only the pixel's shape.
        png_set_pHYs(png, info, job.aspect.x, job.aspect.y, PNG_RESOLUTION_UNKNOWN);
    }
    if (job.textCount > 0) png_set_text(png, info, job.texts, job.textCount);
    png_write_info(png, info);
    png_write_image(png, job.rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

void setError(std::string* error, const std::string& message) {
    if (error) *error = message;
}

// "cannot write PATH: REASON" in *error; false, with errno as it was.
bool failed(std::string* error, const std::string& path, const char* reason) {
    const int err = errno;
    setError(error, "cannot write " + outputName(path) + ": " + reason);
    errno = err;
    return false;
}

// The rules of a tEXt keyword: 1 to 79 printable ASCII characters, no leading, trailing or
// doubled space. libpng would drop a bad one with only a warning.
bool validKeyword(const std::string& keyword) {
    if (keyword.empty() || keyword.size() > 79) return false;
    if (keyword.front() == ' ' || keyword.back() == ' ') return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        const char c = keyword[i];
        if (c < ' ' || c > '~') return false;
        if (c == ' ' && keyword[i + 1] == ' ') return false;
    }
    return true;
}

// libpng's records for texts, pointing into texts (which must outlive them); empty with
// *error set when one cannot be written as tEXt.
bool textChunks(std::span<const PngText> texts, std::vector<png_text>* chunks, std::string* error) {
    for (const PngText& text : texts) {
        if (!validKeyword(text.keyword) || text.value.find('\0') != std::string::npos) {
            setError(error, "cannot write a PNG text chunk named \"" +
                                text::printable(text.keyword) + "\"");
            errno = EINVAL;
            return false;
        }
        png_text chunk{};
        chunk.compression = PNG_TEXT_COMPRESSION_NONE;
        chunk.key = const_cast<png_charp>(text.keyword.c_str());  // libpng only reads them
        chunk.text = const_cast<png_charp>(text.value.c_str());
        chunk.text_length = text.value.size();
        chunks->push_back(chunk);
    }
    return true;
}

// Encodes into an OutputFile: a failure leaves nothing new at path.
bool writePng(const std::string& path, EncodeJob job, std::span<const PngText> texts,
              std::string* error, Existing existing) {
    std::vector<png_text> chunks;
    if (!textChunks(texts, &chunks, error)) return false;
    job.texts = chunks.data();
    job.textCount = static_cast<int>(chunks.size());
    OutputFile out;
    if (!out.open(path, existing)) return failed(error, path, std::strerror(errno));
    PngContext context;
    if (!encode(out.stream(), job, &context)) {
        errno = context.writeErrno != 0 ? context.writeErrno : EIO;
        return failed(error, path, context.message);  // out abandons its temporary
    }
    if (!out.commit()) return failed(error, path, std::strerror(errno));
    return true;
}

bool checkSize(int width, int height, std::size_t bytes, std::size_t bytesPerPixel,
               std::string* error) {
    if (width <= 0 || height <= 0) {
        setError(error, "picture size must be positive");
        return false;
    }
    if (bytes !=
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bytesPerPixel) {
        setError(error, "pixel data does not match the picture size");
        return false;
    }
    return true;
}

}  // namespace

bool writeIndexedPng(const std::string& path, int width, int height,
                     std::span<const uint8_t> indices, std::span<const uint8_t, 768> dac6,
                     PixelAspect aspect, std::string* error, Existing existing,
                     std::span<const PngText> texts) {
    if (!checkSize(width, height, indices.size(), 1, error)) return false;
    std::array<png_color, 256> palette;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i].red = expandDac(dac6[3 * i] & 63);
        palette[i].green = expandDac(dac6[3 * i + 1] & 63);
        palette[i].blue = expandDac(dac6[3 * i + 2] & 63);
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < rows.size(); ++y) {
        // libpng only reads the rows it is handed.
        rows[y] = const_cast<png_bytep>(indices.data() + y * static_cast<std::size_t>(width));
    }
    return writePng(path, {width, height, true, palette.data(), rows.data(), aspect, nullptr, 0},
                    texts, error, existing);
}

bool writeRgbPng(const std::string& path, int width, int height, std::span<const uint8_t> rgb,
                 PixelAspect aspect, std::string* error, Existing existing,
                 std::span<const PngText> texts) {
    if (!checkSize(width, height, rgb.size(), 3, error)) return false;
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < rows.size(); ++y) {
        rows[y] = const_cast<png_bytep>(rgb.data() + y * static_cast<std::size_t>(width) * 3);
    }
    return writePng(path, {width, height, false, nullptr, rows.data(), aspect, nullptr, 0}, texts,
                    error, existing);
}

namespace {

// What decode() learns from the header before the caller allocates the rows.
struct DecodeHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool indexed = false;
    png_uint_32 physX = 0;
    png_uint_32 physY = 0;
    int paletteSize = 0;
    png_color palette[256];
};

// Largest picture readPng accepts, as a guard against absurd headers.
constexpr png_uint_32 maxDimension = 16384;

// Copies the text chunks libpng has read so far (tEXt, zTXt and iTXt alike).
void copyTexts(png_structp png, png_infop info, std::vector<PngText>* texts) {
    png_textp chunks = nullptr;
    const int count = png_get_text(png, info, &chunks, nullptr);
    for (int i = 0; i < count; ++i) {
        texts->push_back({chunks[i].key, std::string(chunks[i].text, chunks[i].text_length)});
    }
}

// Reads the header (rows == nullptr) or the header and every row into the caller's rows
// (8-bit indices for palette pictures, 8-bit RGB otherwise) and the texts into *texts.
bool decode(std::FILE* file, DecodeHeader* header, png_bytep* rows, std::vector<PngText>* texts,
            PngContext* context) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, context, onPngError, onPngWarning);
    if (!png) {
        std::snprintf(context->message, sizeof context->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!info) std::snprintf(context->message, sizeof context->message, "out of memory");
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_user_limits(png, maxDimension, maxDimension);
    png_read_info(png, info);

    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    header->indexed = colorType == PNG_COLOR_TYPE_PALETTE;
    int unit = 0;
    if (!png_get_pHYs(png, info, &header->physX, &header->physY, &unit)) {
        header->physX = header->physY = 0;
    }
    header->paletteSize = 0;
    if (header->indexed) {
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count)) {
            header->paletteSize = count;
            std::memcpy(header->palette, palette, sizeof(png_color) * count);
        }
    }

    if (rows) {
        // Everything becomes 8 bits per sample: indices, or red, green, blue.
        png_set_packing(png);
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        if (!header->indexed) {
            png_set_expand(png);
            png_set_gray_to_rgb(png);
        }
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        png_read_image(png, rows);
        png_read_end(png, info);      // info now holds the texts after the image too
        copyTexts(png, info, texts);  // the last libpng call that can jump is done
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool readPng(const std::string& path, DecodedPng* out, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        setError(error, "cannot read " + text::printable(path) + ": " + std::strerror(errno));
        return false;
    }
    PngContext context;
    DecodeHeader header;
    std::vector<PngText> texts;
    bool ok = decode(file, &header, nullptr, nullptr, &context);

    std::vector<uint8_t> pixels;
    if (ok) {
        const std::size_t rowBytes = header.width * (header.indexed ? 1u : 3u);
        pixels.resize(rowBytes * header.height);
        std::vector<png_bytep> rows(header.height);
        for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = pixels.data() + y * rowBytes;
        std::rewind(file);
        ok = decode(file, &header, rows.data(), &texts, &context);
    }
    std::fclose(file);
    if (!ok) {
        setError(error, "cannot read " + text::printable(path) + ": " + context.message);
        return false;
    }

    out->width = static_cast<int>(header.width);
    out->height = static_cast<int>(header.height);
    out->indexed = header.indexed;
    out->aspect = {header.physX, header.physY};
    out->texts = std::move(texts);
    out->palette.clear();
    for (int i = 0; i < header.paletteSize; ++i) {
        const png_color& c = header.palette[i];
        out->palette.push_back({c.red, c.green, c.blue});
    }
    if (header.indexed) {
        out->indices = std::move(pixels);
        out->rgb.resize(out->indices.size() * 3);
        for (std::size_t i = 0; i < out->indices.size(); ++i) {
            const uint8_t index = out->indices[i];
            // An index past a short palette reads as black.
            const std::array<uint8_t, 3> c =
                index < out->palette.size() ? out->palette[index] : std::array<uint8_t, 3>{};
            std::memcpy(&out->rgb[3 * i], c.data(), 3);
        }
    } else {
        out->indices.clear();
        out->rgb = std::move(pixels);
    }
    return true;
}

}  // namespace image
