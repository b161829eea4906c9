/*
 * Checks the two routes by which SDL input becomes PC keys: keyFromKeyDown for keys that send no
 * text, keysFromText for characters. The routes must not overlap, or one press of a letter would
 * give the program two keys. Both work on hand-built values here, so no window is opened.
 */
#include <gtest/gtest.h>

#include "host/window/sdl_keys.h"
#include "tests/host/print.h"

namespace host {
namespace {

// The remaining fields stay zero, so mod says that no modifier is held.
SDL_Keysym keysym(SDL_Scancode scancode, SDL_Keycode sym) {
    SDL_Keysym k{};
    k.scancode = scancode;
    k.sym = sym;
    return k;
}

TEST(SdlKeys, KeysWithoutText) {
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        PcKey key;
    };
    // F1 to F10 run from 0x3B to 0x44 without a gap, but F11 and F12 jump to 0x85 and 0x86, hence
    // entries on both sides of the jump.
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, character(27)},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, character(13)},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, character(13)},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, character(8)},
        {SDL_SCANCODE_TAB, SDLK_TAB, character(9)},
        {SDL_SCANCODE_UP, SDLK_UP, extendedKey(0x48)},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, extendedKey(0x50)},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, extendedKey(0x4B)},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, extendedKey(0x4D)},
        {SDL_SCANCODE_HOME, SDLK_HOME, extendedKey(0x47)},
        {SDL_SCANCODE_END, SDLK_END, extendedKey(0x4F)},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, extendedKey(0x49)},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, extendedKey(0x51)},
        {SDL_SCANCODE_INSERT, SDLK_INSERT, extendedKey(0x52)},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, extendedKey(0x53)},
        {SDL_SCANCODE_F1, SDLK_F1, extendedKey(0x3B)},
        {SDL_SCANCODE_F10, SDLK_F10, extendedKey(0x44)},
        {SDL_SCANCODE_F11, SDLK_F11, extendedKey(0x85)},
        {SDL_SCANCODE_F12, SDLK_F12, extendedKey(0x86)},
    };
    for (const Case& c : cases) {
        const auto key = keyFromKeyDown(keysym(c.scancode, c.sym));
        // Ends the test on an empty result, which the next line would otherwise dereference.
        ASSERT_TRUE(key.has_value()) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(*key, c.key) << SDL_GetScancodeName(c.scancode);
    }
}

TEST(SdlKeys, KeysWithTextComeFromTextInput) {
    // A letter's key press gives nothing; its text gives the character, case and all.
    EXPECT_FALSE(keyFromKeyDown(keysym(SDL_SCANCODE_V, SDLK_v)).has_value());
    EXPECT_FALSE(keyFromKeyDown(keysym(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT)).has_value());
    EXPECT_EQ(describe(keysFromText("v")), "118 ");
    EXPECT_EQ(describe(keysFromText("V")), "86 ");
    EXPECT_EQ(describe(keysFromText(" ~1")), "32 126 49 ");
    // The two UTF-8 bytes must not come through as characters 195 and 169.
    EXPECT_EQ(describe(keysFromText("\xc3\xa9")), "");  // é: no single PC code
}

}  // namespace
}  // namespace host
