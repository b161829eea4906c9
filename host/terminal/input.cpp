#include "host/terminal/input.h"

#include <cstddef>
#include <optional>

namespace host {

namespace {

// The keys of "ESC [ n ~" by n.
std::optional<PcKey> tildeKey(int n) {
    switch (n) {
        case 1:
        case 7:
            return extendedKey(scan::home);
        case 2:
            return extendedKey(scan::insert);
        case 3:
            return extendedKey(scan::del);
        case 4:
        case 8:
            return extendedKey(scan::end);
        case 5:
            return extendedKey(scan::pageUp);
        case 6:
            return extendedKey(scan::pageDown);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return extendedKey(scan::function(n - 10));
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return extendedKey(scan::function(n - 11));
        case 23:
        case 24:
            return extendedKey(scan::function(n - 12));
        default:
            return std::nullopt;
    }
}

// The keys named by a final letter: "ESC [ A", "ESC O A", "ESC [ 1 ; 5 A", ...
std::optional<PcKey> letterKey(char final) {
    switch (final) {
        case 'A':
            return extendedKey(scan::up);
        case 'B':
            return extendedKey(scan::down);
        case 'C':
            return extendedKey(scan::right);
        case 'D':
            return extendedKey(scan::left);
        case 'H':
            return extendedKey(scan::home);
        case 'F':
            return extendedKey(scan::end);
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return extendedKey(scan::function(final - 'P' + 1));
        default:
            return std::nullopt;
    }
}

// The Linux console's F1..F5: "ESC [ [ A" .. "ESC [ [ E".
std::optional<PcKey> consoleFunctionKey(char final) {
    if (final >= 'A' && final <= 'E') return extendedKey(scan::function(final - 'A' + 1));
    return std::nullopt;
}

enum class Parse { complete, incomplete };

// Parses the escape sequence at the start of `in` (in[0] is ESC, in.size() >= 2).
// On complete, *length is its length and *key the key it stands for, if any.
Parse parseEscape(const std::string& in, std::size_t* length, std::optional<PcKey>* key) {
    const char introducer = in[1];
    if (introducer == 'O') {  // SS3: one more byte
        if (in.size() < 3) return Parse::incomplete;
        *length = 3;
        *key = letterKey(in[2]);
        return Parse::complete;
    }
    // CSI. The Linux console's "ESC [ [ x" first.
    if (in.size() >= 3 && in[2] == '[') {
        if (in.size() < 4) return Parse::incomplete;
        *length = 4;
        *key = consoleFunctionKey(in[3]);
        return Parse::complete;
    }
    // Parameter bytes 0x30..0x3F, intermediate bytes 0x20..0x2F, one final byte 0x40..0x7E.
    std::size_t i = 2;
    int first = 0;
    bool inFirst = true;
    while (i < in.size() && in[i] >= 0x20 && in[i] <= 0x3F) {
        const char c = in[i];
        if (inFirst && c >= '0' && c <= '9')
            first = first < 1000 ? first * 10 + (c - '0') : first;
        else
            inFirst = false;
        ++i;
    }
    if (i == in.size()) return Parse::incomplete;
    const char final = in[i];
    if (final < 0x40 || final > 0x7E) {
        // A byte that cannot end a sequence (a control, another Esc): drop what came
        // before it and read it on its own.
        *length = i;
        *key = std::nullopt;
        return Parse::complete;
    }
    *length = i + 1;
    *key = final == '~' ? tildeKey(first) : letterKey(final);
    return Parse::complete;
}

// A plain byte as a character code, if it is one.
std::optional<PcKey> byteKey(unsigned char byte) {
    if (byte == 0 || byte >= 0x80) return std::nullopt;
    if (byte == 0x7F) return character(8);
    return character(byte);
}

}  // namespace

std::vector<PcKey> decodeTerminalKeys(std::string& pending, bool flush) {
    std::vector<PcKey> keys;
    std::size_t pos = 0;
    while (pos < pending.size()) {
        const unsigned char byte = static_cast<unsigned char>(pending[pos]);
        if (byte != 0x1B) {
            if (auto key = byteKey(byte)) keys.push_back(*key);
            ++pos;
            continue;
        }
        const std::string rest = pending.substr(pos);
        if (rest.size() >= 2 && (rest[1] == '[' || rest[1] == 'O')) {
            std::size_t length = 0;
            std::optional<PcKey> key;
            if (parseEscape(rest, &length, &key) == Parse::complete) {
                if (key) keys.push_back(*key);
                pos += length;
                continue;
            }
            if (!flush) break;
            // Quiet in the middle of a sequence: Esc, then the bytes as characters.
            keys.push_back(character(escCode));
            ++pos;
            continue;
        }
        if (rest.size() == 1 && !flush) break;  // Esc or the start of a sequence: wait
        // A lone Esc, or Esc followed by a plain byte (Esc then a key, or Alt+key).
        keys.push_back(character(escCode));
        ++pos;
    }
    pending.erase(0, pos);
    return keys;
}

}  // namespace host
