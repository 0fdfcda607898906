/*
 * Prints the graphics screen by reading it back pixel by pixel and sending printer commands and
 * dots to printer 0. print_screen_key maps a key to a driver and its settings, gr_print_screen
 * handles repeats and form feeds, and run_driver calls the dot-matrix or page-printer driver,
 * whichever was selected last in screen_print. Both drivers accept only graphics modes 4 and 5.
 * Results are 0 when done, -5 when Esc stopped the print, and other negative values when it was
 * refused before anything was sent.
 */
#include "summary/screen_print.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "graphics/graphics.h"
#include "pc/pc.h"
#include "textwin/textwin.h"

constinit ScreenPrintState screen_print{};

void screen_print_reset_for_tests() { screen_print = ScreenPrintState{}; }

namespace {

constexpr uint8_t esc = 0x1B;
constexpr uint8_t form_feed = 0x0C;
// Kept apart from the refusals because by then the printer has already received data, so a page
// may need ejecting.
constexpr int16_t stopped = -5;

void send(uint8_t b) { printer_send(0, b); }

void send(const char* s) {
    for (; *s != '\0'; ++s) send(static_cast<uint8_t>(*s));
}

void send_number(int32_t n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(n));
    send(digits);
}

// Takes a waiting key, if any; other keys are consumed and ignored.
bool esc_pressed() {
    int16_t code = 0;
    return kbd_poll_filtered(code) == 0 && code == 27;
}

bool has_dump_layout() { return graphics.current_mode == 4 || graphics.current_mode == 5; }

// Pin pair (dot-matrix) or dot pair (page printer) of the pixel's place
// within its group of four, from the top (left) down.
constexpr uint8_t pair_mask[4] = {0xC0, 0x30, 0x0C, 0x03};

// ---------------------------------------------------------------- dot matrix

constexpr int dot_line_bytes = 1920;  // one line of quadruple-density graphics
constexpr int dot_columns_per_pixel = 5;

// Dialect 0: plain ESC A line spacing; dialect 1 needs ESC 2 to apply it.
int16_t dot_driver(int16_t dialect, int16_t setting, int16_t margin, int16_t, int16_t colour) {
    if (!has_dump_layout()) return -2;
    if ((dialect != 0 && dialect != 1) || setting != 3 || colour != 0) return -1;
    // Computed in 32 bits so that a large margin cannot overflow. With 320 pixels across, a margin
    // of 180 gives 180 + 5 * 320 = 1780 columns, within the 1920 of a line.
    const int32_t n = int32_t{margin} + dot_columns_per_pixel * gr_screen_width;
    if (margin < 0 || n > dot_line_bytes) return -1;
    uint8_t* line = new (std::nothrow) uint8_t[dot_line_bytes];
    if (line == nullptr) return -7;

    // ESC A 8 sets the line feed to 8/72 inch, the height of the 8 pins, so successive passes join
    // without a gap. Each pass covers 4 pixel rows with 2 pins a pixel.
    send(esc), send('A'), send(8);
    send('\n'), send('\r');
    int16_t result = 0;
    for (int32_t pass = 0; pass < gr_screen_height / 4 && result == 0; ++pass) {
        std::memset(line, 0, dot_line_bytes);
        for (int32_t x = 0; x < gr_screen_width && result == 0; ++x) {
            uint8_t* at = line + margin + dot_columns_per_pixel * x;
            for (int32_t pin = 0; pin < 4; ++pin) {
                if (esc_pressed()) {
                    result = stopped;
                    break;
                }
                // Splits the pair into its two pins: 0xC0 / 3 = 0x40 is the lower one and 2 * 0xC0
                // / 3 = 0x80 the upper.
                const uint8_t m = pair_mask[pin];
                const uint8_t lower = static_cast<uint8_t>(m / 3),
                              upper = static_cast<uint8_t>(2 * m / 3);
                // Colours become dot densities in a cell 5 columns wide and 2 pins high: colour 1
                // fills all 10 dots, colour 2 sets 3 and colour 3 sets 2. Colour 0 stays blank.
                switch (
                    gr_get_pixel(static_cast<int16_t>(x), static_cast<int16_t>(4 * pass + pin))) {
                    case 1:
                        for (int k = 0; k < 5; ++k) at[k] |= m;
                        break;
                    case 2:
                        at[0] |= lower, at[2] |= lower, at[4] |= lower;
                        break;
                    case 3:
                        at[1] |= lower, at[2] |= upper;
                        break;
                    default:
                        break;
                }
            }
        }
        // A pass cut short by Esc is not sent, so the printer is never left waiting in the middle
        // of a graphics line.
        if (result != 0) break;
        // ESC Z takes the column count low byte first: 1780 is 0x06F4 and goes out as F4, 06.
        // Exactly n data bytes must follow, or the printer would take commands for dots.
        send(esc), send('Z'), send(static_cast<uint8_t>(n & 0xFF)),
            send(static_cast<uint8_t>(n >> 8));
        for (int32_t i = 0; i < n; ++i) send(line[i]);
        send('\r');
        if (dialect == 1) send(esc), send('2');
        send('\n');
    }
    // Sets the spacing to 12/72 inch for what is printed next, after an Esc stop as well.
    if (dialect == 1) {
        send(esc), send('A'), send(12);
        send(esc), send('2');
    }
    delete[] line;
    return result;
}

// ---------------------------------------------------------------- page printer

constexpr int laser_row_bytes = 400;

