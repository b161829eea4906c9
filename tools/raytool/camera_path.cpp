#include "tools/raytool/camera_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>

#include "text/camera_text.h"

namespace raytool {
namespace {

// The words of a line, its comment and any carriage return left out.
std::vector<std::string> words(std::string line) {
    line = line.substr(0, line.find('#'));
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\t' || c == '\r'; }, ' ');
    std::istringstream in(line);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// A whole decimal integer, optionally signed, within earliestMs..latestMs.
bool parseMs(const std::string& word, int64_t* ms) {
    if (word.empty() || word.find_first_not_of("+-0123456789") != std::string::npos) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(word.c_str(), &end, 10);
    if (errno == ERANGE || end != word.c_str() + word.size()) return false;
    if (v < earliestMs || v > latestMs) return false;
    *ms = v;
    return true;
}

// One line's key pose; false with the reason in *error.
bool parsePose(const std::vector<std::string>& fields, KeyPose* pose, std::string* error) {
    if (fields.size() != 6) {
        *error = "needs six numbers TIME_MS X Y Z YAW PITCH, not " + std::to_string(fields.size());
        return false;
    }
    if (!parseMs(fields[0], &pose->ms)) {
        *error = "time \"" + fields[0] + "\" is not a whole number of milliseconds from " +
                 std::to_string(earliestMs) + " to " + std::to_string(latestMs);
        return false;
    }
    std::string camera;
    for (size_t i = 1; i < fields.size(); ++i) {
        if (fields[i].find(',') != std::string::npos) {
            *error = "\"" + fields[i] + "\" is not a number";
            return false;
        }
        camera += (i > 1 ? "," : "") + fields[i];
    }
    return text::parseCamera(camera, &pose->camera, error);
}

// v between a and b at fraction f, kept within [a, b] whatever the rounding.
double lerp(double a, double b, double f) {
    const double v = a + f * (b - a);
    return std::clamp(v, std::min(a, b), std::max(a, b));
}

}  // namespace

bool parseCameraPath(const std::string& text, const std::string& name, std::vector<KeyPose>* out,
                     std::string* error) {
    std::vector<KeyPose> poses;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::vector<std::string> fields = words(line);
        if (fields.empty()) continue;
        KeyPose pose;
        std::string reason;
        if (!parsePose(fields, &pose, &reason)) {
            *error = name + ":" + std::to_string(number) + ": " + reason;
            return false;
        }
        if (!poses.empty() && pose.ms <= poses.back().ms) {
            *error = name + ":" + std::to_string(number) + ": time " + std::to_string(pose.ms) +
                     " is not after the previous pose's " + std::to_string(poses.back().ms);
            return false;
        }
        poses.push_back(pose);
    }
    if (poses.empty()) {
        *error = name + ": no key poses (one a line: TIME_MS X Y Z YAW PITCH)";
        return false;
    }
    *out = std::move(poses);
    return true;
}

bool readCameraPath(const std::string& path, std::vector<KeyPose>* out, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::string text;
    int err = errno;
    if (file) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        err = errno;
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (!failed) return parseCameraPath(text, path, out, error);
    }
    *error = "cannot read " + path + ": " + std::strerror(err != 0 ? err : EIO);
    return false;
}

std::span<const KeyPose> tourPath() {
    // Yaw turns right from +z, pitch looks up. The eye keeps at least a unit from every
    // pillar and the mirror (the tests hold it to that) and walks at about 12 units a
    // second.
    static const KeyPose tour[] = {
        {0, {0, 0, 0, 0, 0}},           // the demo's own view
        {2500, {0, 0, 33, 0, 0}},       // in between the first pillars
        {3500, {1, -2, 44, 20, 20}},    //
        {4500, {12, -6, 48, 40, 80}},   // under the mirror, looking up into it
        {6500, {12, -6, 48, 220, 80}},  // turning round beneath it
        {7500, {12, -2, 48, 300, 10}},  //
        {8500, {0, 0, 57, 307, 0}},     // on into the grid
        {9300, {-3, 0, 63, 330, 0}},    //
        {10300, {-9, 0, 69, 315, 0}},   //
        {11800, {-9, 0, 69, 135, 0}},   // turning back
        {12600, {-3, 0, 63, 150, 0}},   //
        {13400, {0, 0, 57, 165, 0}},    //
        {14200, {3, 0, 48, 195, 0}},    //
        {15000, {0, 0, 38, 180, 0}},    //
        {17500, {0, 0, 0, 180, 0}},     // back where it started
        {20000, {0, 0, 0, 0, 0}},       // facing the hall again
    };
    return tour;
}

raytrac0::HallCamera poseAt(std::span<const KeyPose> path, int64_t ms) {
    if (ms <= path.front().ms) return path.front().camera;
    if (ms >= path.back().ms) return path.back().camera;
    const auto after = std::upper_bound(path.begin(), path.end(), ms,
                                        [](int64_t t, const KeyPose& k) { return t < k.ms; });
    const KeyPose& a = after[-1];
    const KeyPose& b = *after;
    // Both differences fit in 64 bits: the times lie within earliestMs..latestMs.
    const double f = static_cast<double>(ms - a.ms) / static_cast<double>(b.ms - a.ms);
    raytrac0::HallCamera c;
    c.x = static_cast<float>(lerp(a.camera.x, b.camera.x, f));
    c.y = static_cast<float>(lerp(a.camera.y, b.camera.y, f));
    c.z = static_cast<float>(lerp(a.camera.z, b.camera.z, f));
    c.yaw = lerp(a.camera.yaw, b.camera.yaw, f);
    c.pitch = lerp(a.camera.pitch, b.camera.pitch, f);
    return c;
}

}  // namespace raytool
