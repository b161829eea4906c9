/*
 * Checks where a command's result may go and writes it as plain bytes or as a picture. The refuse
 * functions and the parsers come before the work and throw UsageError; a write that fails later
 * throws CommandError. writePicture hands raw and PPM data to writeBytes, while PNG goes to the
 * image module with the path. writeBytes sends "-" straight to the descriptor and anything else
 * through an OutputFile, which has to be committed.
 */
#include "tools/raytool/output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "image/output_file.h"
#include "image/png.h"

namespace raytool {

// The match is exact, so "PNG" is refused.
PictureFormat parsePictureFormat(const std::string& text) {
    if (text == "png") return PictureFormat::png;
    if (text == "raw") return PictureFormat::raw;
    if (text == "ppm") return PictureFormat::ppm;
    throw UsageError{"unknown format '" + text + "' (png, raw or ppm)"};
}

namespace {

// Keeps a dimension at 99999 or less, which fits an int. The product of two such numbers may not,
// so writePicture multiplies in size_t.
constexpr std::size_t maxDimensionDigits = 5;

// Empty text does not count as digits, so a size such as "x200" is refused.
bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A positive decimal number of 1 to maxDimensionDigits digits.
bool parseDimension(std::string_view digits, int* out) {
    // The length is tested before the conversion, so value cannot overflow. Leading zeros count as
    // digits: "00320" gives 320, "000320" is refused.
    if (!allDigits(digits) || digits.size() > maxDimensionDigits) return false;
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    // Catches "0" and "00000" alike; out is left untouched on failure.
    if (value == 0) return false;
    *out = value;
    return true;
}

// The folder a file at path is written in: that of what a symbolic link names.
std::string folderOf(std::string path) {
    // readlink adds no terminator, so one byte is held back for it.
    char target[4096];
    // The bound ends the walk when links point at each other in a circle.
    for (int links = 0; links < 40; ++links) {
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        // Not a link, or nothing there yet: path is then the final name. A link to a file that
        // does not exist yet thus still leads to that file's folder.
        if (n < 0) break;
        target[n] = '\0';
        const std::string named(target);
        const std::size_t slash = path.rfind('/');
        // A relative target counts from the link's own folder: out/a.png linking to b/c.png
        // becomes out/b/c.png.
        path = named.starts_with('/') || slash == std::string::npos
                   ? named
                   : path.substr(0, slash + 1) + named;
    }
    const std::size_t slash = path.rfind('/');
    // Three cases: "a.png" gives ".", "/a.png" gives "/", and "out/a.png" gives "out".
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes everything to fd, resuming after short writes and interruptions.
bool writeAll(int fd, std::span<const uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than offered, so each round starts at the first byte not yet
        // written.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // A signal arrived before anything was written, so the same call is repeated. Any
            // other error leaves errno for the caller to report.
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// One decimal, in GiB from 2^30 bytes up and in MiB below: 1572864 bytes read "1.5 MiB".
std::string amount(uint64_t bytes) {
    char text[32];
    if (bytes >= (uint64_t{1} << 30)) {
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1 << 30));
    } else {
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
    }
    return text;
}

// err is a copy taken at the call, so building the message cannot change which error is reported.
[[noreturn]] void fail(const std::string& path, int err) {
    throw CommandError{"cannot write " + image::outputName(path) + ": " + std::strerror(err)};
}

}  // namespace

// Returns the error instead of throwing it; the caller writes the throw, as writePicture does for
// PPM.
CommandError outOfMemory(const std::string& what, uint64_t bytes) {
    std::string message = "out of memory: cannot allocate " + what;
    if (bytes > 0) message += " (" + amount(bytes) + ")";
    return CommandError{message};
}

void refuseTerminalByDefault(bool outputGiven) {
    if (!outputGiven && isatty(STDOUT_FILENO)) {
        throw UsageError{
            "binary output would go to the terminal: give --output=FILE, or --output=- to "
            "write it there anyway"};
    }
}

void refuseUnwritableOutput(const std::string& path) {
    if (path == "-") return;
    const std::string name = image::outputName(path);
    struct stat st;
    // A failing stat is no error yet: the file may simply not exist, and the folder checks below
    // decide.
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw UsageError{"cannot write " + name + ": it is a folder"};
        // A device or pipe is written in place: only it needs to be writable.
        if (!S_ISREG(st.st_mode)) {
            if (access(path.c_str(), W_OK) != 0) {
                throw UsageError{"cannot write " + name + ": " + std::strerror(errno)};
            }
            return;
        }
    }
    // Reached for an existing regular file too. Its own permissions are not tested, because a new
    // file takes its place and that needs only the folder.
    const std::string folder = folderOf(path);
    if (stat(folder.c_str(), &st) != 0) {
        throw UsageError{"cannot write " + name + ": its folder " + image::outputName(folder) +
                         ": " + std::strerror(errno)};
    }
    if (!S_ISDIR(st.st_mode)) {
        throw UsageError{"cannot write " + name + ": " + image::outputName(folder) +
                         " is not a folder"};
    }
    // Creating a file in a folder takes both write and search permission.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        throw UsageError{"cannot write " + name + ": its folder " + image::outputName(folder) +
                         " is not writable: " + std::strerror(errno)};
    }
}

