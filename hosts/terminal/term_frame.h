// The terminal as a grid of cells, and the escape sequences that bring a
// terminal from one grid to the next. Pure: no terminal, no PC; the host
// composes frames from video memory and writes what term_diff returns.
#ifndef TAVREK_HOSTS_TERMINAL_TERM_FRAME_H
#define TAVREK_HOSTS_TERMINAL_TERM_FRAME_H

#include <cstdint>
#include <string>
#include <vector>

#include "pc/render.h"

// Mono: no colour at all (a vt100); light backgrounds in reverse video.
enum class ColourDepth : uint8_t { Mono, Ansi16, Indexed256, Truecolor };

// COLORTERM "truecolor" or "24bit": 24-bit; a TERM naming 256 colours or a
// terminfo colour count of at least 256: 256; terminfo knowing TERM with
// no colours (a count below 8, -1 when it has none): Mono; anything else: 16.
ColourDepth colour_depth_from_env(const char* colorterm, const char* term, int terminfo_colours);

// Nearest entry of the xterm 256-colour cube and grey ramp (16-255).
uint8_t nearest_256(Rgb c);
// Index 0-15 of the text palette (CGA order) nearest to c.
uint8_t nearest_text_colour(Rgb c);

struct TermCell {
    char32_t ch = U' ';
    Rgb fg{170, 170, 170};
    Rgb bg{0, 0, 0};
    uint8_t fg16 = 7;  // CGA colour number, for the 16-colour terminal
    uint8_t bg16 = 0;
    bool blink = false;
    bool plain = false;  // outside the emulated screen: terminal default colours

    bool operator==(const TermCell& o) const {
        return ch == o.ch && fg.r == o.fg.r && fg.g == o.fg.g && fg.b == o.fg.b && bg.r == o.bg.r &&
               bg.g == o.bg.g && bg.b == o.bg.b && fg16 == o.fg16 && bg16 == o.bg16 &&
               blink == o.blink && plain == o.plain;
    }
};

// A cell in one of the 16 text colours.
TermCell text_cell(char32_t ch, uint8_t fg, uint8_t bg, bool blink);

struct TermFrame {
    int cols = 0;
    int rows = 0;
    std::vector<TermCell> cells;  // row by row
    bool cursor_on = false;
    int cursor_row = 0;
    int cursor_col = 0;
    bool cursor_block = false;  // else an underline

    void resize(int c, int r);  // all cells plain blanks
    TermCell& at(int row, int col) { return cells[static_cast<size_t>(row) * cols + col]; }
    const TermCell& at(int row, int col) const {
        return cells[static_cast<size_t>(row) * cols + col];
    }
    // Writes UTF-8 text from (row, col) in plain cells, clipped to the frame.
    void put_plain(int row, int col, const std::string& ascii);
};

// The characters the terminal is sent: UTF-8, or ASCII only where the
// locale's character set is not UTF-8 or TERM has no Unicode (a vt100).
enum class Charset : uint8_t { Utf8, Ascii };

// The ASCII stand-in of a character: box drawing as + - | =, shades and
// blocks as . : # , arrows as ^ v < >, accented letters without accents,
// '?' for the rest.
char32_t ascii_for(char32_t ch);

// SGR parameters (without CSI and 'm') for a cell's colours and blink.
std::string sgr_for(const TermCell& cell, ColourDepth depth);

// Appends to `out` what turns a terminal showing `before` into `after`:
// only cells that differ are written. With `before` null, or of another
// size, the screen is cleared and everything is written. Ends with the
// cursor placed and shown or hidden as `after` says.
void term_diff(const TermFrame* before, const TermFrame& after, ColourDepth depth, std::string& out,
               Charset charset = Charset::Utf8);

#endif