// The number before W tells the printer how many raw bytes follow, so it must equal the bytes
// sent.
void send_raster_row(const uint8_t* row, int32_t n) {
    send("\x1b*r0A\x1b*b");
    send_number(n);
    send('W');
    for (int32_t i = 0; i < n; ++i) send(row[i]);
    send("\x1b*rB");
}

int16_t laser_driver(int16_t setting, int16_t left_margin, int16_t top_margin, int16_t reset,
                     int16_t copies) {
    if (!has_dump_layout()) return -2;
    if (setting != 6 || left_margin < 0 || top_margin < 0) return -1;
    if (copies < 1 || copies > 99) return -3;
    // Dots to whole bytes: a left margin of 80 is 10 bytes. Each pixel is two dots wide, so 320
    // pixels add 80 more.
    const int32_t margin_bytes = left_margin / 8;
    if (margin_bytes + 2 * gr_screen_width / 8 > laser_row_bytes) return -1;
    uint8_t* row = new (std::nothrow) uint8_t[laser_row_bytes];
    if (row == nullptr) return -7;

    send("\x1b*t100R");
    const uint8_t blank = 0;
    for (int16_t i = 0; i < top_margin; ++i) send_raster_row(&blank, 1);
    int16_t result = 0;
    for (int32_t y = 0; y < gr_screen_height && result == 0; ++y) {
        std::memset(row, 0, laser_row_bytes);
        for (int32_t x = 0; x < gr_screen_width; ++x) {
            if (esc_pressed()) {
                result = stopped;
                break;
            }
            uint8_t colour = gr_get_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
            if (colour == 3) colour = (y & 1) ? 1 : 2;  // a dither for light grey
            const uint8_t m = pair_mask[x & 3];
            // Four pixels share a byte. Pixel 5 goes to byte 1 after the margin with mask 0x30;
            // colour 1 sets both dots and colour 2 only the right one, 0x10.
            uint8_t& b = row[margin_bytes + x / 4];
            if (colour == 1) b |= m;
            else if (colour == 2) b |= static_cast<uint8_t>(m / 3);
        }
        if (result != 0) break;
        // Trailing blank bytes are not sent. A row that is blank throughout still goes out twice
        // with a count of 0, which keeps its place on the page.
        int32_t n = laser_row_bytes;
        while (n > 0 && row[n - 1] == 0) --n;
        send_raster_row(row, n);  // each screen row is printed twice
        send_raster_row(row, n);
    }
    if (result == stopped) {
        // Ends the raster and resets the printer. The E is a separate literal because, as a hex
        // digit, it would otherwise be read as part of the escape \x1b.
        send(
            "\x1b*rB\x1b"
            "E");
    } else {
        send("\x1b&l");
        send_number(copies);
        send('X');
        send("\x1b*rB");
        if (reset == 1)
            send(
                "\x1b"
                "E");
    }
    delete[] row;
    return result;
}

int16_t run_driver(int16_t p1, int16_t p2, int16_t p3, int16_t p4, int16_t p5) {
    return screen_print.driver == GrPrinterDriver::Laser ? laser_driver(p1, p2, p3, p4, p5)
                                                         : dot_driver(p1, p2, p3, p4, p5);
}

}  // namespace

void gr_printer_dot() { screen_print.driver = GrPrinterDriver::Dot; }
void gr_printer_laser() { screen_print.driver = GrPrinterDriver::Laser; }

// Kind 3 hands its settings straight to the driver, with count as the number of copies. The other
// kinds repeat the print here; for 0 and 1 the kind itself is the first setting, the dialect of
// the dot driver.
int16_t gr_print_screen(int16_t kind, int16_t a, int16_t b, int16_t c, int16_t d, int16_t count,
                        int16_t e) {
    if (count < 1 || count > 99) return -3;
    if (kind < 0 || kind > 3) return -6;
    if (kind == 3) return run_driver(a, b, c, d, count);
    int16_t result = 0;
    for (int16_t i = 0; i < count; ++i) {
        const int16_t r = (kind == 2) ? run_driver(a, b, 0, 0, 0) : run_driver(kind, a, b, c, e);
        if (kind == 2 && r != 0 && r != stopped) return r;
        if (r != 0 && r != stopped) return r;  // refused: no page to eject
        // A stopped print reaches this line as well, so with d at 1 the partly printed page is
        // ejected.
        if (kind != 2 && d == 1) send(form_feed);
        if (r == stopped) result = stopped;
    }
    return result;
}

// E arrives at the dot driver as dialect 0, setting 3 and margin 180, followed by a form feed; G
// differs only in using dialect 1. L asks for margins of 80 and 20, a final reset and one copy.
// Other keys return 0, the same as a finished print.
int16_t print_screen_key(uint8_t scan_code) {
    switch (scan_code) {
        case 0x12:
        case 0x42:  // E, F8
            gr_printer_dot();
            return gr_print_screen(0, 3, 180, 1, 1, 1, 0);
        case 0x22:
        case 0x43:  // G, F9
            gr_printer_dot();
            return gr_print_screen(1, 3, 180, 1, 1, 1, 0);
        case 0x18:
        case 0x41:  // O, F7: the driver refuses these settings
            pc_status_message("O prints nothing");
            gr_printer_dot();
            return gr_print_screen(2, 3, 180, 1, 1, 1, 0);
        case 0x26:
        case 0x44:  // L, F10
            gr_printer_laser();
            return gr_print_screen(3, 6, 80, 20, 1, 1, 0);
        default:
            return 0;
    }
}
