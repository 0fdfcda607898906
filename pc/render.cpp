// The screen as the adapter shows it, and the text screen read back as
// UTF-8. All hosts draw through here.
#include "pc/render.h"

#include <cstdio>
#include <cstring>

#include "pc/cp437.h"
#include "pc/fonts.h"
#include "pc/pc.h"
#include "pc/pc_internal.h"

// Turns video memory and the BIOS data area into a picture of palette indices, into single cells
// and cursor state, or into text and hex dumps. Text modes go through a TextPage taken once per
// call, from which cell_of and cursor_of decode; graphics modes read the mapped memory directly.
// Every public function that reads screen memory calls pc_write_held first and only then looks at
// the mode.
const std::array<Rgb, 16> text_palette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

namespace {

constexpr int rows = 25;

// The active page of a text mode, read once for a whole screen.
struct TextPage {
    uint8_t mode = 0;
    int cols = 80;
    uint16_t segment = 0;
    // Byte offset of the active page within `segment`.
    uint16_t base = 0;
    bool blink_enabled = false;
};

TextPage text_page() {
    TextPage p;
    p.mode = current_mode();
    // Every mode above 1 counts as 80 columns, graphics modes included, so text_columns() answers
    // 80 there too.
    p.cols = p.mode <= 1 ? 40 : 80;
    p.segment = mode_segment(p.mode);
    const uint8_t page = bda_read8(bda::active_page) & 7;
    p.base = uint16_t(page * bda_read16(bda::page_size));
    p.blink_enabled = (pc.cga_mode_select & 0x20) != 0;
    return p;
}

// Decodes one character/attribute pair. Neither r nor c is checked; a position off the grid reads
// whatever bytes lie at that offset.
TextCell cell_of(const TextPage& p, int r, int c) {
    TextCell cell;
    // Two bytes a cell: row 1, column 2 of 80 columns is (80 + 2) * 2 = 164 past the page base.
    // The cast wraps the sum within 64 KB.
    const uint16_t off = uint16_t(p.base + (r * p.cols + c) * 2);
    cell.ch = mem_read8(p.segment, off);
    cell.attr = mem_read8(p.segment, uint16_t(off + 1));
    cell.fg = cell.attr & 15;
    // With blinking on, attribute bit 7 is no longer part of the background: 0x9F gives background
    // 1 and blinks, otherwise background 9.
    cell.bg = (cell.attr >> 4) & (p.blink_enabled ? 7 : 15);
    if (p.mode == 7) {
        // Monochrome: underline-free approximation in grey levels.
        const bool reverse = (cell.attr & 0x77) == 0x70;
        // 0x70 and 0x78 both come out as black on grey, since the mask ignores bit 3. Otherwise
        // 0x07 gives 7, 0x0F gives 15, and 0x08 gives black on black because its low three bits
        // are zero.
        cell.fg = reverse ? 0 : ((cell.attr & 7) ? ((cell.attr & 8) ? 15 : 7) : 0);
        cell.bg = reverse ? 7 : 0;
    }
    cell.blinks = p.blink_enabled && (cell.attr & 0x80);
    return cell;
}

TextCursor cursor_of(const TextPage& p) {
    TextCursor cursor;
    const uint8_t page = bda_read8(bda::active_page) & 7;
    // One word per page, row in the high byte: 0x0C28 is row 12, column 40.
    const uint16_t pos = bda_read16(uint16_t(bda::cursor_pos + page * 2));
    cursor.row = pos >> 8;
    cursor.col = pos & 0xFF;
    const uint16_t shape = bda_read16(bda::cursor_shape);
    const int start = (shape >> 8) & 0x3F, end = shape & 0x1F;
    cursor.first_line = start & 0x1F;
    // Clamped so that the doubled lines drawn by render_text stay inside the 16-line cell.
    cursor.last_line = end > 7 ? 7 : end;
    // Bit 5 disables the cursor; a start line below the 8-line cell of the
    // CGA's cursor scale (bit 4 set) or after the end line shows none.
    cursor.shown = !((start & 0x20) || (start & 0x1F) > end || (start & 0x1F) >= 8) &&
                   cursor.row < rows && cursor.col < p.cols;
    return cursor;
}

void render_text(ScreenImage& out, bool blink_on, bool show_cursor) {
    const TextPage p = text_page();
    const int cell_w = 640 / p.cols;  // 40-column modes: every glyph column doubled
    out.width = 640;
    out.height = 400;
    out.graphics = false;
    out.palette = text_palette;
    out.pixels.assign(size_t(out.width) * out.height, 0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < p.cols; ++c) {
            const TextCell cell = cell_of(p, r, c);
            const bool hide = cell.blinks && !blink_on;
            const uint8_t* glyph = &font_8x16[cell.ch * 16];
            for (int y = 0; y < 16; ++y) {
                uint8_t* line = &out.pixels[size_t(r * 16 + y) * out.width + size_t(c * cell_w)];
                // In the off phase a blinking cell has no glyph bits, so it is filled with its
                // background.
                uint8_t bits = hide ? 0 : glyph[y];
                for (int x = 0; x < cell_w; ++x) {
                    // In a 16-pixel cell, x = 0 and 1 both map to glyph column 0; in an 8-pixel
                    // cell gx equals x.
                    int gx = x * 8 / cell_w;
                    line[x] = (bits & (0x80 >> gx)) ? cell.fg : cell.bg;
                }
            }
        }
    }
    if (!show_cursor) return;
    const TextCursor cursor = cursor_of(p);
    // `shown` also vouches that row and column are on the screen, which the pixel index below
    // relies on.
    if (!cursor.shown) return;
    const uint8_t fg = p.mode == 7 ? 7 : cell_of(p, cursor.row, cursor.col).attr & 15;
    // Each cursor line covers two picture lines: 6 to 7 become 12 to 15.
    for (int y = cursor.first_line * 2; y <= cursor.last_line * 2 + 1; ++y) {
        uint8_t* line =
            &out.pixels[size_t(cursor.row * 16 + y) * out.width + size_t(cursor.col * cell_w)];
        std::memset(line, fg, size_t(cell_w));
    }
}

