// The keyboard side of the terminal through ncursesw: terminfo's key
// sequences, Escape told apart from them by a short delay. ncurses draws
// nothing here; its headers stay in term_input.cpp.
#ifndef TAVREK_HOSTS_TERMINAL_TERM_INPUT_H
#define TAVREK_HOSTS_TERMINAL_TERM_INPUT_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "hosts/terminal/term_keys.h"

struct TermInputState;

class TermInput {
  public:
    TermInput() = default;
    ~TermInput();
    TermInput(const TermInput&) = delete;
    TermInput& operator=(const TermInput&) = delete;

    // Sets ncurses up on stdin/stdout for TERM (raw keys, escape delay
    // 25 ms, keypad transmit), or for xterm when terminfo does not know
    // TERM. False with the reason when neither is known.
    bool open(std::string& error);
    // The same on other streams for a terminal type of our choice (the key
    // decoder's fuzz target reads its bytes from a pipe).
    bool open(const char* term, std::FILE* out, std::FILE* in, std::string& error);
    bool fell_back_to_xterm() const { return fell_back_; }
    // Frees ncurses' screen without drawing (the caller restores the terminal).
    void close();

    // The next key without waiting: false when none is ready. `is_key_code`
    // when ncurses decoded a sequence (KEY_*), else `code` is a character.
    bool next(uint32_t& code, bool& is_key_code);
    // The next key as the PC sees it: an Escape with a key right behind it
    // is Alt+key (a lone Escape has waited out the escape delay already).
    // False when nothing is ready; a None action for input a PC has no key
    // for.
    bool next_action(TermKeyAction& action);
    // Forgets what was read ahead and not yet handed out.
    void drop_pending();

    // A terminfo string capability, or `fallback` when there is none.
    std::string capability(const char* name, const char* fallback) const;
    int colours() const;

  private:
    TermInputState* state_ = nullptr;
    bool fell_back_ = false;
};

#endif
