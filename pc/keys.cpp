// The BIOS translation of scan codes into key words (US layout).
#include "pc/keys.h"

#include <array>
#include <cctype>
#include <string>

namespace {

// No word in the table has scan code FFh (the highest is A5h), so this marker cannot collide with
// a real one.
constexpr uint16_t none = 0xFFFF;  // the BIOS drops this combination

// The four columns hold complete words, not just characters. Rows that make_table leaves alone,
// such as those of Ctrl and Shift, keep the marker in all columns and so are dropped.
struct KeyRow {
    uint16_t normal = none, shift = none, ctrl = none, alt = none;
};

constexpr uint16_t w(uint8_t scan_code, uint8_t ch) { return uint16_t((scan_code << 8) | ch); }

// Builds the table indexed by scan code, 00h to 58h (F12). Order matters: the digit loop fills
// whole rows, and the lines after it patch single Ctrl entries. A word's high byte may differ from
// its index, as in the Ctrl and Alt columns of many keys.
constexpr std::array<KeyRow, 0x59> make_table() {
    std::array<KeyRow, 0x59> t{};
    t[0x01] = {w(1, 27), w(1, 27), w(1, 27), w(1, 0)};
    const char* digits = "1234567890";
    const char* shifted = "!@#$%^&*()";
    // For i = 0 this is key 02h with '1', '!' and the Alt word 7800h; for i = 9 it is key 0Bh with
    // '0', ')' and 8100h.
    for (int i = 0; i < 10; ++i) {
        uint8_t sc = uint8_t(0x02 + i);
        t[sc] = {w(sc, uint8_t(digits[i])), w(sc, uint8_t(shifted[i])), none,
                 w(uint8_t(0x78 + i), 0)};
    }
    t[0x03].ctrl = w(0x03, 0);     // Ctrl+2: NUL
    t[0x07].ctrl = w(0x07, 0x1E);  // Ctrl+6
    t[0x0C] = {w(0x0C, '-'), w(0x0C, '_'), w(0x0C, 0x1F), w(0x82, 0)};
    t[0x0D] = {w(0x0D, '='), w(0x0D, '+'), none, w(0x83, 0)};
    t[0x0E] = {w(0x0E, 8), w(0x0E, 8), w(0x0E, 0x7F), w(0x0E, 0)};
    t[0x0F] = {w(0x0F, 9), w(0x0F, 0), w(0x94, 0), w(0xA5, 0)};
    const char* letters[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const uint8_t first[3] = {0x10, 0x1E, 0x2C};
    // The scan codes of each letter row are consecutive. For 'c', row 2 and i = 2 give 2Ch + 2 =
    // 2Eh; Ctrl gives 'c' - 'a' + 1 = 3, hence 2E03h, the same value as key_word_ctrl_c.
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; letters[row][i]; ++i) {
            uint8_t sc = uint8_t(first[row] + i);
            char ch = letters[row][i];
            t[sc] = {w(sc, uint8_t(ch)), w(sc, uint8_t(ch - 32)), w(sc, uint8_t(ch - 'a' + 1)),
                     w(sc, 0)};
        }
    }
    t[0x1A] = {w(0x1A, '['), w(0x1A, '{'), w(0x1A, 0x1B), w(0x1A, 0)};
    t[0x1B] = {w(0x1B, ']'), w(0x1B, '}'), w(0x1B, 0x1D), w(0x1B, 0)};
    t[0x1C] = {w(0x1C, 13), w(0x1C, 13), w(0x1C, 10), w(0x1C, 0)};
    t[0x27] = {w(0x27, ';'), w(0x27, ':'), none, w(0x27, 0)};
    t[0x28] = {w(0x28, '\''), w(0x28, '"'), none, w(0x28, 0)};
    t[0x29] = {w(0x29, '`'), w(0x29, '~'), none, w(0x29, 0)};
    t[0x2B] = {w(0x2B, '\\'), w(0x2B, '|'), w(0x2B, 0x1C), w(0x2B, 0)};
    t[0x33] = {w(0x33, ','), w(0x33, '<'), none, w(0x33, 0)};
    t[0x34] = {w(0x34, '.'), w(0x34, '>'), none, w(0x34, 0)};
    t[0x35] = {w(0x35, '/'), w(0x35, '?'), none, w(0x35, 0)};
    t[0x37] = {w(0x37, '*'), w(0x37, '*'), w(0x96, 0), w(0x37, 0)};
    t[0x39] = {w(0x39, ' '), w(0x39, ' '), w(0x39, ' '), w(0x39, ' ')};
    // F1 to F10 have character 0, so only the scan code tells the modifiers apart: F1 gives 3B00h,
    // 5400h, 5E00h and 6800h, F10 gives 4400h, 5D00h, 6700h and 7100h.
    for (int i = 0; i < 10; ++i) {
        uint8_t sc = uint8_t(0x3B + i);
        t[sc] = {w(sc, 0), w(uint8_t(0x54 + i), 0), w(uint8_t(0x5E + i), 0),
                 w(uint8_t(0x68 + i), 0)};
    }
    // The grey cursor keys: Shift changes nothing.
    struct Grey {
        uint8_t sc, ctrl, alt;
    };
    constexpr Grey grey[] = {{0x47, 0x77, 0x97}, {0x48, 0x8D, 0x98}, {0x49, 0x84, 0x99},
                             {0x4B, 0x73, 0x9B}, {0x4D, 0x74, 0x9D}, {0x4F, 0x75, 0x9F},
                             {0x50, 0x91, 0xA0}, {0x51, 0x76, 0xA1}, {0x52, 0x92, 0xA2},
                             {0x53, 0x93, 0xA3}};
    for (const Grey& g : grey) t[g.sc] = {w(g.sc, 0), w(g.sc, 0), w(g.ctrl, 0), w(g.alt, 0)};
    t[0x4A] = {w(0x4A, '-'), w(0x4A, '-'), w(0x8E, 0), w(0x4A, 0)};
    t[0x4C] = {none, w(0x4C, '5'), w(0x8F, 0), none};
    t[0x4E] = {w(0x4E, '+'), w(0x4E, '+'), w(0x90, 0), w(0x4E, 0)};
    // F11 and F12 deliver codes from 85h up even when pressed alone, not their own 57h and 58h.
    t[0x57] = {w(0x85, 0), w(0x87, 0), w(0x89, 0), w(0x8B, 0)};
    t[0x58] = {w(0x86, 0), w(0x88, 0), w(0x8A, 0), w(0x8C, 0)};
    return t;
}

