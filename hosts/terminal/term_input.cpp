/*
 * Wraps one ncurses screen and a one-cell pad in a reader that polls. open() builds the state;
 * next() then asks the pad without blocking, and next_action() turns one or two of its results
 * into a single action through term_key_action(). While nothing is open, no input is reported and
 * the capability lookups give their fallbacks.
 */
#include "hosts/terminal/term_input.h"

#include <curses.h>
#include <term.h>

#include <cstdio>
#include <cstdlib>

#include "hosts/terminal/term_keys.h"
#include "pc/printable.h"

struct TermInputState {
    SCREEN* screen = nullptr;
    WINDOW* pad = nullptr;  // reading keys from a pad never redraws anything
};

TermInput::~TermInput() { close(); }

bool TermInput::open(std::string& error) { return open(nullptr, stdout, stdin, error); }

bool TermInput::open(const char* term, std::FILE* out, std::FILE* in, std::string& error) {
    close();
    // ncurses draws nothing for us, but would allocate its screens at the
    // window's size, which a terminal may give as 65535 x 65535: terminfo's
    // size will do.
    use_env(FALSE);
    // newterm, unlike initscr, returns null for an unknown terminal instead of ending the process,
    // which is what makes a second try possible.
    SCREEN* screen = newterm(term, out, in);
    if (screen == nullptr) {
        // Nearly every terminal today speaks xterm's sequences; better its
        // keys than no run at all.
        screen = newterm("xterm", out, in);
        if (screen == nullptr) {
            if (term == nullptr) term = std::getenv("TERM");
            error = "terminal: TERM=" + pc_printable(term, 60) + ": unknown to terminfo";
            return false;
        }
        fell_back_ = true;
    }
    state_ = new TermInputState;
    state_->screen = screen;
    raw();
    noecho();
    nonl();
    set_escdelay(25);
    state_->pad = newpad(1, 1);
    keypad(state_->pad, TRUE);
    nodelay(state_->pad, TRUE);
    // define_key works on the current screen's key table, so this must come after newterm.
    term_keys_define();
    std::fflush(out);
    return true;
}

void TermInput::close() {
    if (!state_) return;
    // The pad goes before the screen it was made on. Once state_ is null, a second close(), such
    // as the destructor's, does nothing.
    if (state_->pad) delwin(state_->pad);
    delscreen(state_->screen);
    delete state_;
    state_ = nullptr;
}

bool TermInput::next(uint32_t& code, bool& is_key_code) {
    if (!state_) return false;
    wint_t ch = 0;
    const int status = wget_wch(state_->pad, &ch);
    if (status == ERR) return false;
    code = static_cast<uint32_t>(ch);
    is_key_code = status == KEY_CODE_YES;
    return true;
}

bool TermInput::next_action(TermKeyAction& action) {
    uint32_t code = 0;
    bool is_code = false;
    if (!next(code, is_code)) return false;
    bool alt = false;
    // Bytes 27 and 'x' come as two results and leave code 120 with alt set. With nothing behind
    // it, code stays 27 and the key is Escape itself.
    if (!is_code && code == 27) {
        uint32_t after = 0;
        bool after_is_code = false;
        if (next(after, after_is_code)) {
            alt = true;
            code = after;
            is_code = after_is_code;
        }
    }
    action = term_key_action(is_code, code, alt);
    return true;
}

void TermInput::drop_pending() {
    if (state_) flushinp();
}

std::string TermInput::capability(const char* name, const char* fallback) const {
    if (!state_) return fallback;
    char* s = tigetstr(const_cast<char*>(name));
    // tigetstr gives -1 for a name that is no string capability and null for one this terminal
    // lacks.
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return fallback;
    return s;
}

int TermInput::colours() const { return state_ ? tigetnum(const_cast<char*>("colors")) : -1; }
