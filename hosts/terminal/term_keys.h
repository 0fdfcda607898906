// Terminal keys (as ncurses decodes them through terminfo) to the key words
// a PC BIOS delivers.
#ifndef TAVREK_HOSTS_TERMINAL_TERM_KEYS_H
#define TAVREK_HOSTS_TERMINAL_TERM_KEYS_H

#include <cstdint>

struct TermKeyAction {
    enum class Kind : uint8_t { None, Press, Interrupt };
    Kind kind = Kind::None;
    uint16_t word = 0;
};

// Teaches ncurses the xterm sequences of keys with modifiers (CSI 1;5A for
// Ctrl+Up, CSI 15;2~ for Shift+F5, ...) and the plain ones that terminfo
// leaves out, under codes of our own, so that modified keys decode whatever
// TERM says. Call once after newterm.
void term_keys_define();

// One result of wget_wch: `is_key_code` when it returned KEY_CODE_YES.
// `alt`: an Escape came just before (how terminals send Alt+key).
TermKeyAction term_key_action(bool is_key_code, uint32_t code, bool alt);

#endif
