/*
 * Splits SDL keyboard input into two paths that must not overlap, or one press would type twice.
 * Printable characters come through keysFromText(); keyFromKeyDown() answers for the keys it lists
 * and returns nothing for others, such as letters. Both only translate and keep no state.
 */
#include "host/window/sdl_keys.h"

namespace host {

std::vector<PcKey> keysFromText(std::string_view utf8) {
    std::vector<PcKey> keys;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of a multi-byte UTF-8 sequence are all 128 or more, so é (195, 169) vanishes
        // whole.
        if (byte >= 32 && byte <= 126) keys.push_back(character(byte));
    }
    return keys;
}

std::optional<PcKey> keyFromKeyDown(const SDL_Keysym& key) {
    switch (key.sym) {
        case SDLK_ESCAPE:
            return character(escCode);
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return character(13);
        case SDLK_BACKSPACE:
            return character(8);
        case SDLK_TAB:
            return character(9);
        default:
            break;
    }
    // Scancodes name key positions, whatever the layout; the keypad's digits have codes of their
    // own and don't match.
    switch (key.scancode) {
        case SDL_SCANCODE_UP:
            return extendedKey(scan::up);
        case SDL_SCANCODE_DOWN:
            return extendedKey(scan::down);
        case SDL_SCANCODE_LEFT:
            return extendedKey(scan::left);
        case SDL_SCANCODE_RIGHT:
            return extendedKey(scan::right);
        case SDL_SCANCODE_HOME:
            return extendedKey(scan::home);
        case SDL_SCANCODE_END:
            return extendedKey(scan::end);
        case SDL_SCANCODE_PAGEUP:
            return extendedKey(scan::pageUp);
        case SDL_SCANCODE_PAGEDOWN:
            return extendedKey(scan::pageDown);
        case SDL_SCANCODE_INSERT:
            return extendedKey(scan::insert);
        case SDL_SCANCODE_DELETE:
            return extendedKey(scan::del);
        default:
            break;
    }
    // F1 to F12 have consecutive scancodes: F5 gives 4 + 1 = 5.
    if (key.scancode >= SDL_SCANCODE_F1 && key.scancode <= SDL_SCANCODE_F12)
        return extendedKey(scan::function(key.scancode - SDL_SCANCODE_F1 + 1));
    return std::nullopt;
}

}  // namespace host
