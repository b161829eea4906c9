/*
 * Turns SDL keyboard events into PC keys and make codes, keeping no state between calls. Printable
 * characters come from text input, and key presses yield just the keys without text, so a press
 * and its text do not type the same character twice. Make codes are worked out separately from the
 * key's position; the caller in window.cpp joins a make code with the character that follows it.
 */
#include "host/window/sdl_keys.h"

namespace host {

std::vector<PcKey> keysFromText(std::string_view utf8) {
    std::vector<PcKey> keys;
    // Filtering byte by byte needs no UTF-8 decoding: every byte of a multi-byte character is 128
    // or more, so é (C3 A9) is dropped whole.
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte <= 126) keys.push_back(character(byte));
    }
    return keys;
}

std::optional<PcKey> keyFromKeyDown(const SDL_Keysym& key) {
    // These go by key symbol, so a layout that moves Esc or Backspace is followed.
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
    // These go by position: a keypad digit has a scan code of its own and is not taken for an
    // arrow.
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
    // SDL numbers F1 to F12 consecutively, so F5 gives 4 + 1 = 5.
    if (key.scancode >= SDL_SCANCODE_F1 && key.scancode <= SDL_SCANCODE_F12)
        return extendedKey(scan::function(key.scancode - SDL_SCANCODE_F1 + 1));
    return std::nullopt;
}

uint8_t makeCodeOfScancode(SDL_Scancode scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return makeCodeOf(character(static_cast<uint8_t>('a' + (scancode - SDL_SCANCODE_A))));
    // SDL places 0 after 9, so 0 needs its own case below: '1' + 9 would be ':'.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return makeCodeOf(character(static_cast<uint8_t>('1' + (scancode - SDL_SCANCODE_1))));
    switch (scancode) {
        case SDL_SCANCODE_0:
            return makeCodeOf(character('0'));
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return 0x1C;
        case SDL_SCANCODE_ESCAPE:
            return 0x01;
        case SDL_SCANCODE_BACKSPACE:
            return 0x0E;
        case SDL_SCANCODE_TAB:
            return 0x0F;
        case SDL_SCANCODE_SPACE:
            return 0x39;
        case SDL_SCANCODE_MINUS:
            return 0x0C;
        case SDL_SCANCODE_EQUALS:
            return 0x0D;
        case SDL_SCANCODE_LEFTBRACKET:
            return 0x1A;
        case SDL_SCANCODE_RIGHTBRACKET:
            return 0x1B;
        case SDL_SCANCODE_BACKSLASH:
            return 0x2B;
        case SDL_SCANCODE_SEMICOLON:
            return 0x27;
        case SDL_SCANCODE_APOSTROPHE:
            return 0x28;
        case SDL_SCANCODE_GRAVE:
            return 0x29;
        case SDL_SCANCODE_COMMA:
            return 0x33;
        case SDL_SCANCODE_PERIOD:
            return 0x34;
        case SDL_SCANCODE_SLASH:
            return 0x35;
        case SDL_SCANCODE_LSHIFT:
            return 0x2A;
        case SDL_SCANCODE_RSHIFT:
            return 0x36;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
            return 0x1D;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
            return 0x38;
        default:
            break;
    }
    // The remaining keys share the table of keyFromKeyDown. The unknown symbol matches none of its
    // symbol cases, so the scan code alone decides; F13 is in neither table and ends as 0.
    SDL_Keysym key{};
    key.scancode = scancode;
    key.sym = SDLK_UNKNOWN;
    if (const auto pc = keyFromKeyDown(key)) return makeCodeOf(*pc);
    return 0;
}

}  // namespace host
