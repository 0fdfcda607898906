// Key words as a PC BIOS (interrupt 16h, service 00h) delivers them: set-1
// scan code in the high byte, character in the low byte. For the hosts, the
// headless script reader and the tests.
#ifndef TAVREK_PC_KEYS_H
#define TAVREK_PC_KEYS_H

#include <cstdint>
#include <string_view>

// Set-1 scan codes by key.
namespace scan {
inline constexpr uint8_t esc = 0x01;
inline constexpr uint8_t digit1 = 0x02;  // 1..9 are 02h..0Ah, 0 is 0Bh
inline constexpr uint8_t digit0 = 0x0B;
inline constexpr uint8_t minus = 0x0C, equals = 0x0D;
inline constexpr uint8_t backspace = 0x0E, tab = 0x0F;
inline constexpr uint8_t q = 0x10, w = 0x11, e = 0x12, r = 0x13, t = 0x14, y = 0x15, u = 0x16,
                         i = 0x17, o = 0x18, p = 0x19;
inline constexpr uint8_t left_bracket = 0x1A, right_bracket = 0x1B;
inline constexpr uint8_t enter = 0x1C, ctrl = 0x1D;
inline constexpr uint8_t a = 0x1E, s = 0x1F, d = 0x20, f = 0x21, g = 0x22, h = 0x23, j = 0x24,
                         k = 0x25, l = 0x26;
inline constexpr uint8_t semicolon = 0x27, apostrophe = 0x28, grave = 0x29;
inline constexpr uint8_t left_shift = 0x2A, backslash = 0x2B;
inline constexpr uint8_t z = 0x2C, x = 0x2D, c = 0x2E, v = 0x2F, b = 0x30, n = 0x31, m = 0x32;
inline constexpr uint8_t comma = 0x33, period = 0x34, slash = 0x35, right_shift = 0x36;
inline constexpr uint8_t keypad_star = 0x37, alt = 0x38, space = 0x39, caps_lock = 0x3A;
inline constexpr uint8_t f1 = 0x3B, f2 = 0x3C, f3 = 0x3D, f4 = 0x3E, f5 = 0x3F, f6 = 0x40,
                         f7 = 0x41, f8 = 0x42, f9 = 0x43, f10 = 0x44;
inline constexpr uint8_t num_lock = 0x45, scroll_lock = 0x46;  // Ctrl+Scroll Lock is Break
inline constexpr uint8_t home = 0x47, up = 0x48, page_up = 0x49, keypad_minus = 0x4A, left = 0x4B,
                         keypad_5 = 0x4C, right = 0x4D, keypad_plus = 0x4E, end = 0x4F, down = 0x50,
                         page_down = 0x51, insert = 0x52, del = 0x53;
inline constexpr uint8_t f11 = 0x57, f12 = 0x58;
}  // namespace scan

struct KeyMods {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool caps_lock = false;
};

inline constexpr uint16_t key_word_ctrl_c = 0x2E03;
inline constexpr uint16_t key_word_ctrl_break = 0x0000;

// The word for a key with modifiers (Alt before Ctrl before Shift, as the
// BIOS tests them). Returns false for a combination the BIOS drops (for
// example Ctrl+1 or a lone modifier); then nothing is to be delivered.
// Ctrl+Break (Ctrl with Scroll Lock) gives the word 0 and true: hosts raise
// the interrupt signal with it (pc_raise_interrupt) instead of pressing it.
bool key_word(uint8_t scan_code, KeyMods mods, uint16_t& word);

// True for the keys that make the interrupt signal: Ctrl+Break and Ctrl+C.
bool key_is_interrupt(uint8_t scan_code, KeyMods mods);

// The word that typing this character gives on a US keyboard (Shift where
// the character needs it); characters not on the keyboard (128-255 and the
// control codes without a key) come as Alt+keypad entry does: scan code 0.
uint16_t key_word_for_char(uint8_t character);

// A key by the name the headless scripts use: "Enter", "Esc", "Space",
// "Backspace", "Delete", "Tab", "Up", "Down", "Left", "Right", "PgUp",
// "PgDn", "Home", "End", "Insert", "F1" .. "F12", "Break", or a single
// printable character. Names are matched without regard to case, except
// single characters. Returns false when the name is unknown.
bool key_by_name(std::string_view name, uint8_t& scan_code, bool& needs_shift);

#endif
