// The graphics layer: video modes and palettes, world coordinates with
// clipping, lines, boxes and circles, and bitmap text from the ROM fonts, all
// drawn pixel by pixel into the mode-4 memory of the emulated PC (B800h).
//
// Mode-4 memory: pixel (x, y) is in the byte at offset
// (y & 1) * 2000h + (y / 2) * 80 + x / 4; x % 4 == 0 is bits 7-6.
// Colour numbers 0-3; with gr_set_mode(4, 2, 0): black, cyan, magenta, light
// grey.
#ifndef TAVREK_GRAPHICS_GRAPHICS_H
#define TAVREK_GRAPHICS_GRAPHICS_H

#include <cstdint>

inline constexpr int16_t gr_screen_width = 320;
inline constexpr int16_t gr_screen_height = 200;
inline constexpr uint16_t gr_page_bytes = 0x4000;  // one mode-4 page
inline constexpr int gr_font_slots = 8;

// One font slot. ROM fonts point into the emulated PC's memory.
struct GrFont {
    uint8_t baseline = 0;      // glyph row that sits on the reference point
    uint8_t last_index = 0;    // highest glyph index
    uint8_t first_char = 0;    // code of glyph 0
    uint8_t proportional = 0;  // 1: widths[] gives each character's width
    uint8_t cell_width = 0;    // pixels
    uint8_t cell_height = 0;   // pixels
    uint16_t bytes_per_row = 0;
    uint16_t bytes_per_glyph = 0;
    uint8_t blank_advance = 0;  // advance of a blank in a proportional font
    uint8_t spacing = 0;        // extra pixels between characters
    uint8_t line_height = 0;
    uint8_t widths[96] = {};
    const uint8_t* glyphs = nullptr;  // null: the slot is empty
};

// The layer's process-wide state.
struct GraphicsState {
    // Modes and adapter.
    int16_t current_mode = 0;  // BIOS mode last set through gr_set_mode
    uint16_t video_segment = 0xB800;
    uint16_t row_group_bytes = 80;       // bytes per pixel row group
    bool builtin_driver = true;          // the built-in mode 4/5/6 routines
    uint8_t palette_registers[16] = {};  // last value written to each register
    int16_t visible_page = 0;
    uint16_t alternate_page_segment = 0;  // 0: no alternate page

    // World coordinates and clipping.
    int16_t vx0 = 0, vy0 = 0, vx1 = 319, vy1 = 199;  // viewport
    int16_t wx0 = 0, wy0 = 0, wx1 = 319, wy1 = 199;  // world window
    float sx = 1.0f, sy = 1.0f;                      // single precision on purpose
    int16_t world = 0;                               // 1: coordinates are world coordinates
    int16_t clip = 0;                                // 1: drawing is clipped to the clip rectangle
    int16_t saved_clip = -1;                         // clip flag when world mode went on; -1 none
    int16_t cx0 = 0, cy0 = 0, cx1 = 319, cy1 = 199;  // clip rectangle
    int16_t aspect_a = 1000, aspect_b = 1000;
    int32_t aspect_ab = 1000;        // a * 1000 / b
    int32_t aspect_ba = 1000;        // b * 1000 / a
    int16_t line_x = 0, line_y = 0;  // start of the next gr_line_to
    int16_t text_x = 0, text_y = 0;  // graphic text position, device pixels

    GrFont fonts[gr_font_slots] = {};
};

extern GraphicsState graphics;
void graphics_reset_for_tests();

// ---------------------------------------------------------------- modes

// Resets to the built-in drawing routines, video segment B800h, 80 bytes per
// pixel row group.
void gr_init();

// Sets a video mode. 0-3 and 7: the text mode. 4 (or 5): the CGA
// four-colour screen; palette variant 0-3 gives BIOS mode 4, 4-7 BIOS mode 5,
// background is the background and border colour. Other modes are ignored.
// Always 0.
int16_t gr_set_mode(int16_t mode, int16_t palette, int16_t background);

// Copies the page (16 KB in modes 4-6) to / from the start of `buffer`, which
// must hold at least gr_page_bytes. 0; -1 page outside 0-7; -2 the mode has
// no pages, or the page is not the visible one and no alternate page is set.
int16_t gr_page_save(int16_t page, uint8_t* buffer);
int16_t gr_page_restore(int16_t page, const uint8_t* buffer);

// ---------------------------------------------------------------- world coordinates

void gr_set_viewport(int16_t vx0, int16_t vy0, int16_t vx1, int16_t vy1);
void gr_set_world(int16_t wx0, int16_t wy0, int16_t wx1, int16_t wy1);
void gr_set_aspect(int16_t a, int16_t b);
void gr_use_world(int16_t on);
void gr_world_to_device(int16_t x, int16_t y, int16_t& dx, int16_t& dy);
void gr_device_to_world(int16_t dx, int16_t dy, int16_t& x, int16_t& y);
void gr_scale_length(int16_t length, int16_t& out);

// ---------------------------------------------------------------- drawing (colours 0-3)

void gr_set_position(int16_t x, int16_t y);
void gr_line_to(int16_t x, int16_t y, int16_t colour);
void gr_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
// Corners (x, y) and (x + width, y + height), both included.
void gr_fill_box(int16_t x, int16_t y, int16_t width, int16_t height, int16_t colour);
// Circle outline, corrected for the aspect, horizontal radius r. 0 (the
// result -1, no working memory, cannot happen here).
int16_t gr_ellipse(int16_t x, int16_t y, int16_t r, int16_t colour);
// Sets the graphic text position (converted to device pixels in world mode).
void gr_move_to(int16_t x, int16_t y);

// Reads one mode-4 pixel (0 outside the screen). For tests and the dump.
uint8_t gr_get_pixel(int16_t x, int16_t y);

// ---------------------------------------------------------------- graphic text

// Loads "IBMROM", "EGA8X8", "EGA8X14" or "VGA8X16" (any case), or a font
// file. 0; -1 slot outside 0-7; -2 slot already holds a font; -3 the font
// file cannot be opened; -4 a file name not ending in FY, FYI, SET, ESI or
// GEN; -5 a font file that opened: no font file format is supported.
// The caller's name is not changed.
int16_t gr_load_font(int16_t slot, const char* name);

// -1 when any slot holds a font, 0 when all are empty.
int16_t gr_fonts_loaded();

// Width (vertical != 0: height) in pixels of `count` characters of `text`.
// -1 slot outside 0-7; -2 empty slot; 0 when count <= 0.
int16_t gr_text_width(int16_t slot, const char* text, int16_t vertical, int16_t count);

// Draws one glyph with the left end of its baseline at (x, y). Rotation 0
// upright, 2 a quarter turn clockwise, 4 half a turn, 6 a quarter turn
// counter-clockwise. 0; -1 character outside the font; -2 slot outside 0-7;
// -3 empty slot; -5 other rotation.
int16_t gr_char(int16_t slot, int16_t character, int16_t x, int16_t y, int16_t colour,
                int16_t rotation);

// Draws `text` at the text position and moves the position on after each
// character: direction 0 right, 1 left, 2 down, 3 up, 4 right and up, 5 left
// and down, 6 right and down, 7 left and up. 0, the error of the first
// failing character, or -4 for a direction outside 0-7.
int16_t gr_text(int16_t slot, const char* text, int16_t direction, int16_t colour,
                int16_t rotation);

#endif
