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

// CP437 code to Unicode code point (control range as the CP437 glyphs).
char32_t cp437_to_unicode(uint8_t c);
// The reverse: false when the code point has no CP437 position. Control
// characters below 20h map to themselves (typed as keys, not glyphs).
bool cp437_from_unicode(char32_t cp, uint8_t& c);
void append_utf8(std::string& out, char32_t cp);

// The 80x25 text screen as 25 lines of UTF-8 (trailing blanks kept when
// `keep_trailing`). In mode 4: the 40x25 character grid read back from the
// pixels by matching the 8x8 ROM glyphs in any single colour, '?' where no
// glyph matches.
std::string screen_text_utf8(bool keep_trailing);

// Attribute rows for golden files: 25 rows of 80 two-digit hex attributes.
std::string screen_attrs_hex();

#endif