Size parseSize(const std::string& text) {
    const std::size_t x = text.find('x');
    const std::string_view whole(text);
    // Says "too large" only when both sides are digits: "100000x200" gets this message,
    // "100000xabc" the general one below.
    if (x != std::string::npos && allDigits(whole.substr(0, x)) && allDigits(whole.substr(x + 1)) &&
        (x > maxDimensionDigits || whole.size() - x - 1 > maxDimensionDigits)) {
        throw UsageError{"size '" + text + "' is too large: at most 99999 pixels each way"};
    }
    Size size;
    // Splits at the first x, so in "3x4x5" the height would be "4x5", which is not all digits and
    // is refused.
    if (x == std::string::npos ||
        !parseDimension(std::string_view(text).substr(0, x), &size.width) ||
        !parseDimension(std::string_view(text).substr(x + 1), &size.height)) {
        throw UsageError{"bad size '" + text + "' (expected WxH, for example 320x200)"};
    }
    return size;
}

void writeBytes(const std::string& path, std::span<const uint8_t> bytes) {
    if (path == "-") {
        // writeAll bypasses stdio, so text still in its buffer would otherwise come out after
        // these bytes.
        std::fflush(stdout);  // anything already buffered goes first
        if (!writeAll(STDOUT_FILENO, bytes)) fail(path, errno);
        return;
    }
    image::OutputFile out;
    if (!out.open(path)) fail(path, errno);
    // Cleared so that a short fwrite cannot report an error left over from an earlier call.
    errno = 0;
    // An empty span skips fwrite, and the file is still committed, with no content.
    if (!bytes.empty() &&
        std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size()) {
        fail(path, errno);  // out removes its temporary
    }
    // Commit can fail after every byte was accepted, so its result counts as part of the write.
    if (!out.commit()) fail(path, errno);
}

void writePicture(const std::string& path, PictureFormat format, int width, int height,
                  std::span<const uint8_t> indices, const std::array<uint8_t, 768>& dac,
                  std::span<const image::PngText> texts) {
    // Widened before multiplying: 99999 x 99999 is 9999800001, too much for a 32-bit int. Negative
    // values also get through the cast, and the next test refuses them.
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (width <= 0 || height <= 0 || indices.size() != pixels) {
        throw CommandError{"internal error: picture data does not match its size"};
    }
    switch (format) {
        case PictureFormat::raw:
            writeBytes(path, indices);
            return;
        case PictureFormat::ppm: {
            const std::string header =
                "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
            std::vector<uint8_t> bytes(header.begin(), header.end());
            try {
                // Reserving the exact size puts a lack of memory here, where the message can name
                // the picture, and spares the loop any reallocation. For 320x200 that is 15 header
                // bytes plus 192000.
                bytes.reserve(header.size() + 3 * pixels);
            } catch (const std::bad_alloc&) {
                throw outOfMemory(
                    "a " + std::to_string(width) + "x" + std::to_string(height) + " PPM",
                    header.size() + 3 * uint64_t{pixels});
            }
            // Each index picks three neighbouring DAC values: index 2 reads entries 6, 7 and 8,
            // and index 255 ends at 767, the last one. The mask keeps the six bits a DAC value
            // has.
            for (uint8_t index : indices) {
                for (int c = 0; c < 3; ++c)
                    bytes.push_back(image::expandDac(dac[3 * index + c] & 63));
            }
            writeBytes(path, bytes);
            return;
        }
        case PictureFormat::png: {
            // Only mode 13h's picture has the 5:6 pixels of a 4:3 screen.
            const image::PixelAspect aspect =
                width == 320 && height == 200 ? image::mode13hAspect : image::PixelAspect{};
            std::string error;
            // The PNG writer opens path itself and replaces an existing file. Its error text is
            // passed on as it is.
            if (!image::writeIndexedPng(path, width, height, indices, dac, aspect, &error,
                                        image::Existing::replace, texts)) {
                throw CommandError{error};
            }
            return;
        }
    }
}

}  // namespace raytool
