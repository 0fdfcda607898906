// libFuzzer target: the terminal's key decoding (ncurses with terminfo, our
// modified-key sequences, Escape as Alt) takes any bytes a terminal line can
// carry and gives PC key words only: every press a word a BIOS delivers, an
// interrupt only as Ctrl-C, never more keys than bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "hosts/terminal/term_input.h"
#include "hosts/terminal/term_keys.h"
#include "pc/keys.h"

namespace {

// ncurses reads its keys from this descriptor; each input is put behind it
// as a fresh pipe, closed at its end, so that the decoder sees the end of
// the line where the input ends.
int input_fd = -1;

TermInput& decoder() {
    static TermInput input;
    static bool opened = false;
    if (!opened) {
        int p[2];
        if (::pipe(p) != 0) std::abort();
        ::close(p[1]);
        std::FILE* in = ::fdopen(p[0], "r");
        std::FILE* out = std::fopen("/dev/null", "w");
        if (!in || !out) std::abort();
        input_fd = p[0];
        std::string error;
        if (!input.open("xterm-256color", out, in, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        opened = true;
    }
    return input;
}

void feed(const uint8_t* data, size_t size) {
    int p[2];
    if (::pipe(p) != 0) std::abort();
    // The pipe holds 64 KiB: more than any input the fuzzer makes.
    if (size > 60000) size = 60000;
    size_t done = 0;
    while (done < size) {
        const ssize_t w = ::write(p[1], data + done, size - done);
        if (w <= 0) std::abort();
        done += static_cast<size_t>(w);
    }
    ::close(p[1]);
    if (::dup2(p[0], input_fd) < 0) std::abort();
    ::close(p[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TermInput& input = decoder();
    input.drop_pending();  // what the last input left half-read
    feed(data, size);
    size_t keys = 0;
    TermKeyAction a;
    while (input.next_action(a)) {
        ++keys;
        if (keys > size) std::abort();
        switch (a.kind) {
            case TermKeyAction::Kind::None:
                break;
            case TermKeyAction::Kind::Interrupt:
                if (a.word != key_word_ctrl_c) std::abort();
                break;
            case TermKeyAction::Kind::Press:
                if (a.word == 0) std::abort();
                break;
        }
    }
    return 0;
}
