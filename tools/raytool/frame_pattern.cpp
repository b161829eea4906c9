/*
 * Splits a file name pattern around its single placeholder, then joins the parts again with a
 * frame number in between.
 */
#include "tools/raytool/frame_pattern.h"

#include "text/printable.h"

namespace raytool {

// Width 3 turns 7 into 007; 1234 stays whole.
std::string FramePattern::name(uint64_t number) const {
    std::string digits = std::to_string(number);
    if (digits.size() < size_t(width)) digits.insert(0, size_t(width) - digits.size(), '0');
    return before + digits + after;
}

// Writes out only on success and error only on failure.
bool parseFramePattern(const std::string& text, FramePattern* out, std::string* error) {
    const auto bad = [&] {
        *error = "--output: '" + text::printable(text) +
                 "' needs exactly one %d or %0Nd (N: 1..20) and no other %";
        return false;
    };
    const size_t percent = text.find('%');
    if (percent == std::string::npos) return bad();
    size_t i = percent + 1;
    int width = 0;
    if (i < text.size() && text[i] == '0') {
        ++i;
        const size_t digitsStart = i;
        // Stopping after three digits keeps width from overflowing; a fourth digit then fails the
        // test for d.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digitsStart < 3) {
            width = width * 10 + (text[i] - '0');
            ++i;
        }
        if (i == digitsStart || width < 1 || width > 20) return bad();
    }
    if (i >= text.size() || text[i] != 'd') return bad();
    if (text.find('%', i + 1) != std::string::npos) return bad();
    *out = {text.substr(0, percent), text.substr(i + 1), width};
    return true;
}

}  // namespace raytool
