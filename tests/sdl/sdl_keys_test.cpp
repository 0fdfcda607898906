/*
 * Checks how SDL key events map to PC scan codes, and which keys count as typing text. The mapping
 * is tested with hand-built key events that pair a physical position with the symbol the layout
 * gives it, so no window or keyboard is needed.
 */
#include "hosts/sdl/sdl_keys.h"

#include <gtest/gtest.h>

namespace {

// The other fields, modifiers included, stay zero.
SDL_Keysym key(SDL_Scancode code, SDL_Keycode sym) {
    SDL_Keysym k{};
    k.scancode = code;
    k.sym = sym;
    return k;
}

}  // namespace

TEST(SdlPcScanCode, LettersByTheLayoutsLetterOtherKeysByPosition) {
    struct Case {
        const char* what;
        SDL_Scancode code;
        SDL_Keycode sym;
        uint8_t scan;
    };
    // A Latin letter decides the code: 'a' at the Q position gives A's 0x1E. The Cyrillic 0x439 is
    // no Latin letter, so the position counts and gives Q's 0x10. A key the PC lacks gives 0.
    static const Case cases[] = {
        {"Q on US", SDL_SCANCODE_Q, 'q', 0x10},
        {"A on French (Q position)", SDL_SCANCODE_Q, 'a', 0x1E},
        {"Q on French (A position)", SDL_SCANCODE_A, 'q', 0x10},
        {"Z on German (Y position)", SDL_SCANCODE_Y, 'z', 0x2C},
        {"Cyrillic letter keeps its place", SDL_SCANCODE_Q, 0x439, 0x10},
        {"1 on French (&)", SDL_SCANCODE_1, '&', 0x02},
        {"grey Up as keypad 8", SDL_SCANCODE_UP, SDLK_UP, 0x48},
        {"keypad Enter as Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0x1C},
        {"F10", SDL_SCANCODE_F10, SDLK_F10, 0x44},
        {"102nd key", SDL_SCANCODE_NONUSBACKSLASH, '<', 0x56},
        {"no PC key", SDL_SCANCODE_AUDIOPLAY, SDLK_AUDIOPLAY, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sdl_pc_scan_code(key(c.code, c.sym)), c.scan);
    }
}

TEST(SdlKeyTypesText, CharacterKeysOnly) {
    EXPECT_TRUE(sdl_key_types_text(SDL_SCANCODE_A));
    EXPECT_TRUE(sdl_key_types_text(SDL_SCANCODE_SPACE));
    EXPECT_TRUE(sdl_key_types_text(SDL_SCANCODE_SLASH));
    EXPECT_TRUE(sdl_key_types_text(SDL_SCANCODE_KP_7));
    // Return, Escape and keypad Enter produce control characters on a PC, yet they do not count as
    // text.
    EXPECT_FALSE(sdl_key_types_text(SDL_SCANCODE_RETURN));
    EXPECT_FALSE(sdl_key_types_text(SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(sdl_key_types_text(SDL_SCANCODE_F1));
    EXPECT_FALSE(sdl_key_types_text(SDL_SCANCODE_KP_ENTER));
}
