// Screen print: the graphics screen to printer 0 of the emulated PC, as
// quadruple-density bit-image graphics for dot-matrix printers (two
// dialects) or as raster graphics for page printers. Esc stops a dump.
#ifndef TAVREK_SUMMARY_SCREEN_PRINT_H
#define TAVREK_SUMMARY_SCREEN_PRINT_H

#include <cstdint>

enum class GrPrinterDriver : uint8_t { Dot, Laser };

struct ScreenPrintState {
    GrPrinterDriver driver = GrPrinterDriver::Dot;  // used by the next gr_print_screen
};

extern ScreenPrintState screen_print;
void screen_print_reset_for_tests();

// Select the driver of the next gr_print_screen.
void gr_printer_dot();
void gr_printer_laser();

// Prints the screen for the key pressed at the print prompt: E/F8 and G/F9
// the two dot-matrix dialects, L/F10 the page printer, O/F7 the dot-matrix
// driver with settings it refuses (nothing is printed). Any other key: 0
// and nothing printed. Otherwise the result of gr_print_screen.
int16_t print_screen_key(uint8_t scan_code);

// Dumps the screen. kind 0/1: `count` times the driver with
// (kind, a, b, c, e), a form feed after each when d == 1; kind 2: `count`
// times the driver with (a, b); kind 3: once with (a, b, c, d, count).
// 0; -1 the driver refuses its settings; -2 the video mode has no dump
// layout; -3 count outside 1-99; -5 Esc pressed during the dump; -6 kind
// outside 0-3; -7 a buffer cannot be allocated.
int16_t gr_print_screen(int16_t kind, int16_t a, int16_t b, int16_t c, int16_t d, int16_t count,
                        int16_t e);

#endif
