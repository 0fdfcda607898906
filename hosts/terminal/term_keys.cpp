/*
 * Turns what ncurses reads from the keyboard into PC key words. The table of xterm sequences is
 * registered with ncurses first, each under a code that packs the row and the modifiers. Every
 * later read comes through term_key_action, which sends key codes to curses_key and sorts
 * characters by range. Most keys are reduced to a scan code with modifiers and meet in press,
 * which separates the interrupt from ordinary presses. Input without a PC key comes back as a None
 * action. Nothing is kept here between calls; the registered sequences live in ncurses.
 */
#include "hosts/terminal/term_keys.h"

#include <curses.h>

#include <cstdio>
#include <optional>

#include "hosts/kit/host_kit.h"
#include "pc/keys.h"

namespace {

// Our codes for keys that ncurses learns from term_keys_define: above every
// code ncurses hands out, key index in the low 6 bits, xterm modifier - 1
// (bit 0 Shift, bit 1 Alt, bit 2 Ctrl) above.
constexpr uint32_t own_code_base = 0x4000;

struct XtermKey {
    uint8_t scan_code;
    const char* plain;      // without modifiers (defined only when terminfo lacks it)
    const char* alt_plain;  // another common plain form, or null
    const char* modified;   // printf pattern with the modifier parameter
};

// A row's position is part of the code given to ncurses, so the table may hold at most 64 rows.
// Home and End have a second row for their other plain forms; its pattern is null because the
// first row already covers the modified ones.
constexpr XtermKey xterm_keys[] = {
    {scan::up, "\x1b[A", "\x1bOA", "\x1b[1;%dA"},
    {scan::down, "\x1b[B", "\x1bOB", "\x1b[1;%dB"},
    {scan::right, "\x1b[C", "\x1bOC", "\x1b[1;%dC"},
    {scan::left, "\x1b[D", "\x1bOD", "\x1b[1;%dD"},
    {scan::home, "\x1b[H", "\x1bOH", "\x1b[1;%dH"},
    {scan::end, "\x1b[F", "\x1bOF", "\x1b[1;%dF"},
    {scan::home, "\x1b[1~", "\x1b[7~", nullptr},
    {scan::end, "\x1b[4~", "\x1b[8~", nullptr},
    {scan::insert, "\x1b[2~", nullptr, "\x1b[2;%d~"},
    {scan::del, "\x1b[3~", nullptr, "\x1b[3;%d~"},
    {scan::page_up, "\x1b[5~", nullptr, "\x1b[5;%d~"},
    {scan::page_down, "\x1b[6~", nullptr, "\x1b[6;%d~"},
    {scan::f1, "\x1bOP", "\x1b[11~", "\x1b[1;%dP"},
    {scan::f2, "\x1bOQ", "\x1b[12~", "\x1b[1;%dQ"},
    {scan::f3, "\x1bOR", "\x1b[13~", "\x1b[1;%dR"},
    {scan::f4, "\x1bOS", "\x1b[14~", "\x1b[1;%dS"},
    {scan::f5, "\x1b[15~", nullptr, "\x1b[15;%d~"},
    {scan::f6, "\x1b[17~", nullptr, "\x1b[17;%d~"},
    {scan::f7, "\x1b[18~", nullptr, "\x1b[18;%d~"},
    {scan::f8, "\x1b[19~", nullptr, "\x1b[19;%d~"},
    {scan::f9, "\x1b[20~", nullptr, "\x1b[20;%d~"},
    {scan::f10, "\x1b[21~", nullptr, "\x1b[21;%d~"},
    {scan::f11, "\x1b[23~", nullptr, "\x1b[23;%d~"},
    {scan::f12, "\x1b[24~", nullptr, "\x1b[24;%d~"},
    {scan::tab, "\x1b[Z", nullptr, nullptr},  // back tab: Shift+Tab
};
constexpr int xterm_key_count = sizeof xterm_keys / sizeof xterm_keys[0];
// Back tab must stay the last row: curses_key adds Shift by this index.
constexpr int back_tab_index = xterm_key_count - 1;

// A sequence that terminfo already binds keeps its KEY_* code and is decoded by the named table in
// curses_key. key_defined gives -1 for a prefix of a longer sequence, which is left alone too.
void define_if_unknown(const char* seq, uint32_t code) {
    if (key_defined(seq) == 0) define_key(seq, static_cast<int>(code));
}

// Terminfo names modified keys with codes that vary by terminal (kUP5 ...);
// ours replace them, so that one table decodes them all.
void define_as_ours(const char* seq, uint32_t code) {
    // Code 0 removes the old binding before ours is added.
    if (key_defined(seq) != 0) define_key(seq, 0);
    define_key(seq, static_cast<int>(code));
}

// The interrupt is tested before the word is looked up, so it never arrives as a plain press. A
// combination that key_word refuses leaves the action at None.
TermKeyAction press(uint8_t scan_code, KeyMods mods) {
    TermKeyAction a;
    if (key_is_interrupt(scan_code, mods)) {
        a.kind = TermKeyAction::Kind::Interrupt;
        a.word = key_word_ctrl_c;
        return a;
    }
    uint16_t word = 0;
    if (!key_word(scan_code, mods, word)) return a;
    a.kind = TermKeyAction::Kind::Press;
    a.word = word;
    return a;
}

TermKeyAction press_word(uint16_t word) {
    TermKeyAction a;
    a.kind = TermKeyAction::Kind::Press;
    a.word = word;
    return a;
}

// The order here is Shift, Ctrl, Alt, while the xterm bits run Shift, Alt, Ctrl.
KeyMods mods_of(bool shift, bool ctrl, bool alt) {
    KeyMods m;
    m.shift = shift;
    m.ctrl = ctrl;
    m.alt = alt;
    return m;
}

TermKeyAction curses_key(uint32_t code, bool alt) {
    if (code >= own_code_base) {
        // The base has its low 6 bits clear, so the row can be masked out without subtracting it
        // first.
        const uint32_t index = code & 63;
        const uint32_t mod = (code - own_code_base) >> 6;
        if (index >= static_cast<uint32_t>(xterm_key_count)) return {};
        const bool shift = (mod & 1) || index == static_cast<uint32_t>(back_tab_index);
        return press(xterm_keys[index].scan_code, mods_of(shift, (mod & 4) != 0, alt || (mod & 2)));
    }
    if (code >= static_cast<uint32_t>(KEY_F(1)) && code <= static_cast<uint32_t>(KEY_F(63))) {
        // The xterm terminfo convention: F13-F24 Shift, F25-F36 Ctrl,
        // F37-F48 Ctrl+Shift, F49-F60 Alt, F61-F63 Alt+Shift.
        const int n = static_cast<int>(code - KEY_F(0)) - 1;
        const int key = n % 12, group = n / 12;
        static constexpr uint8_t f_scan[12] = {scan::f1, scan::f2,  scan::f3,  scan::f4,
                                               scan::f5, scan::f6,  scan::f7,  scan::f8,
                                               scan::f9, scan::f10, scan::f11, scan::f12};
        const bool shift = group == 1 || group == 3 || group == 5;
        const bool ctrl = group == 2 || group == 3;
        return press(f_scan[key], mods_of(shift, ctrl, alt || group >= 4));
    }
    struct Named {
        int code;
        uint8_t scan_code;
        bool shift;
    };
    // Only plain and shifted keys are listed; Ctrl reaches these keys through our own codes.
    // KEY_SR and KEY_SF, the scroll keys, are what terminfo commonly reports for Shift+Up and
    // Shift+Down.
    static constexpr Named named[] = {
        {KEY_UP, scan::up, false},
        {KEY_DOWN, scan::down, false},
        {KEY_LEFT, scan::left, false},
        {KEY_RIGHT, scan::right, false},
        {KEY_HOME, scan::home, false},
        {KEY_END, scan::end, false},
        {KEY_PPAGE, scan::page_up, false},
        {KEY_NPAGE, scan::page_down, false},
        {KEY_IC, scan::insert, false},
        {KEY_DC, scan::del, false},
        {KEY_BACKSPACE, scan::backspace, false},
        {KEY_ENTER, scan::enter, false},
        {KEY_BTAB, scan::tab, true},
        {KEY_SR, scan::up, true},
        {KEY_SF, scan::down, true},
        {KEY_SLEFT, scan::left, true},
        {KEY_SRIGHT, scan::right, true},
        {KEY_SHOME, scan::home, true},
        {KEY_SEND, scan::end, true},
        {KEY_SPREVIOUS, scan::page_up, true},
        {KEY_SNEXT, scan::page_down, true},
        {KEY_SIC, scan::insert, true},
        {KEY_SDC, scan::del, true},
        {KEY_A1, scan::home, false},
        {KEY_A3, scan::page_up, false},
        {KEY_B2, scan::keypad_5, false},
        {KEY_C1, scan::end, false},
        {KEY_C3, scan::page_down, false},
    };
    for (const Named& k : named)
        if (static_cast<uint32_t>(k.code) == code)
            return press(k.scan_code, mods_of(k.shift, false, alt));
    return {};  // KEY_RESIZE, mouse and keys a PC does not have
}

}  // namespace

