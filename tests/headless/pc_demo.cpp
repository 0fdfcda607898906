// A small program that draws into the text and graphics memory through the
// BIOS services and waits for a key after each screen, run by the headless
// host from the environment (TAVREK_SCRIPT, TAVREK_SNAPSHOTS). It is the
// emulated PC's own demonstration, not the application.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "hosts/headless/headless_host.h"
#include "pc/pc.h"

namespace {

// Sets the cursor for each cell and does not count on the cell write to move it. Codes below 20h
// come out as glyphs here, while teletype obeys \r, \n and \b. The cast keeps bytes such as DAh
// positive where char is signed.
void put_string(uint8_t row, uint8_t column, const char* s, uint8_t attr) {
    for (; *s; ++s, ++column) {
        vid_set_cursor(0, row, column);
        vid_write_cell(0, uint8_t(*s), attr, 1);
    }
}

// Draws a double-line box with its corners on the given cells. The horizontal runs use the repeat
// count: left 10 and right 69 give 58 cells. right must be greater than left, or the count wraps
// to 65535.
void frame(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right, uint8_t attr) {
    vid_set_cursor(0, top, left);
    vid_write_cell(0, 201, attr, 1);
    vid_set_cursor(0, top, uint8_t(left + 1));
    vid_write_cell(0, 205, attr, uint16_t(right - left - 1));
    vid_set_cursor(0, top, right);
    vid_write_cell(0, 187, attr, 1);
    for (uint8_t r = uint8_t(top + 1); r < bottom; ++r) {
        vid_set_cursor(0, r, left);
        vid_write_cell(0, 186, attr, 1);
        vid_set_cursor(0, r, right);
        vid_write_cell(0, 186, attr, 1);
    }
    vid_set_cursor(0, bottom, left);
    vid_write_cell(0, 200, attr, 1);
    vid_set_cursor(0, bottom, uint8_t(left + 1));
    vid_write_cell(0, 205, attr, uint16_t(right - left - 1));
    vid_set_cursor(0, bottom, right);
    vid_write_cell(0, 188, attr, 1);
}

void teletype(const char* s, uint8_t color) {
    for (; *s; ++s) vid_teletype(uint8_t(*s), 0, color);
}

void text_screen() {
    vid_set_mode(3);
    // A scroll by 0 lines blanks the window with the given attribute. These fills come first,
    // since they would wipe out anything drawn before them.
    vid_scroll(false, 0, 0x17, 0, 0, 24, 79);
    vid_scroll(false, 0, 0x70, 0, 0, 0, 79);
    put_string(0, 2, "TAVREK emulated PC - text mode 3", 0x70);
    frame(3, 10, 12, 69, 0x1E);
    vid_scroll(false, 0, 0x08, 13, 12, 13, 70);  // a drop shadow
    vid_scroll(false, 0, 0x08, 4, 70, 13, 71);
    for (uint8_t c = 0; c < 16; ++c) {
        // Each swatch is two cells wide with a one-cell gap; the last starts at column 14 + 15 * 3
        // = 59, inside the frame.
        vid_set_cursor(0, 5, uint8_t(14 + c * 3));
        vid_write_cell(0, 219, uint8_t(0x10 | c), 2);
    }
    put_string(7, 14, "Box drawing: \xDA\xC4\xC2\xBF \xB0\xB1\xB2 \x03\x04\x05\x06 \xE0\xE1\xE3",
               0x1F);
    // In 0x9C bit 7 asks for blinking, over background 1 and foreground 12.
    put_string(9, 14, "Blinking text", 0x9C);
    vid_set_cursor(0, 11, 14);
    teletype("Hello from the emulated PC\r\n", 0);
    vid_set_cursor(0, 20, 0);
    teletype("Teletype line 1\r\nTeletype line 2\b\b\b\b\b\b\b\r\n", 0);
    vid_set_cursor(0, 24, 0);
    teletype("Press a key for the graphics screen.", 0);
}

void graphics_screen() {
    vid_set_mode(4);
    vid_set_palette(0, 0);
    vid_set_palette(1, 1);
    port_out(0x3D9, 0x20);
    // The port write goes past the BIOS, so its copy of the colour register is brought into step
    // by hand.
    mem_write8(bda::segment, bda::color_select, 0x20);
    for (uint16_t x = 0; x < 320; ++x) {
        vid_write_pixel(x, 0, 3);
        vid_write_pixel(x, 199, 3);
    }
    for (uint16_t y = 0; y < 200; ++y) {
        vid_write_pixel(0, y, 3);
        vid_write_pixel(319, y, 3);
    }
    // Two crossing diagonals: at i = 75 both reach (95, 105), where the later write leaves colour
    // 2.
    for (uint16_t i = 0; i < 150; ++i) {
        vid_write_pixel(uint16_t(20 + i), uint16_t(30 + i), 1);
        vid_write_pixel(uint16_t(170 - i), uint16_t(30 + i), 2);
    }
    for (uint16_t y = 60; y < 140; ++y)
        for (uint16_t x = 200; x < 280; ++x)
            vid_write_pixel(x, y, uint8_t(1 + ((x / 20 + y / 20) % 3)));
    vid_set_cursor(0, 1, 2);
    teletype("MODE 4 DEMO", 3);
    vid_set_cursor(0, 2, 2);
    teletype("cyan ", 1);
    teletype("magenta ", 2);
    teletype("white", 3);
    vid_set_cursor(0, 23, 2);
    teletype("Press a key to end.", 3);
}

// Sounds a square wave and waits by polling the BIOS tick count. For 500 Hz the divisor is 2386; a
// frequency below 19 gives one that does not fit 16 bits.
void tone(uint16_t frequency, uint32_t ticks) {
    uint16_t divisor = uint16_t(1193180 / frequency);
    // The speaker is silent while the divisor is loaded, and the port's other bits are kept.
    port_out(0x61, uint8_t(port_in(0x61) & ~3));
    port_out(0x43, 0xB6);
    port_out(0x42, uint8_t(divisor));
    port_out(0x42, uint8_t(divisor >> 8));
    port_out(0x61, uint8_t(port_in(0x61) | 3));
    uint32_t last = bios_ticks();
    // Counts tick changes, so the first one may come after less than a whole tick.
    for (uint32_t i = 0; i < ticks; ++i) {
        uint32_t now = last;
        while (now == last) now = bios_ticks();
        last = now;
    }
    port_out(0x61, uint8_t(port_in(0x61) & ~3));
}

}  // namespace

int main() {
    std::string error;
    std::unique_ptr<Host> host = make_headless_host_from_env(error);
    if (!host) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    pc_power_on(host.get());
    text_screen();
    // A script's snapshot or expect line takes effect at a wait like this, so the screen must be
    // complete before it.
    kbd_bios_read();
    graphics_screen();
    kbd_bios_read();
    tone(500, 4);
    vid_set_mode(3);
    teletype("Demonstration ended.\r\n", 0);
    dos_exit(0);
}
