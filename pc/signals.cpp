// The operating system's signals. Their handlers only set flags; the PC acts
// on them at its next service call. They do not restart the system call they
// interrupt, so that a run waiting in one (a write to a stalled pipe or
// device) gets to that service call.
#include <csignal>

#include "pc/pc.h"
#include "pc/pc_internal.h"

namespace {
volatile std::sig_atomic_t os_interrupt = 0;
volatile std::sig_atomic_t os_terminate = 0;

extern "C" void on_os_interrupt(int) { os_interrupt = 1; }
extern "C" void on_os_terminate(int) { os_terminate = 1; }

bool install(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    return sigaction(sig, &sa, nullptr) == 0;
}
}  // namespace

bool pc_install_os_signals() {
    bool ok = install(SIGINT, on_os_interrupt);
    ok = install(SIGTERM, on_os_terminate) && ok;
    ok = install(SIGHUP, on_os_terminate) && ok;
    return ok;
}

bool pc_terminate_requested() { return os_terminate != 0; }

bool pc_os_interrupt_requested() { return os_interrupt != 0; }

void signals_deliver_os() {
    if (os_terminate) {
        os_terminate = 0;
        pc.exit_on_signal = true;
        dos_exit(1);
    }
    if (os_interrupt) {
        os_interrupt = 0;
        pc.interrupt_pending = true;
    }
}