// Draws mode 6 as one bit a pixel; any other mode passed in is drawn as 320 x 200 with two bits a
// pixel.
void render_graphics(ScreenImage& out, uint8_t mode) {
    out.graphics = true;
    out.palette = {};
    uint8_t sel = pc.cga_color_select;
    const uint8_t* mem = mem_view(video_segment_color, 0);
    if (mode == 6) {
        out.width = 640;
        out.height = 200;
        out.palette[0] = text_palette[0];
        out.palette[1] = text_palette[sel & 15];
        out.pixels.assign(size_t(out.width) * out.height, 0);
        // Odd lines lie 0x2000 bytes above even ones, 80 bytes a line, leftmost pixel in bit 7: x
        // = 10, y = 3 is byte 0x2000 + 80 + 1, shifted right by 5.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 640; ++x)
                out.pixels[size_t(y) * 640 + x] =
                    (mem[(y & 1) * 0x2000 + (y >> 1) * 80 + x / 8] >> (7 - (x & 7))) & 1;
        return;
    }
    out.width = 320;
    out.height = 200;
    // Colour select: bits 0-3 background, bit 4 intensity, bit 5 palette.
    // Mode 5 (colour burst off) shows cyan, red and white.
    uint8_t bright = (sel & 0x10) ? 8 : 0;
    static constexpr uint8_t sets[3][3] = {{2, 4, 6}, {3, 5, 7}, {3, 4, 7}};
    const uint8_t* set = sets[mode == 5 ? 2 : ((sel & 0x20) ? 1 : 0)];
    out.palette[0] = text_palette[sel & 15];
    // Or-ing in 8 picks the bright half of text_palette: a select value of 0x30 gives colours 11,
    // 13 and 15.
    for (int i = 0; i < 3; ++i) out.palette[i + 1] = text_palette[set[i] | bright];
    out.pixels.assign(size_t(out.width) * out.height, 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            out.pixels[size_t(y) * 320 + x] =
                (mem[mode4_byte_offset(unsigned(x), unsigned(y))] >> mode4_shift(unsigned(x))) & 3;
}

}  // namespace

