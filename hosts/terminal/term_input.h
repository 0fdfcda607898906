// The keyboard side of the terminal through ncursesw: terminfo's key
// sequences, Escape told apart from them by a short delay. ncurses draws
// nothing here; its headers stay in term_input.cpp.
#ifndef TAVREK_HOSTS_TERMINAL_TERM_INPUT_H
#define TAVREK_HOSTS_TERMINAL_TERM_INPUT_H

#include <cstdint>
#include <string>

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
    bool fell_back_to_xterm() const { return fell_back_; }
    // Frees ncurses' screen without drawing (the caller restores the terminal).
    void close();

    // The next key without waiting: false when none is ready. `is_key_code`
    // when ncurses decoded a sequence (KEY_*), else `code` is a character.
    bool next(uint32_t& code, bool& is_key_code);

    // A terminfo string capability, or `fallback` when there is none.
    std::string capability(const char* name, const char* fallback) const;
    int colours() const;

  private:
    TermInputState* state_ = nullptr;
    bool fell_back_ = false;
};

#endif
