// What every host shows: the emulated screen as a picture of palette indices,
// and the text screen as UTF-8. Shared by the headless, desktop and terminal
// hosts so that all three draw the same pixels.
#ifndef TAVREK_PC_RENDER_H
#define TAVREK_PC_RENDER_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// The 16 colours of the text modes (CGA/EGA values, brown included).
extern const std::array<Rgb, 16> text_palette;

struct ScreenImage {
    int width = 0;                  // 640 in the text modes (8x16 font), 320 in mode 4
    int height = 0;                 // 400, or 200
    std::vector<uint8_t> pixels;    // width * height palette indices, row by row
    std::array<Rgb, 16> palette{};  // mode 4: entries 0-3 used (background, the CGA palette)
    bool graphics = false;          // mode 4/5/6
};

// Renders video memory as the adapter shows it. `blink_on`: phase of the
// blink attribute (characters with bit 7 shown when true). `show_cursor`: draw
// the hardware cursor in its shape (text modes).
void render_screen(ScreenImage& out, bool blink_on, bool show_cursor);

// A read-only view of the screen for the renderer and the hosts: the same
// decoding of video memory everywhere, and none of it marks the screen as
// changed.

uint8_t pc_video_mode();     // the BIOS mode, 0-7
bool pc_mode_is_graphics();  // the CGA graphics modes 4-6
int text_columns();          // 40 or 80 in the text modes

struct TextCell {
    uint8_t ch = 0;          // the CP437 code
    uint8_t attr = 0;        // the attribute byte as stored
    uint8_t fg = 0, bg = 0;  // text_palette indices as shown (blink and mode 7 applied)
    bool blinks = false;     // hidden in the blink phase "off"
};
// A cell of the active page: row below 25, col below text_columns().
TextCell text_cell_at(int row, int col);

struct TextCursor {
    bool shown = false;  // enabled, in the cell, and on the screen
    int row = 0, col = 0;
    int first_line = 0;  // scan lines of the CGA's 8-line cursor cell
    int last_line = 0;   // (0-7; first_line may lie below the cell)
};
TextCursor text_cursor();

// The 80x25 text screen as 25 lines of UTF-8 (trailing blanks kept when
// `keep_trailing`). In mode 4: the 40x25 character grid read back from the
// pixels by matching the 8x8 ROM glyphs in any single colour, '?' where no
// glyph matches.
std::string screen_text_utf8(bool keep_trailing);

// Attribute rows for golden files: 25 rows of 80 two-digit hex attributes.
std::string screen_attrs_hex();

#endif
