// Keys as the PC's BIOS keyboard hands them to the program: a character code 1..255, or,
// for a key without a character, 0 followed by the key's scan code. Every back end turns
// what its input gives it into these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct PcKey {
    bool extended = false;  // true: 0, then `code` as the scan code
    uint8_t code = 0;
    friend bool operator==(const PcKey&, const PcKey&) = default;
};

constexpr PcKey character(uint8_t code) {
    return {false, code};
}
constexpr PcKey extendedKey(uint8_t scanCode) {
    return {true, scanCode};
}

// Scan codes (set 1) of the keys without a character.
namespace scan {
constexpr uint8_t f1 = 0x3B;  // F1..F10 are 0x3B..0x44
constexpr uint8_t f10 = 0x44;
constexpr uint8_t f11 = 0x85;
constexpr uint8_t f12 = 0x86;
constexpr uint8_t home = 0x47;
constexpr uint8_t up = 0x48;
constexpr uint8_t pageUp = 0x49;
constexpr uint8_t left = 0x4B;
constexpr uint8_t right = 0x4D;
constexpr uint8_t end = 0x4F;
constexpr uint8_t down = 0x50;
constexpr uint8_t pageDown = 0x51;
constexpr uint8_t insert = 0x52;
constexpr uint8_t del = 0x53;
constexpr uint8_t function(int n) {  // n = 1..12
    return n <= 10 ? static_cast<uint8_t>(f1 + n - 1) : static_cast<uint8_t>(f11 + n - 11);
}
}  // namespace scan

constexpr uint8_t escCode = 27;

// The key's make code at the keyboard controller (scan code set 1, a US layout): the key
// that types a character (shifted characters share their key's code; control codes 1..26
// their letter's), or an extended key's own; 0 for a code no key types.
uint8_t makeCodeOf(PcKey key);

// Through the virtual PC's keyboard controller: the key goes down (again, for a held key's
// autorepeat), the BIOS's handler putting its codes into the keyboard buffer; then up.
void pressPcKey(PcKey key);
void releasePcKey(PcKey key);
// Pressed and released at once: a key typed.
void typePcKey(PcKey key);

// A comma-separated key list (--keys): esc, enter, space, tab, backspace, a letter or digit
// (case kept: v and V differ), f1..f12, up, down, left, right, home, end, pgup, pgdn, ins,
// del; names in any case. The empty list types nothing. False with a one-line reason
// naming the first unknown key.
bool parseKeyList(const std::string& list, std::vector<PcKey>* keys, std::string* error);

// A --keys entry: the key, and how long it is held down in milliseconds of the virtual
// clock (0: typed, pressed and released at once).
struct ScriptedKey {
    PcKey key;
    uint32_t holdMs = 0;
    friend bool operator==(const ScriptedKey&, const ScriptedKey&) = default;
};
// A key list whose entries may carry a hold, NAME:MS (MS a whole number 1..86,400,000).
bool parseKeyScript(const std::string& list, std::vector<ScriptedKey>* keys, std::string* error);

}  // namespace host