void term_keys_define() {
    for (int i = 0; i < xterm_key_count; ++i) {
        const XtermKey& k = xterm_keys[i];
        const uint32_t plain = own_code_base + static_cast<uint32_t>(i);
        define_if_unknown(k.plain, plain);
        if (k.alt_plain) define_if_unknown(k.alt_plain, plain);
        if (!k.modified) continue;
        // xterm sends 1 plus the modifier bits, so 2 is Shift alone and 8 is all three.
        for (int mod = 2; mod <= 8; ++mod) {
            char seq[24];
            std::snprintf(seq, sizeof seq, k.modified, mod);
            // Ctrl+Shift+F5 is modifier 6 on row 16: 0x4000 + (5 << 6) + 16 = 0x4150. curses_key
            // takes it apart again as row 16 and bits 5, Shift and Ctrl.
            define_as_ours(seq, own_code_base + static_cast<uint32_t>((mod - 1) << 6) +
                                    static_cast<uint32_t>(i));
        }
    }
}

// The flag has to be tested first, because key codes and characters share numbers: 0x103 is KEY_UP
// as a key code but a letter as a character.
TermKeyAction term_key_action(bool is_key_code, uint32_t code, bool alt) {
    if (is_key_code) return curses_key(code, alt);
    switch (code) {
        // Must come before the control range below, which would treat 3 as Ctrl with the letter c.
        // After an Escape it is dropped.
        case 3:
            if (!alt) {
                TermKeyAction a;
                a.kind = TermKeyAction::Kind::Interrupt;
                a.word = key_word_ctrl_c;
                return a;
            }
            return {};
        case 8:
        case 127:
            return press(scan::backspace, mods_of(false, false, alt));
        case 9:
            return press(scan::tab, mods_of(false, false, alt));
        case 10:
        case 13:
            return press(scan::enter, mods_of(false, false, alt));
        case 27:
            return press(scan::esc, mods_of(false, false, alt));
        default:
            break;
    }
    if (code < 0x20) {
        if (code >= 1 && code <= 26) {
            // Only the scan code of the letter is kept, and press finds the word for it with Ctrl:
            // 24 becomes 'x', then Ctrl+X.
            const uint16_t letter = key_word_for_char(static_cast<uint8_t>('a' + code - 1));
            return press(static_cast<uint8_t>(letter >> 8), mods_of(false, true, alt));
        }
        return press_word(key_word_for_char(static_cast<uint8_t>(code)));
    }
    if (code < 0x7F) {
        const uint16_t typed = key_word_for_char(static_cast<uint8_t>(code));
        // Alt needs a scan code to combine with. A character whose word has none in its high byte
        // is delivered as typed, without the Alt.
        if (!alt || (typed >> 8) == 0) return press_word(typed);
        return press(static_cast<uint8_t>(typed >> 8), mods_of(false, false, true));
    }
    // From here on Alt is ignored, and a code point without a key word gives None.
    const std::optional<uint16_t> word = key_word_for_code_point(static_cast<char32_t>(code), 0);
    if (!word) return {};
    return press_word(*word);
}
