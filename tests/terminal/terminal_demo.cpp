// A small program on the emulated PC through the terminal host, for the
// tmux tests: a text screen with frames, colours, blink and the cursor, the
// key words it receives, and the CGA graphics screen with character rows.
//
// Keys: g graphics screen, t text screen, b a tone, p three printer bytes,
// + and - a good and a bad month's tune,
// x exit 0, k a crash (SIGSEGV), f a flood of screens until a key comes,
// each counted in the line it adds to demo.log, buffered until the exit;
// every other key is shown as its key word.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "hosts/terminal/terminal_host.h"
#include "pc/host.h"
#include "pc/pc.h"

namespace {

void put(uint8_t row, uint8_t col, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) {
        vid_set_cursor(0, row, static_cast<uint8_t>(col + i));
        vid_write_cell(0, static_cast<uint8_t>(text[i]), attr, 1);
    }
}

void fill(uint8_t row, uint8_t col, uint8_t ch, uint8_t attr, uint16_t count) {
    vid_set_cursor(0, row, col);
    vid_write_cell(0, ch, attr, count);
}

void text_screen(const std::string& last_key) {
    vid_set_mode(3);
    // A double-line frame in yellow on blue, as the dialogue windows are.
    const uint8_t frame = 0x1E;
    fill(2, 10, 0xC9, frame, 1);
    fill(2, 11, 0xCD, frame, 58);
    fill(2, 69, 0xBB, frame, 1);
    for (uint8_t r = 3; r < 9; ++r) {
        fill(r, 10, 0xBA, frame, 1);
        fill(r, 11, ' ', 0x1F, 58);
        fill(r, 69, 0xBA, frame, 1);
    }
    fill(9, 10, 0xC8, frame, 1);
    fill(9, 11, 0xCD, frame, 58);
    fill(9, 69, 0xBC, frame, 1);
    // Its drop shadow: dark grey on black.
    fill(10, 12, ' ', 0x08, 58);
    put(4, 14, "TAVREK terminal front end", 0x1F);
    put(6, 14, "Shades \xB0\xB1\xB2\xDB arrows \x18\x19\x1A\x1B", 0x1E);
    put(12, 0, "Red on grey", 0x74);
    put(13, 0, "Blinking", 0x8E);
    std::string all;
    for (int c = 0; c < 16; ++c)
        put(14, static_cast<uint8_t>(c * 2), "##", static_cast<uint8_t>(c));
    put(20, 0, "Last key: " + last_key, 0x07);
    put(22, 0, "Press the   K   or   B   key now --> ", 0x0A);
    vid_set_cursor(0, 22, 37);
    vid_set_cursor_shape(6, 7);
}

void graphics_screen() {
    vid_set_mode(4);
    vid_set_palette(0, 0);
    vid_set_palette(1, 1);
    port_out(0x3D9, 0x20);
    // Frame and standard line in cyan, a magenta box, a white diagonal.
    for (uint16_t x = 45; x <= 273; ++x) {
        vid_write_pixel(x, 46, 1);
        vid_write_pixel(x, 196, 1);
        vid_write_pixel(x, 79, 1);
    }
    for (uint16_t y = 46; y <= 196; ++y) {
        vid_write_pixel(45, y, 1);
        vid_write_pixel(273, y, 1);
    }
    for (uint16_t y = 100; y < 150; ++y)
        for (uint16_t x = 100; x < 130; ++x) vid_write_pixel(x, y, 2);
    for (uint16_t i = 0; i < 100; ++i)
        vid_write_pixel(static_cast<uint16_t>(150 + i), static_cast<uint16_t>(60 + i), 3);
    vid_set_cursor(0, 0, 0);
    for (char c : std::string("PERIOD 1: Defect Expectancy = "))
        vid_teletype(static_cast<uint8_t>(c), 0, 3);
    vid_set_cursor(0, 1, 0);
    for (char c : std::string("Quit = q")) vid_teletype(static_cast<uint8_t>(c), 0, 2);
    vid_set_cursor(0, 0, 30);
}

void wait_ticks(uint32_t ticks) {
    const uint32_t start = bios_ticks();
    while (bios_ticks() - start < ticks) {
    }
}

void tone(uint16_t hz = 500, uint32_t ticks = 3) {
    const uint16_t divisor = static_cast<uint16_t>(1193182 / hz);
    port_out(0x43, 0xB6);
    port_out(0x42, static_cast<uint8_t>(divisor));
    port_out(0x42, static_cast<uint8_t>(divisor >> 8));
    port_out(0x61, static_cast<uint8_t>(port_in(0x61) | 3));
    wait_ticks(ticks);
    port_out(0x61, static_cast<uint8_t>(port_in(0x61) & ~3));
}

// The openings of the quality tunes: rising from 392 Hz for a good month,
// low at 131 Hz for a bad one, a short pause after each note, each told to
// the host first as the chart does; the months are counted from 1.
void tune(QualityVerdict verdict, std::initializer_list<uint16_t> notes) {
    static int month = 0;
    pc_quality_note(verdict, ++month);
    for (uint16_t hz : notes) {
        tone(hz, 2);
        wait_ticks(1);
    }
}

// A new screen as fast as the terminal takes it, with one log line each.
void flood(std::FILE* log) {
    for (unsigned n = 0;; ++n) {
        const uint8_t ch = static_cast<uint8_t>('A' + n % 26);
        fill(0, 0, ch, static_cast<uint8_t>(1 + n % 15), 80 * 25);
        put(12, 30, " FLOOD " + std::to_string(n) + " ", 0x70);
        std::fprintf(log, "screen %u whole\n", n);
        uint16_t word = 0;
        if (kbd_bios_peek(word)) {
            kbd_bios_read();
            return;
        }
    }
}

}  // namespace

int main() {
    std::string error;
    std::unique_ptr<Host> host = make_terminal_host(error);
    if (!host) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    pc_power_on(host.get());
    pc_install_os_signals();
    text_screen("none");
    bool graphics = false;
    static char log_buffer[1 << 20];
    std::FILE* log = nullptr;
    for (;;) {
        const uint16_t word = kbd_bios_read();
        const uint8_t ch = static_cast<uint8_t>(word & 0xFF);
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", word);
        if (ch == 'x') dos_exit(0);
        if (ch == 'k') std::raise(SIGSEGV);
        if (ch == 'g') {
            graphics_screen();
            graphics = true;
        } else if (ch == 't') {
            text_screen(hex);
            graphics = false;
        } else if (ch == 'f') {
            if (!log) {
                log = std::fopen("demo.log", "w");
                if (!log) dos_exit(2);
                std::setvbuf(log, log_buffer, _IOFBF, sizeof log_buffer);
            }
            flood(log);
        } else if (ch == 'b') {
            tone();
        } else if (ch == '+') {
            tune(QualityVerdict::GoodMonth, {392, 523, 659, 784});
        } else if (ch == '-') {
            tune(QualityVerdict::BadMonth, {131, 131, 131, 156});
        } else if (ch == 'p') {
            for (uint8_t b : {uint8_t('A'), uint8_t('B'), uint8_t('\n')}) printer_send(0, b);
        } else if (graphics) {
            if (ch >= 0x20 && ch < 0x7F) vid_teletype(ch, 0, 3);
        } else {
            put(20, 10, std::string(hex) + "    ", 0x07);
        }
    }
}
