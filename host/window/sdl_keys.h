// SDL's keyboard events as PC keys: text input gives the printable characters, key
// presses the keys that have no character (Esc, Enter, Backspace, Tab, the arrows and the
// function and editing keys).
#pragma once

#include <SDL.h>

#include <optional>
#include <string_view>
#include <vector>

#include "host/keys.h"

namespace host {

// SDL_TEXTINPUT: one key per printable ASCII character (32..126); other text is dropped.
std::vector<PcKey> keysFromText(std::string_view utf8);

// SDL_KEYDOWN of a key that sends no text.
std::optional<PcKey> keyFromKeyDown(const SDL_Keysym& key);

// The PC keyboard's make code (scan code set 1) of the key at SDL's scan code: where the
// key sits on a US keyboard, whatever the layout types; 0 for a key the PC's keyboard has
// not.
uint8_t makeCodeOfScancode(SDL_Scancode scancode);

}  // namespace host
