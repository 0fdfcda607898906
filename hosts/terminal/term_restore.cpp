/*
 * Gives the terminal back, from ordinary code or inside a signal handler, using only what the
 * shared record term_restore holds. The record must be filled and active set beforehand, or
 * term_restore_now() returns at once. The handlers either set a flag for the host to pick up, or
 * restore and die of the signal. Output goes through term_write_all(), which loses patience once
 * the run is ending.
 */
#include "hosts/terminal/term_restore.h"

#include <cerrno>
#include <initializer_list>

#include <poll.h>
#include <unistd.h>

#include "pc/pc.h"

constinit TermRestoreState term_restore{};

namespace {
constexpr int wait_slice_ms = 100;
constexpr int ending_grace_ms = 200;
}  // namespace

void term_write_all(int fd, const char* p, size_t n) {
    int silent_ms = 0;
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<size_t>(w);
            silent_ms = 0;
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
        TermRestoreState& s = term_restore;
        const bool ending = s.leaving || pc_terminate_requested();
        // Each silent poll during the ending adds 50 ms, so four of them use up the 200 ms. After
        // that stalled makes later writes give up as soon as they would block, so that the several
        // writes of a restore do not each wait again.
        if (ending && (s.stalled || silent_ms >= ending_grace_ms)) {
            s.stalled = 1;
            return;
        }
        // A signal ends the wait early; the loop looks at the flags again.
        struct pollfd pfd {
            fd, POLLOUT, 0
        };
        const int r = ::poll(&pfd, 1, ending ? ending_grace_ms / 4 : wait_slice_ms);
        if (r == 0) silent_ms += ending ? ending_grace_ms / 4 : wait_slice_ms;
        if (r < 0 && errno != EINTR) return;
    }
}

namespace {

extern "C" void on_fatal_signal(int sig) {
    term_restore_now();
    // SA_RESETHAND put the default action back: die of the same signal.
    ::raise(sig);
}

extern "C" void on_resize(int) { term_restore.resized = 1; }
extern "C" void on_continue(int) {
    term_restore.continued = 1;
    // The window may have changed size while the process was stopped.
    term_restore.resized = 1;
}
extern "C" void on_interrupt(int) { term_restore.interrupted = 1; }

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

// A null new action only asks for the present one. An ignored signal counts as claimed too, so a
// SIGHUP ignored under nohup stays ignored.
bool unclaimed(int sig) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) return false;
    return !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL;
}

}  // namespace

void term_restore_install_handlers() {
    // SA_NODEFER leaves the signal unblocked in its own handler, so the raise() there takes effect
    // at once.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT})
        install(sig, on_fatal_signal, SA_RESETHAND | SA_NODEFER);
    install(SIGWINCH, on_resize, SA_RESTART);
    install(SIGCONT, on_continue, SA_RESTART);
    // Without SA_RESTART a blocking read returns with EINTR, and the flag can be looked at.
    if (unclaimed(SIGINT)) install(SIGINT, on_interrupt, 0);
    for (int sig : {SIGTERM, SIGHUP})
        if (unclaimed(sig)) install(sig, on_fatal_signal, SA_RESETHAND | SA_NODEFER);
}

void term_restore_now() {
    TermRestoreState& s = term_restore;
    if (!s.active) return;
    // Cleared before any work, so that a signal arriving midway does not start the restore again.
    s.active = false;
    s.leaving = 1;
    if (s.tty_fd >= 0) term_write_all(s.tty_fd, s.leave_seq, s.leave_len);
    if (s.tty_fd >= 0 && s.title_kept) {
        static constexpr char clear[] = "\x1b]2;\x1b\\", back[] = "\x1b[23;2t";
        if (s.title_set) term_write_all(s.tty_fd, clear, sizeof clear - 1);
        term_write_all(s.tty_fd, back, sizeof back - 1);
    }
    // Not TCSAFLUSH: it waits for the output to drain, which a terminal that
    // reads nothing never lets happen.
    if (s.modes_saved && s.input_fd >= 0) {
        ::tcflush(s.input_fd, TCIFLUSH);
        ::tcsetattr(s.input_fd, TCSANOW, &s.saved_modes);
    }
    // This must follow leave_seq, which leaves the alternate screen; text written earlier would
    // vanish with it.
    if (s.tty_fd >= 0) term_write_all(s.tty_fd, s.last_text, s.last_text_len);
    if (s.saved_stderr >= 0) {
        ::dup2(s.saved_stderr, STDERR_FILENO);
        // The file offset stands behind the last message, so it goes back to the start before
        // copying.
        if (s.stderr_file >= 0 && ::lseek(s.stderr_file, 0, SEEK_SET) == 0) {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(s.stderr_file, buf, sizeof buf)) > 0)
                term_write_all(s.stderr_is_tty && s.tty_fd >= 0 ? s.tty_fd : STDERR_FILENO, buf,
                               static_cast<size_t>(n));
        }
        ::close(s.saved_stderr);
        s.saved_stderr = -1;
    }
    if (s.stderr_file >= 0) {
        ::close(s.stderr_file);
        s.stderr_file = -1;
    }
}

void term_restore_reset_for_tests() { term_restore = TermRestoreState{}; }
