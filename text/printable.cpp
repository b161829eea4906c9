/*
 * Walks the input from the front and appends either the bytes as they are or a visible escape.
 * Bytes below 0x80 are settled one at a time; higher ones go through the UTF-8 check, whose length
 * says how far to advance. A failed check uses up one byte only, so whatever follows a broken
 * sequence is examined afresh.
 */
#include "text/printable.h"

#include <cstdint>
#include <cstdio>

namespace text {
namespace {

void appendHex(std::string* out, const char* prefix, unsigned value, int digits) {
    // Room for a two-character prefix, eight hex digits and the terminator.
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, "%s%0*x", prefix, digits, value);
    out->append(buffer);
}

// Length of the valid UTF-8 sequence at the start of s (2 to 4), with its code point; 0 when
// the bytes there are not one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8Sequence(std::string_view s, uint32_t* codePoint) {
    const auto lead = static_cast<uint8_t>(s[0]);
    std::size_t length;
    uint32_t value, minimum;
    // 0xC0 and 0xC1 could only begin overlong forms, so they are no leads.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(s[i]);
        if ((next & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = value << 6 | (next & 0x3F);
    }
    // ED A0 80 has a valid shape but gives the surrogate 0xD800.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *codePoint = value;
    return length;
}

}  // namespace

std::string printable(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    while (!value.empty()) {
        const auto byte = static_cast<uint8_t>(value[0]);
        std::size_t used = 1;
        if (byte >= 0x20 && byte < 0x7F) {
            out.push_back(static_cast<char>(byte));
        } else if (byte == '\n') {
            out.append("\\n");
        } else if (byte == '\t') {
            out.append("\\t");
        } else if (byte == '\r') {
            out.append("\\r");
        } else if (byte == 0x1B) {
            out.append("\\e");
        } else if (byte < 0x80) {
            appendHex(&out, "\\x", byte, 2);
        } else {
            uint32_t codePoint = 0;
            used = utf8Sequence(value, &codePoint);
            if (used == 0) {
                used = 1;
                appendHex(&out, "\\x", byte, 2);
            } else if (codePoint <= 0x9F) {
                appendHex(&out, "\\u", codePoint, 4);
            } else {
                out.append(value.substr(0, used));
            }
        }
        value.remove_prefix(used);
    }
    return out;
}

}  // namespace text
