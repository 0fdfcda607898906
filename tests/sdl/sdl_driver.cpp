// A small program on the emulated PC for the desktop window's tests: a text
// screen with every colour, a blinking cell and the cursor, a mode-4 picture,
// a tone, and a log of every key word read.
//
//   sdl_driver                      runs in the window (TAVREK_HOST is not read)
//   sdl_driver --snapshot SCENE BLINK CURSOR FILE.png
//                                   the same screen rendered without a window
//
// Keys in the window: g shows the mode-4 picture, x the text screen, t plays
// 500 Hz for 4 ticks (how long the gate was on goes to driver.out), Esc ends
// with status 0. Every key word goes to driver.log (flushed); other lines go
// to driver.out without a flush, so a test sees whether the exit flushed them.
// Ctrl-C or closing the window asks "Leave? Y/N" on the screen.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hosts/sdl/sdl_host.h"
#include "pc/pc.h"
#include "pc/png/png_write.h"
#include "pc/render.h"

namespace {

std::FILE* key_log = nullptr;
std::FILE* run_file = nullptr;

void put_text(uint8_t row, uint8_t col, const char* s, uint8_t attr) {
    for (; *s != '\0'; ++s, ++col) {
        vid_set_cursor(0, row, col);
        vid_write_cell(0, static_cast<uint8_t>(*s), attr, 1);
    }
}

void text_scene() {
    vid_set_mode(3);
    vid_scroll(false, 0, 0x17, 0, 0, 24, 79);
    put_text(0, 0,
             " TAVREK window test                                                             ",
             0x1F);
    for (uint8_t c = 0; c < 16; ++c) {
        char label[4];
        std::snprintf(label, sizeof label, "%X", c);
        put_text(2, static_cast<uint8_t>(4 + c * 4), label, static_cast<uint8_t>(c | 0x70));
        put_text(3, static_cast<uint8_t>(4 + c * 4), "\xDB\xDB", c);
    }
    put_text(5, 4, "Blinking:", 0x17);
    put_text(5, 14, "BLINK", 0x8E);
    put_text(7, 4, "Box drawing \xC9\xCD\xCD\xBB \xB0\xB1\xB2 \x01\x02\x03", 0x1E);
    put_text(9, 4, "Type: ", 0x17);
    vid_set_cursor_shape(6, 7);
    vid_set_cursor(0, 9, 10);
}

void graphics_scene() {
    // As the chart sets it: mode 4, palette 1 without intensity, black.
    vid_set_mode(4);
    vid_set_palette(0, 0);
    vid_set_palette(1, 1);
    port_out(0x3D9, 0x20);
    for (uint16_t x = 0; x < 320; ++x) {
        vid_write_pixel(x, 0, 3);
        vid_write_pixel(x, 199, 3);
    }
    for (uint16_t y = 0; y < 200; ++y) {
        vid_write_pixel(0, y, 3);
        vid_write_pixel(319, y, 3);
    }
    for (uint16_t i = 20; i < 180; ++i) {
        vid_write_pixel(static_cast<uint16_t>(i + 60), i, 1);
        vid_write_pixel(static_cast<uint16_t>(260 - i), i, 2);
    }
    for (uint16_t y = 40; y < 80; ++y)
        for (uint16_t x = 200; x < 260; ++x)
            vid_write_pixel(x, y, static_cast<uint8_t>(1 + (x / 20) % 3));
    vid_set_cursor(0, 23, 2);
    for (const char* s = "Chart 0123"; *s != '\0'; ++s)
        vid_teletype(static_cast<uint8_t>(*s), 0, 3);
}

void tone() {
    const uint16_t divisor = 2386;  // 500 Hz
    port_out(0x61, static_cast<uint8_t>(port_in(0x61) & 0xFC));
    port_out(0x43, 0xB6);
    port_out(0x42, static_cast<uint8_t>(divisor & 0xFF));
    port_out(0x42, static_cast<uint8_t>(divisor >> 8));
    port_out(0x61, static_cast<uint8_t>(port_in(0x61) | 3));
    // The host stamps each change with its clock, which this reading then
    // returns: the test compares the sound with how long the gate was on.
    const uint64_t on_us = pc_monotonic_us();
    for (int i = 0; i < 4; ++i) {
        const uint32_t t = bios_ticks();
        while (bios_ticks() == t) {
        }
    }
    port_out(0x61, static_cast<uint8_t>(port_in(0x61) & 0xFC));
    std::fprintf(run_file, "tone %llu us\n",
                 static_cast<unsigned long long>(pc_monotonic_us() - on_us));
}

void on_interrupt() {
    uint8_t row = 0, col = 0, start = 0, end = 0;
    vid_get_cursor(0, row, col, start, end);
    put_text(20, 4, "Leave? Y/N", 0x4F);
    std::fprintf(run_file, "interrupt\n");
    std::fprintf(stderr, "sdl_driver: interrupt\n");
    const uint16_t word = kbd_bios_read();
    // Armed again before the answer shows in the log: a test that types the
    // next interrupt once it sees the answer must not meet the default.
    pc_interrupt_install(on_interrupt);
    std::fprintf(key_log, "%04X\n", word);
    std::fflush(key_log);
    if ((word & 0xFF) == 'y' || (word & 0xFF) == 'Y') dos_exit(1);
    put_text(20, 4, "          ", 0x17);
    vid_set_cursor(0, row, col);
}

int snapshot(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: sdl_driver --snapshot text|graphics BLINK CURSOR FILE.png\n");
        return 2;
    }
    pc_power_on(nullptr);
    if (std::strcmp(argv[2], "graphics") == 0) graphics_scene();
    else text_scene();
    ScreenImage img;
    render_screen(img, std::atoi(argv[3]) != 0, std::atoi(argv[4]) != 0);
    std::vector<uint8_t> rgb;
    for (uint8_t p : img.pixels) {
        rgb.push_back(img.palette[p & 15].r);
        rgb.push_back(img.palette[p & 15].g);
        rgb.push_back(img.palette[p & 15].b);
    }
    std::string error;
    if (!png_write_rgb(argv[5], img.width, img.height, rgb.data(), 0, 0, error)) {
        std::fprintf(stderr, "sdl_driver: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--snapshot") == 0) return snapshot(argc, argv);
    std::string error;
    auto host = make_sdl_host(error);
    if (!host) {
        std::fprintf(stderr, "sdl_driver: %s\n", error.c_str());
        return 2;
    }
    key_log = std::fopen("driver.log", "w");
    run_file = std::fopen("driver.out", "w");
    if (key_log == nullptr || run_file == nullptr) return 1;
    pc_power_on(host.get());
    pc_install_os_signals();
    pc_interrupt_install(on_interrupt);
    text_scene();
    std::fprintf(run_file, "started\n");
    std::fprintf(stderr, "sdl_driver: ready\n");
    uint8_t col = 10;
    for (;;) {
        uint16_t word = 0;
        while (!kbd_bios_peek(word)) pc_idle();
        word = kbd_bios_read();
        std::fprintf(key_log, "%04X\n", word);
        std::fflush(key_log);
        std::fprintf(run_file, "key %04X\n", word);
        const uint8_t ch = static_cast<uint8_t>(word & 0xFF);
        if (word == 0x011B) dos_exit(0);
        if (ch == 'g') graphics_scene();
        else if (ch == 'x') {
            text_scene();
            col = 10;
        } else if (ch == 't') tone();
        else if (ch >= 0x20 && col < 79) {
            vid_set_cursor(0, 9, col);
            vid_write_cell(0, ch, 0x1F, 1);
            vid_set_cursor(0, 9, ++col);
        }
    }
}
