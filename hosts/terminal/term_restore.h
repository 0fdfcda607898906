// Giving the terminal back, also from a signal handler: everything the
// handlers need is prepared beforehand in one process-wide record, so that
// they only write bytes and reset the terminal's modes (async-signal-safe).
#ifndef TAVREK_HOSTS_TERMINAL_TERM_RESTORE_H
#define TAVREK_HOSTS_TERMINAL_TERM_RESTORE_H

#include <csignal>
#include <cstddef>

#include <termios.h>

struct TermRestoreState {
    bool active = false;            // the terminal is ours; restore on the way out
    int tty_fd = -1;                // the terminal (stdout), written without blocking
    int input_fd = -1;              // stdin, whose modes were changed
    struct termios saved_modes {};  // the modes found at start
    bool modes_saved = false;
    char leave_seq[256] = {};  // colours, cursor, wrap, keypad, alternate screen
    // The title was kept on the terminal's stack at the start; once we set
    // one, it is cleared before the stack gives the old one back, since a
    // terminal without the stack (tmux) would keep ours.
    bool title_kept = false;
    volatile std::sig_atomic_t title_set = 0;
    size_t leave_len = 0;
    // What to leave on the terminal: the text screen of the last key wait
    // (the summary, at the end of a run) and the last one, plain UTF-8.
    char last_text[2 * 25 * (80 * 4 + 2) + 64] = {};
    size_t last_text_len = 0;
    int saved_stderr = -1;  // stderr while the screen is ours goes to a file
    int stderr_file = -1;
    bool stderr_is_tty = false;  // the saved stderr is our terminal: copy through tty_fd
    // Set by our handlers; the host acts on them at its next call.
    volatile std::sig_atomic_t resized = 0;
    volatile std::sig_atomic_t continued = 0;
    volatile std::sig_atomic_t interrupted = 0;
    // Writes wait for a terminal that reads nothing only briefly once the
    // run is ending, and not at all once one of them gave up.
    volatile std::sig_atomic_t leaving = 0;
    volatile std::sig_atomic_t stalled = 0;
};

extern TermRestoreState term_restore;

// Installs handlers for the crash signals (restore, then die of the signal
// as before), SIGWINCH and SIGCONT (flags), and, where nobody has claimed
// them yet, SIGINT (raises the PC's interrupt), SIGTERM and SIGHUP (restore
// and die). The PC's own handlers, installed later, take precedence.
void term_restore_install_handlers();

// Async-signal-safe: leaves the alternate screen, resets the modes, prints
// the last text screen and copies what stderr received meanwhile.
void term_restore_now();

// Writes all n bytes, going on after a signal and waiting while the
// terminal reads nothing; gives up on an error (a dead terminal), and when
// the run is ending (SIGTERM, SIGHUP, leaving) and the terminal has read
// nothing for a moment. Async-signal-safe.
void term_write_all(int fd, const char* p, size_t n);

void term_restore_reset_for_tests();

#endif
