/*
 * Turns the text of a key list into key codes, and types keys into the virtual PC. parseKeyList()
 * cuts the list at commas and parseKey() resolves each token, first as a single letter or digit,
 * then by name. Parsing types nothing, so a bad list can be refused before any of its keys goes
 * in.
 */
#include "host/keys.h"

#include <cctype>

#include "platform/machine.h"

namespace host {

void typePcKey(PcKey key) {
    // The same byte can mean two keys: 0x4B is K as a character and the left arrow as a scan code.
    if (key.extended)
        machine::typeExtendedKey(key.code);
    else
        machine::typeKey(key.code);
}

namespace {

struct NamedKey {
    const char* name;
    PcKey key;
};

// Names must be lower case here, since parseKey() lowers the token before comparing.
constexpr NamedKey namedKeys[] = {
    {"esc", character(escCode)},
    {"enter", character(13)},
    {"space", character(32)},
    {"tab", character(9)},
    {"backspace", character(8)},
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
    // Tested before lowering, so that v and V stay distinct. The cast is needed because isalnum is
    // undefined for negative char values.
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

}  // namespace

bool parseKeyList(const std::string& list, std::vector<PcKey>* keys, std::string* error) {
    keys->clear();
    if (list.empty()) return true;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        // With no comma left the count is huge and substr stops at the end of the list. An empty
        // token, as in v,,esc or after a final comma, is refused as an unknown key.
        const std::string token = list.substr(start, comma - start);
        PcKey key;
        if (!parseKey(token, &key)) {
            *error = "--keys: unknown key '" + token + "'";
            return false;
        }
        keys->push_back(key);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

}  // namespace host
