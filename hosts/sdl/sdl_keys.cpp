/*
 * Turns SDL key events into PC scan codes and tells which keys should produce a character. Letters
 * are looked up by what the layout says the key is, and the other keys by physical position
 * through a table. Both public functions are stateless. SdlHost::key_down asks for the scan code
 * first, then uses the text test to choose between holding the key until its SDL text event
 * arrives and building the key word at once.
 */
#include "hosts/sdl/sdl_keys.h"

#include <array>

#include "pc/render.h"

namespace {

// Set-1 scan codes of the letters, 'a' to 'z', as on the PC keyboard.
constexpr uint8_t letter_scan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// Each `code` appears once in the table below, but several may share one `scan`, so the mapping
// cannot be reversed: 0x1C is both Return and keypad Enter.
struct PositionKey {
    SDL_Scancode code;
    uint8_t scan;
};

// Keys by position. Grey keys share the scan codes of their keypad twins,
// as the BIOS's compatible read service delivers them.
constexpr PositionKey position_keys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_KP_ENTER, 0x1C},
    {SDL_SCANCODE_RCTRL, 0x1D},
    {SDL_SCANCODE_KP_DIVIDE, 0x35},
    {SDL_SCANCODE_RALT, 0x38},
    {SDL_SCANCODE_HOME, 0x47},
    {SDL_SCANCODE_UP, 0x48},
    {SDL_SCANCODE_PAGEUP, 0x49},
    {SDL_SCANCODE_LEFT, 0x4B},
    {SDL_SCANCODE_RIGHT, 0x4D},
    {SDL_SCANCODE_END, 0x4F},
    {SDL_SCANCODE_DOWN, 0x50},
    {SDL_SCANCODE_PAGEDOWN, 0x51},
    {SDL_SCANCODE_INSERT, 0x52},
    {SDL_SCANCODE_DELETE, 0x53},
    {SDL_SCANCODE_PAUSE, 0x45},
    {SDL_SCANCODE_PRINTSCREEN, 0x37},
};

// Relies on SDL numbering the letter positions A to Z without gaps.
bool is_letter_position(SDL_Scancode code) {
    return code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z;
}

}  // namespace

// The layout's letter wins over the position, so letter combinations follow the active layout: on
// a French keyboard the key in the US Q position has sym 'a' and yields 0x1E, not 0x10.
uint8_t sdl_pc_scan_code(const SDL_Keysym& key) {
    if (key.sym >= 'a' && key.sym <= 'z') return letter_scan[key.sym - 'a'];
    // A letter position whose layout gives no Latin letter keeps its place.
    if (is_letter_position(key.scancode)) {
        static constexpr char qwerty[] = "abcdefghijklmnopqrstuvwxyz";
        // SDL orders these positions alphabetically, so the offset picks the US letter:
        // SDL_SCANCODE_C is offset 2, 'c', giving 0x2E.
        return letter_scan[qwerty[key.scancode - SDL_SCANCODE_A] - 'a'];
    }
    for (const PositionKey& k : position_keys)
        if (k.code == key.scancode) return k.scan;
    // Zero means no PC key. key_down drops such a key, and pending_scan_ uses zero for "nothing
    // pending", so no table entry may have scan code 0.
    return 0;
}

// Judges the position alone. The caller rules out Ctrl and left Alt, and keypad digits while Num
// Lock is off.
bool sdl_key_types_text(SDL_Scancode code) {
    if (is_letter_position(code)) return true;
    // SDL places 0 after 9, so this range covers all ten digits.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) return true;
    // Return, Escape, Backspace and Tab are numbered just before Space and stay outside. They send
    // no text event, so a key held for one would be lost.
    if (code >= SDL_SCANCODE_SPACE && code <= SDL_SCANCODE_SLASH) return true;  // punctuation
    if (code == SDL_SCANCODE_NONUSBACKSLASH) return true;
    // Keypad Enter lies between Plus and 1 in SDL's numbering, which is why the keypad takes two
    // ranges.
    if (code >= SDL_SCANCODE_KP_DIVIDE && code <= SDL_SCANCODE_KP_PLUS) return true;
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_PERIOD) return true;
    return false;
}