constexpr std::array<KeyRow, 0x59> table = make_table();

// The keys on which Caps Lock acts. The ranges match the three letter rows filled in make_table.
bool is_letter_key(uint8_t sc) {
    return (sc >= 0x10 && sc <= 0x19) || (sc >= 0x1E && sc <= 0x26) || (sc >= 0x2C && sc <= 0x32);
}

struct NamedKey {
    const char* name;
    uint8_t scan_code;
};

// Names must be in lower case here, since key_by_name lowers its input before comparing. Several
// names may share a scan code.
constexpr NamedKey named_keys[] = {
    {"enter", scan::enter},
    {"return", scan::enter},
    {"esc", scan::esc},
    {"escape", scan::esc},
    {"space", scan::space},
    {"backspace", scan::backspace},
    {"delete", scan::del},
    {"del", scan::del},
    {"tab", scan::tab},
    {"up", scan::up},
    {"down", scan::down},
    {"left", scan::left},
    {"right", scan::right},
    {"pgup", scan::page_up},
    {"pageup", scan::page_up},
    {"pgdn", scan::page_down},
    {"pagedown", scan::page_down},
    {"home", scan::home},
    {"end", scan::end},
    {"insert", scan::insert},
    {"ins", scan::insert},
    {"break", scan::scroll_lock},
    {"f1", scan::f1},
    {"f2", scan::f2},
    {"f3", scan::f3},
    {"f4", scan::f4},
    {"f5", scan::f5},
    {"f6", scan::f6},
    {"f7", scan::f7},
    {"f8", scan::f8},
    {"f9", scan::f9},
    {"f10", scan::f10},
    {"f11", scan::f11},
    {"f12", scan::f12},
};

}  // namespace