uint8_t pc_video_mode() { return current_mode(); }
bool pc_mode_is_graphics() { return mode_is_cga_graphics(current_mode()); }
int text_columns() { return text_page().cols; }
TextCell text_cell_at(int row, int col) {
    pc_write_held();
    return cell_of(text_page(), row, col);
}
TextCursor text_cursor() {
    pc_write_held();
    return cursor_of(text_page());
}

// blink_on and show_cursor matter only in text modes.
void render_screen(ScreenImage& out, bool blink_on, bool show_cursor) {
    pc_write_held();
    uint8_t mode = current_mode();
    if (mode_is_cga_graphics(mode)) render_graphics(out, mode);
    else render_text(out, blink_on, show_cursor);
}

namespace {

// The character in a mode-4 cell: blank, or a glyph drawn in one colour.
bool read_back_cell(unsigned row, unsigned column, uint8_t& character) {
    const uint8_t* mem = mem_view(video_segment_color, 0);
    uint8_t colour_seen = 0;
    uint8_t pattern[8] = {};
    for (unsigned r = 0; r < 8; ++r) {
        unsigned y = row * 8 + r;
        for (unsigned cx = 0; cx < 8; ++cx) {
            unsigned x = column * 8 + cx;
            uint8_t c = (mem[mode4_byte_offset(x, y)] >> mode4_shift(x)) & 3;
            if (c == 0) continue;
            // Two different non-background colours in a cell cannot be one glyph, so the search is
            // skipped.
            if (colour_seen && c != colour_seen) return false;
            colour_seen = c;
            pattern[r] |= uint8_t(0x80 >> cx);
        }
    }
    if (!colour_seen) {
        character = ' ';
        return true;
    }
    // The lowest matching code wins when glyphs look alike. Blank cells were settled above, so
    // they always read as a space.
    for (unsigned ch = 1; ch < 256; ++ch) {
        if (std::memcmp(pattern, cga_glyph(uint8_t(ch)), 8) == 0) {
            character = uint8_t(ch);
            return true;
        }
    }
    return false;
}

// Appends the line to `out` and empties it for the next row. Trimming removes spaces only; a row
// of nothing but spaces becomes an empty line.
void finish_line(std::string& out, std::string& line, bool keep_trailing) {
    if (!keep_trailing) {
        size_t end = line.find_last_not_of(' ');
        line.erase(end == std::string::npos ? 0 : end + 1);
    }
    out += line;
    out += '\n';
    line.clear();
}

}  // namespace

std::string screen_text_utf8(bool keep_trailing) {
    pc_write_held();
    std::string out, line;
    uint8_t mode = current_mode();
    if (mode == 4 || mode == 5) {
        for (unsigned r = 0; r < rows; ++r) {
            for (unsigned c = 0; c < 40; ++c) {
                uint8_t ch = 0;
                // A cell that matches no glyph becomes '?', which keeps the columns aligned.
                if (read_back_cell(r, c, ch)) append_utf8(line, cp437_to_unicode(ch));
                else line += '?';
            }
            finish_line(out, line, keep_trailing);
        }
        return out;
    }
    // No text is read back from mode 6: the result is 25 empty lines, whatever keep_trailing says.
    if (mode == 6) {
        for (int r = 0; r < rows; ++r) finish_line(out, line, keep_trailing);
        return out;
    }
    const TextPage p = text_page();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < p.cols; ++c) append_utf8(line, cp437_to_unicode(cell_of(p, r, c).ch));
        finish_line(out, line, keep_trailing);
    }
    return out;
}

// Two hex digits a cell without separators, so an 80-column row is 160 characters and a newline.
// Graphics modes give an empty string.
std::string screen_attrs_hex() {
    pc_write_held();
    std::string out;
    uint8_t mode = current_mode();
    if (mode_is_cga_graphics(mode)) return out;
    const TextPage p = text_page();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < p.cols; ++c) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%02X", cell_of(p, r, c).attr);
            out += buf;
        }
        out += '\n';
    }
    return out;
}
