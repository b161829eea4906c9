/*
 * Turns key names into PcKey values, and PcKey values into key events for the virtual PC. Parsing
 * runs from parseKeyScript, which splits the list, through parseKey for the name and parseHold for
 * the time; parseKeyList reuses it and refuses holds. Playing runs from typePcKey through
 * pressPcKey and releasePcKey, both of which get the physical key from makeCodeOf. The only state
 * shared between calls is the constant tables.
 */
#include "host/keys.h"

#include <cctype>

#include "platform/machine.h"

namespace host {

namespace {

// Make codes of the printable characters 32..126 on a US keyboard.
constexpr uint8_t printableMakeCodes[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

// The make code alone can't tell v from V, which are both 0x2F, so the character code goes along
// with it.
machine::KeyboardKey keyboardKey(PcKey key) {
    return {makeCodeOf(key), key.extended, key.code};
}

}  // namespace

uint8_t makeCodeOf(PcKey key) {
    if (key.extended) {
        if (key.code == scan::f11) return 0x57;  // the BIOS reports F11 and F12 as 0x85, 0x86
        if (key.code == scan::f12) return 0x58;
        return key.code;
    }
    // These four come before the ranges below because 8, 9 and 13 also lie in 1..26, where they
    // would come out as the letters h, i and m.
    switch (key.code) {
        case 8:
            return 0x0E;  // backspace
        case 9:
            return 0x0F;  // tab
        case 13:
            return 0x1C;  // enter
        case escCode:
            return 0x01;
        default:
            break;
    }
    // Code 3 gives index 97 + 3 - 1 - 32 = 67, the entry of c, 0x2E.
    if (key.code >= 1 && key.code <= 26) return printableMakeCodes['a' + key.code - 1 - 32];
    if (key.code >= 32 && key.code <= 126) return printableMakeCodes[key.code - 32];
    // Reached by 0, 28..31 and 127 upwards.
    return 0;
}

void pressPcKey(PcKey key) {
    machine::keyDown(keyboardKey(key));
}

void releasePcKey(PcKey key) {
    // A release names just the physical key, so releasing v or V sends the same code.
    machine::keyUp(makeCodeOf(key));
}

void typePcKey(PcKey key) {
    pressPcKey(key);
    releasePcKey(key);
}

namespace {

struct NamedKey {
    const char* name;
    PcKey key;
};

constexpr NamedKey namedKeys[] = {
    {"esc", character(escCode)},
    {"enter", character(13)},
    {"space", character(32)},
    {"tab", character(9)},
    {"backspace", character(8)},
    // The walk's sideways keys, which the list's own commas would otherwise split.
    {"comma", character(',')},
    {"period", character('.')},
    {"f1", extendedKey(scan::function(1))},
    {"f2", extendedKey(scan::function(2))},
    {"f3", extendedKey(scan::function(3))},
    {"f4", extendedKey(scan::function(4))},
    {"f5", extendedKey(scan::function(5))},
    {"f6", extendedKey(scan::function(6))},
    {"f7", extendedKey(scan::function(7))},
    {"f8", extendedKey(scan::function(8))},
    {"f9", extendedKey(scan::function(9))},
    {"f10", extendedKey(scan::function(10))},
    {"f11", extendedKey(scan::function(11))},
    {"f12", extendedKey(scan::function(12))},
    {"up", extendedKey(scan::up)},
    {"down", extendedKey(scan::down)},
    {"left", extendedKey(scan::left)},
    {"right", extendedKey(scan::right)},
    {"home", extendedKey(scan::home)},
    {"end", extendedKey(scan::end)},
    {"pgup", extendedKey(scan::pageUp)},
    {"pgdn", extendedKey(scan::pageDown)},
    {"ins", extendedKey(scan::insert)},
    {"del", extendedKey(scan::del)},
};

bool parseKey(const std::string& token, PcKey* key) {
    // Tested before the names are lowercased, so V stays 86 and v 118. Punctuation does not pass
    // here; comma and period have names in the table. The cast matters because isalnum is
    // undefined for a negative char.
    if (token.size() == 1 && std::isalnum(static_cast<unsigned char>(token[0]))) {
        *key = character(static_cast<uint8_t>(token[0]));
        return true;
    }
    std::string name = token;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedKey& named : namedKeys) {
        if (name == named.name) {
            *key = named.key;
            return true;
        }
    }
    return false;
}

// A hold of 1 ms to a day, in whole milliseconds.
bool parseHold(const std::string& text, uint32_t* ms) {
    // Eight digits are enough for 86400000 and keep value at 99999999 or less, so the sum below
    // cannot overflow 32 bits. Leading zeros count towards the eight.
    if (text.empty() || text.size() > 8) return false;
    uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    // Zero is refused because a holdMs of 0 already means a typed key.
    if (value < 1 || value > 86'400'000) return false;
    *ms = value;
    return true;
}

}  // namespace

// On failure *keys keeps the entries read before the bad one, so callers should use it only when
// this returns true.
bool parseKeyScript(const std::string& list, std::vector<ScriptedKey>* keys, std::string* error) {
    keys->clear();
    if (list.empty()) return true;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        // Without a further comma, comma is npos and the oversized count makes substr take the
        // rest. After a trailing comma start equals the list's size, which substr allows: the
        // token is empty and is refused as an unknown key.
        const std::string token = list.substr(start, comma - start);
        const std::size_t colon = token.find(':');
        const std::string name = token.substr(0, colon);
        ScriptedKey entry;
        if (!parseKey(name, &entry.key)) {
            *error = "--keys: unknown key '" + name + "'";
            return false;
        }
        // Everything after the first colon must be digits, so both a: and a:5:6 fail.
        if (colon != std::string::npos && !parseHold(token.substr(colon + 1), &entry.holdMs)) {
            *error = "--keys: '" + token + "': a hold is NAME:MS, MS a whole number 1..86400000";
            return false;
        }
        keys->push_back(entry);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

bool parseKeyList(const std::string& list, std::vector<PcKey>* keys, std::string* error) {
    std::vector<ScriptedKey> script;
    keys->clear();
    if (!parseKeyScript(list, &script, error)) return false;
    for (const ScriptedKey& entry : script) {
        // The script has parsed by now, but keys before the hold are already in *keys: a,b:5 fails
        // with a left there.
        if (entry.holdMs != 0) {
            *error = "'" + list + "': a key name, without a hold";
            return false;
        }
        keys->push_back(entry.key);
    }
    return true;
}

}  // namespace host
