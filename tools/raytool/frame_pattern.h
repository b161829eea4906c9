// The names of numbered frame files: a path with exactly one %d or %0Nd in it, filled in
// by this code rather than by printf, so a name can do nothing but name a file.
#pragma once

#include <cstdint>
#include <string>

namespace raytool {

struct FramePattern {
    std::string before;
    std::string after;
    int width = 0;  // %0Nd: N, at least that many digits, zero-padded; %d: 0
    std::string name(uint64_t number) const;
};

// False with a one-line reason unless `text` holds exactly one %d or %0Nd (N 1..20) and no
// other %.
bool parseFramePattern(const std::string& text, FramePattern* out, std::string* error);

}  // namespace raytool
