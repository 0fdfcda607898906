// TAVREK: builds the emulated PC on the host the environment chooses and runs
// the program on it. The program takes no arguments; the binary knows only
// --help, so that a user can ask what the environment chooses.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/host_select.h"
#include "app/usage.h"
#include "pc/host.h"
#include "pc/pc.h"
#include "rundriver/rundriver.h"
#include "scenario/answers.h"
#include "variates/variates.h"

namespace {

// GAMSUM's message goes where a DOS program's console output goes: the
// teletype at the cursor.
void console_hook(const char* text) { console_write(text); }

// A standard descriptor closed at start would be the next file opened: a run
// file would receive the program's own messages, or be read as its answers.
void fill_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) close(opened);  // fd was taken meanwhile: keep it
    }
}

}  // namespace

int main(int argc, char** argv) {
    fill_closed_standard_descriptors();
    // A file-size limit then fails the write (EFBIG), which the run-file
    // writers report, instead of killing the run mid-line.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc > 1) {
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
            std::fputs(tavrek_usage, stdout);
            return 0;
        }
        std::fprintf(stderr, "tavrek: unknown argument '%s' (see tavrek --help)\n", argv[1]);
        return 2;
    }
    std::string error;
    // Kept to the very end of the process, exit handlers included: every
    // exit goes through dos_exit, and the PC calls the host while it ends.
    Host* host = make_host_from_env(error).release();
    if (host == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    pc_power_on(host);
    VariatesState& v = run_state.numerics.variates;
    v.console = console_hook;
    v.clock = [](const void*) { return pc_calendar_seconds(); };
    dos_exit(run_program());
}