bool key_word(uint8_t scan_code, KeyMods mods, uint16_t& word) {
    // Must come before the table lookup: the row of Scroll Lock is empty, so Break would otherwise
    // be dropped.
    if (mods.ctrl && scan_code == scan::scroll_lock) {
        word = 0;  // Ctrl+Break
        return true;
    }
    if (scan_code >= table.size()) return false;
    const KeyRow& row = table[scan_code];
    uint16_t v = none;
    // The first modifier that holds picks the column, even if its entry is empty: there is no
    // fallback to another column. On letters Shift and Caps Lock cancel each other, so both
    // together give a lower-case letter. When the result is false, word is left unchanged.
    if (mods.alt) v = row.alt;
    else if (mods.ctrl) v = row.ctrl;
    else if (is_letter_key(scan_code)) v = (mods.shift != mods.caps_lock) ? row.shift : row.normal;
    else v = mods.shift ? row.shift : row.normal;
    if (v == none) return false;
    word = v;
    return true;
}

bool key_is_interrupt(uint8_t scan_code, KeyMods mods) {
    if (!mods.ctrl || mods.alt) return false;
    return scan_code == scan::scroll_lock || scan_code == scan::c;
}

uint16_t key_word_for_char(uint8_t character) {
    if (character == 0) return w(0x03, 0);
    if (character < 128) {
        // Tries all plain keys before shifted ones and those before Ctrl, lowest scan code first.
        // So 8 gives Backspace (0E08h) rather than Ctrl+H (2308h), and 10 gives Ctrl+Enter (1C0Ah)
        // rather than Ctrl+J (240Ah).
        for (int pass = 0; pass < 3; ++pass) {
            for (size_t sc = 1; sc < table.size(); ++sc) {
                // The keypad has '+' in its plain column, so without this skip the first pass
                // would return 4E2Bh instead of Shift+'=' (0D2Bh). The next line does the same for
                // '*', which is to come from Shift+8 (092Ah).
                if (sc >= 0x47 && sc != 0x57 && sc != 0x58) continue;  // keypad: not for typing
                if (sc == 0x37) continue;
                uint16_t v = pass == 0   ? table[sc].normal
                             : pass == 1 ? table[sc].shift
                                         : table[sc].ctrl;
                if (v != none && (v & 0xFF) == character && (v >> 8) == sc) return v;
            }
        }
    }
    return character;  // as Alt+keypad entry gives it: scan code 0
}

bool key_by_name(std::string_view name, uint8_t& scan_code, bool& needs_shift) {
    needs_shift = false;
    if (name.size() == 1) {
        unsigned char ch = static_cast<unsigned char>(name[0]);
        // Space is outside this range and has to be given by its name.
        if (ch < 33 || ch > 126) return false;
        uint16_t v = key_word_for_char(ch);
        scan_code = uint8_t(v >> 8);
        if (scan_code == 0) return false;
        // 'A' gives 1E41h, which differs from the plain entry 1E61h and equals the shifted one, so
        // Shift is needed; 'a' matches the plain entry. Multi-letter names leave the flag false.
        needs_shift =
            scan_code < table.size() && table[scan_code].normal != v && table[scan_code].shift == v;
        return true;
    }
    std::string lower;
    for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedKey& k : named_keys) {
        if (lower == k.name) {
            scan_code = k.scan_code;
            return true;
        }
    }
    return false;
}
