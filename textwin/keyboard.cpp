// Keyboard primitives on the keyboard BIOS: the blocking read, the key test,
// the filtered reader and the error beep.
#include "textwin/textwin.h"

#include "graphics/speaker.h"
#include "pc/pc.h"
#include "textwin/transcript.h"

namespace {

// Character classes of the C locale; codes 128-255 belong to none.
bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_punct(int c) {
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
           (c >= 123 && c <= 126);
}
bool is_space(int c) { return (c >= 9 && c <= 13) || c == 32; }

bool accepted(int16_t kind, int c) {
    if (c == '\b' || c == '\r') return true;
    switch (kind) {
        case 0:
            return is_letter(c) || is_digit(c) || is_punct(c) || is_space(c) || c == 27;
        case 1:
            return is_letter(c) || is_space(c);
        case 2:
            return is_digit(c) || c == ' ';
        default:
            return true;
    }
}

}  // namespace

uint16_t kbd_read() {
    transcript_key_wait();
    return kbd_bios_read();
}

int16_t kbd_ready() {
    uint16_t word = 0;
    return kbd_bios_peek(word) ? 1 : 0;
}

int16_t kbd_get_filtered(int16_t kind) {
    while (!kbd_ready()) pc_idle();
    const uint16_t word = kbd_read();
    const int character = word & 0xFF;
    const int scan = word >> 8;
    // Ctrl-Break leaves a zero word, Ctrl-C the character 3: both read as -3.
    if (character == 0) return static_cast<int16_t>(scan != 0 ? -scan : -3);
    if (character == 3) return -3;
    if (accepted(kind, character)) return static_cast<int16_t>(character);
    kbd_beep();
    return 0;
}

int16_t kbd_poll_filtered(int16_t& code) {
    if (!kbd_ready()) return -1;
    const int16_t key = kbd_get_filtered(0);
    if (key < 0) {
        code = static_cast<int16_t>(-key);
        return 1;
    }
    code = key;
    return 0;
}

void kbd_beep() { spk_tone(500, 4); }
