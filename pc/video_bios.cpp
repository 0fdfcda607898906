// Video BIOS (interrupt 10h) services over the emulated video memory: the
// text modes 0-3 and 7 and the CGA graphics modes 4-6.
#include <array>
#include <cstring>

#include "pc/pc.h"
#include "pc/pc_internal.h"

namespace {

// A held screen write is made before any other video service, so that the
// program never writes or reads the screen around it.
void video_service_entry() {
    // Order matters: the held write goes out first, so the service that follows finds video memory
    // and cursor as the program expects them.
    pc_write_held();
    pc_service_entry();
}

// What vid_set_mode programs for one mode. page_size is in bytes and is multiplied by the page
// number in cell_offset, so it must hold a whole screen: 80 x 25 cells of 2 bytes are 4000, within
// 0x1000.
struct ModeInfo {
    uint8_t columns;
    uint16_t page_size;
    uint8_t mode_select;   // port 3D8h value the BIOS programs
    uint8_t color_select;  // port 3D9h value
};

// Indexed by the BIOS mode, so a mode above 7 must be rejected before the lookup. In modes 4-6 the
// columns are character cells 8 pixels wide: 40 for 320 pixels, 80 for 640.
constexpr ModeInfo mode_info[8] = {
    {40, 0x0800, 0x2C, 0x30}, {40, 0x0800, 0x28, 0x30}, {80, 0x1000, 0x2D, 0x30},
    {80, 0x1000, 0x29, 0x30}, {40, 0x4000, 0x2A, 0x30}, {40, 0x4000, 0x2E, 0x30},
    {80, 0x4000, 0x1E, 0x3F}, {80, 0x1000, 0x29, 0x30},
};

// Holds for the graphics modes too: 25 character rows of 8 pixel lines make the 200 lines.
constexpr int text_rows = 25;

uint8_t columns() { return uint8_t(bda_read16(bda::columns)); }
// The mask keeps the page within 0-7, the eight cursor words of the BIOS data area, whatever a
// program has stored in the byte.
uint8_t active_page() { return bda_read8(bda::active_page) & 7; }

// The row is in the high byte and the column in the low one: row 3, column 10 is 0x030A. The page
// is masked here as well, so page 9 uses the word of page 1.
uint16_t cursor_word(uint8_t page) {
    return bda_read16(uint16_t(bda::cursor_pos + (page & 7) * 2));
}
void set_cursor_word(uint8_t page, uint8_t row, uint8_t column) {
    bda_write16(uint16_t(bda::cursor_pos + (page & 7) * 2), uint16_t((row << 8) | column));
}

// Offset of a text cell in the video segment.
uint16_t cell_offset(uint8_t page, unsigned row, unsigned column) {
    // With 80 columns and a page size of 0x1000, page 1, row 2, column 5 is 4096 + (2 * 80 + 5) *
    // 2 = 4426. Row and column are not checked; callers keep them on the screen.
    return uint16_t((page & 7) * bda_read16(bda::page_size) + (row * columns() + column) * 2);
}

// Points at the character byte; the attribute follows it at index 1.
uint8_t* cell(uint8_t page, unsigned row, unsigned column) {
    return mem_ptr(mode_segment(current_mode()), cell_offset(page, row, column));
}

bool graphics() { return mode_is_cga_graphics(current_mode()); }

// Bytes of one 8-pixel character cell in a graphics pixel row.
unsigned cell_bytes() { return current_mode() == 6 ? 1 : 2; }

uint8_t* graphics_row(unsigned pixel_row, unsigned char_column) {
    uint16_t off =
        uint16_t((pixel_row & 1) * 0x2000 + (pixel_row >> 1) * 80 + char_column * cell_bytes());
    return mem_ptr(video_segment_color, off);
}

// Each bit of a glyph row moved to the low bit of its 2-bit pixel, so that
// a multiply by the colour gives the row's mode-4 bytes.
constexpr auto glyph_spread = [] {
    // Bit b moves to bit 2b: glyph row 0x81 becomes 0x4001, and colour 3 turns that into 0xC003.
    // The largest product, 0x5555 * 3, is 0xFFFF, so no pixel carries into the next.
    std::array<uint16_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned b = 0; b < 8; ++b)
            if (v & (1u << b)) t[v] = uint16_t(t[v] | (1u << (b * 2)));
    return t;
}();

// One glyph into the graphics cell grid; colour bit 7 XORs.
void draw_glyph(unsigned row, unsigned column, uint8_t character, uint8_t color) {
    // Without colour bit 7 the whole cell is replaced and the glyph's background pixels become 0.
    // With it only the glyph's own pixels change, so drawing the same glyph twice restores the
    // cell.
    const uint8_t* glyph = cga_glyph(character);
    bool xor_mode = (color & 0x80) != 0;
    for (unsigned r = 0; r < 8; ++r) {
        uint8_t* p = graphics_row(row * 8 + r, column);
        uint8_t bits = glyph[r];
        if (current_mode() == 6) {
            // Mode 6 has one bit a pixel, so only the lowest colour bit counts: an even colour
            // blanks the cell, or leaves it alone under XOR.
            uint8_t v = (color & 1) ? bits : 0;
            p[0] = xor_mode ? uint8_t(p[0] ^ v) : v;
            continue;
        }
        const uint16_t wide = uint16_t(glyph_spread[bits] * (color & 3));
        // The high byte goes first because the leftmost pixel is in the top bits of the first
        // byte.
        uint8_t hi = uint8_t(wide >> 8), lo = uint8_t(wide);
        p[0] = xor_mode ? uint8_t(p[0] ^ hi) : hi;
        p[1] = xor_mode ? uint8_t(p[1] ^ lo) : lo;
    }
}

// The 8x8 pattern of a graphics cell, set where a pixel is of colour `color`
// (any non-zero colour when color is 0xFF).
void cell_pattern(unsigned row, unsigned column, uint8_t color, uint8_t out[8]) {
    // In mode 6 the stored byte already is the pattern, and `color` is not looked at.
    for (unsigned r = 0; r < 8; ++r) {
        unsigned y = row * 8 + r;
        const uint8_t* p = mem_view(video_segment_color, uint16_t((y & 1) * 0x2000 + (y >> 1) * 80 +
                                                                  column * cell_bytes()));
        uint8_t bits = 0;
        if (current_mode() == 6) {
            bits = p[0];
        } else {
            // The reverse of glyph_spread: with the left byte on top, pixel b lands in bit b.
            // Bytes 0xC0 0x03 with color 0xFF give 0x81, which can be compared directly with a
            // font row.
            uint16_t wide = uint16_t((p[0] << 8) | p[1]);
            for (int b = 7; b >= 0; --b) {
                unsigned c = (wide >> (b * 2)) & 3;
                if (color == 0xFF ? c != 0 : c == color) bits |= uint8_t(1 << b);
            }
        }
        out[r] = bits;
    }
}

// `fill` is a raw memory byte, not a colour: 0x55 gives four pixels of colour 1 in mode 4, but
// alternating pixels in mode 6. All four bounds are inclusive character cells.
void fill_graphics_rows(unsigned top, unsigned bottom, unsigned left, unsigned right,
                        uint8_t fill) {
    unsigned width = (right - left + 1) * cell_bytes();
    for (unsigned row = top; row <= bottom; ++row)
        for (unsigned r = 0; r < 8; ++r) std::memset(graphics_row(row * 8 + r, left), fill, width);
}

// Full-width rows are contiguous in each of the two pixel-row banks, and in
// text memory: one move per bank (or one in text) does the whole scroll.
void scroll_full_width_up(uint8_t page, unsigned top, unsigned bottom, unsigned n, bool gfx) {
    // The rows that survive the scroll. n must not exceed the height, or this unsigned difference
    // wraps; scroll_page limits it. When n equals the height nothing is left to move and the
    // caller only fills.
    const unsigned rows = bottom - top + 1 - n;
    if (rows == 0) return;
    if (gfx) {
        // A character row has 8 pixel lines, four in each bank, hence 320 bytes a bank.
        const unsigned row_bytes = 4 * 80;
        for (unsigned bank = 0; bank < 2; ++bank) {
            uint8_t* base = mem_ptr(video_segment_color, uint16_t(bank * 0x2000));
            // Source and destination overlap when fewer than half of the rows scroll out, so this
            // must be memmove. One line over the full screen moves 24 * 320 = 7680 bytes in each
            // bank.
            std::memmove(base + top * row_bytes, base + (top + n) * row_bytes, rows * row_bytes);
        }
        return;
    }
    const unsigned row_bytes = columns() * 2u;
    std::memmove(cell(page, top, 0), cell(page, top + n, 0), rows * row_bytes);
}

// A window narrower than the screen is not contiguous, so its eight pixel lines are moved one at a
// time.
void copy_graphics_row(unsigned dst, unsigned src, unsigned left, unsigned right) {
    unsigned width = (right - left + 1) * cell_bytes();
    for (unsigned r = 0; r < 8; ++r)
        std::memmove(graphics_row(dst * 8 + r, left), graphics_row(src * 8 + r, left), width);
}

void fill_text_row(uint8_t page, unsigned row, unsigned left, unsigned right, uint8_t attr) {
    uint8_t* p = cell(page, row, left);
    for (unsigned c = left; c <= right; ++c, p += 2) {
        p[0] = ' ';
        p[1] = attr;
    }
}

void copy_text_row(uint8_t page, unsigned dst, unsigned src, unsigned left, unsigned right) {
    std::memmove(cell(page, dst, left), cell(page, src, left), (right - left + 1) * 2);
}

void scroll_page(uint8_t page, bool down, uint8_t lines, uint8_t attr, unsigned top, unsigned left,
                 unsigned bottom, unsigned right) {
    unsigned last_col = columns() - 1u;
    // Only the lower and right edges are clamped. A window wholly off the screen then has top
    // above bottom, or left above right, and nothing happens: top 30, bottom 40 becomes 30 to 24
    // and returns.
    if (bottom > text_rows - 1u) bottom = text_rows - 1u;
    if (right > last_col) right = last_col;
    if (top > bottom || left > right) return;
    unsigned height = bottom - top + 1;
    // A count of 0, or one larger than the window, clears the whole window. This keeps n between 1
    // and height, which the row arithmetic below depends on.
    unsigned n = (lines == 0 || lines > height) ? height : lines;
    bool gfx = graphics();
    auto copy = [&](unsigned dst, unsigned src) {
        if (gfx) copy_graphics_row(dst, src, left, right);
        else copy_text_row(page, dst, src, left, right);
    };
    auto fill = [&](unsigned row) {
        if (gfx) fill_graphics_rows(row, row, left, right, attr);
        else fill_text_row(page, row, left, right, attr);
    };
    // A shortcut with the same result as the row-by-row branch below; it needs whole rows, as it
    // would otherwise move cells outside the window.
    if (!down && left == 0 && right == last_col) {
        scroll_full_width_up(page, top, bottom, n, gfx);
        for (unsigned r = bottom + 1 - n; r <= bottom; ++r) fill(r);
    } else if (!down) {
        // Going up, rows are copied from the top so that each source is read before it is
        // overwritten. For rows 0-4 and n = 2, rows 2, 3, 4 go to 0, 1, 2, then 3 and 4 are
        // filled.
        for (unsigned r = top; r + n <= bottom; ++r) copy(r, r + n);
        for (unsigned r = bottom + 1 - n; r <= bottom; ++r) fill(r);
    } else {
        // Going down, the copy starts at the bottom for the same reason. As n is at least 1, r
        // ends at top + n - 1 and never wraps below zero.
        for (unsigned r = bottom; r >= top + n; --r) copy(r, r - n);
        for (unsigned r = top; r < top + n; ++r) fill(r);
    }
    pc_video_changed();
}

void beep() {
    // 896 Hz for about half a second, as the BIOS sounds BEL.
    constexpr uint16_t divisor = 1331;
    // The old value is kept so that only the two low bits, the timer gate and the speaker data,
    // change. The last write clears both, so the speaker ends up silent.
    uint8_t gate = port_in(0x61);
    // Selects timer channel 2 as a square wave, loaded low byte first, hence the order of the two
    // writes to port 42h. The timer's 1193182 Hz divided by 1331 is about 896 Hz.
    port_out(0x43, 0xB6);
    port_out(0x42, uint8_t(divisor));
    port_out(0x42, uint8_t(divisor >> 8));
    port_out(0x61, uint8_t(gate | 3));
    // Nine ticks at about 18.2 a second. The second condition ends the wait when the count falls
    // back below the start, as it does at midnight.
    uint32_t start = bios_ticks();
    uint32_t now = start;
    while (now - start < 9 && now >= start) now = bios_ticks();
    port_out(0x61, uint8_t(gate & ~3));
}

}  // namespace

// Codes below 128 come from the ROM font; the others from the table that interrupt vector 1Fh
// points to, so a program can supply its own by changing the vector. Code 130 is 16 bytes into
// that table.
const uint8_t* cga_glyph(uint8_t c) {
    if (c < 128) return mem_view(rom_font_segment, uint16_t(rom_font_offset + c * 8));
    uint16_t off = mem_read16(0, 0x1F * 4), seg = mem_read16(0, 0x1F * 4 + 2);
    return mem_view(seg, uint16_t(off + (c - 128) * 8));
}

void vid_set_mode(uint8_t mode) {
    video_service_entry();
    // Bit 7 asks to keep the screen memory: 0x83 is mode 3 without the clear. An unknown mode
    // returns with all mode settings as they were.
    bool keep_memory = (mode & 0x80) != 0;
    uint8_t m = mode & 0x7F;
    if (m > 7) return;  // not an adapter mode we provide
    const ModeInfo& info = mode_info[m];
    bda_write8(bda::video_mode, m);
    bda_write16(bda::columns, info.columns);
    bda_write16(bda::page_size, info.page_size);
    bda_write16(bda::page_start, 0);
    for (uint8_t p = 0; p < 8; ++p) set_cursor_word(p, 0, 0);
    bda_write8(bda::active_page, 0);
    bda_write16(bda::cursor_shape, m == 7 ? 0x0B0C : 0x0607);
    bda_write16(bda::crtc_base, m == 7 ? 0x3B4 : 0x3D4);
    // Bits 4-5 name the display: 0x30 is monochrome, 0x20 colour with 80 columns. The colour modes
    // of 40 columns get 0x20 as well.
    uint16_t equipment = bda_read16(bda::equipment) & ~0x30;
    bda_write16(bda::equipment, uint16_t(equipment | (m == 7 ? 0x30 : 0x20)));
    bda_write8(bda::mode_select, info.mode_select);
    bda_write8(bda::color_select, info.color_select);
    // Both registers are held twice, in the BIOS data area and in pc. vid_set_palette starts from
    // the copy in pc and writes both, so they must change together.
    pc.cga_mode_select = info.mode_select;
    pc.cga_color_select = info.color_select;
    bda_write8(bda::rows_minus_one, text_rows - 1);
    bda_write16(bda::char_height, mode_is_cga_graphics(m) ? 8 : 16);
    // Bit 7 records that memory was kept; vid_get_mode adds it to the mode it reports.
    uint8_t ega = bda_read8(bda::ega_info);
    bda_write8(bda::ega_info, uint8_t(keep_memory ? (ega | 0x80) : (ega & 0x7F)));
    // Registers 0-7 hold their own number and 8-15 hold 56-63. Register 6 is then set to 20, which
    // shows as brown.
    for (uint8_t i = 0; i < 16; ++i) pc.ega_palette[i] = uint8_t(i < 8 ? i : i + 48);
    pc.ega_palette[6] = 20;
    if (!keep_memory) {
        if (mode_is_cga_graphics(m)) {
            std::memset(mem_ptr(video_segment_color, 0), 0, 0x8000);
        } else {
            uint8_t* p = mem_ptr(mode_segment(m), 0);
            // 0x8000 bytes are the eight pages of 0x1000 that modes 2 and 3 can address; mode 7
            // clears a single page.
            size_t bytes = m == 7 ? 0x1000 : 0x8000;
            for (size_t i = 0; i < bytes; i += 2) {
                // The attribute must be set along with the blank: teletype output in text modes
                // stores characters only and shows them in the attribute it finds.
                p[i] = ' ';
                p[i + 1] = 0x07;
            }
        }
    }
    pc_video_changed();
}

void vid_set_cursor_shape(uint8_t start_line, uint8_t end_line) {
    video_service_entry();
    bda_write16(bda::cursor_shape, uint16_t((start_line << 8) | end_line));
    pc_video_changed();
}

void vid_set_cursor(uint8_t page, uint8_t row, uint8_t column) {
    video_service_entry();
    // The position is stored unchecked, so a cursor can be parked off the screen. write_cells then
    // draws nothing and vid_read_cell returns zeros.
    set_cursor_word(page, row, column);
    pc_video_changed();
}

void vid_get_cursor(uint8_t page, uint8_t& row, uint8_t& column, uint8_t& start_line,
                    uint8_t& end_line) {
    video_service_entry();
    uint16_t w = cursor_word(page);
    row = uint8_t(w >> 8);
    column = uint8_t(w);
    uint16_t shape = bda_read16(bda::cursor_shape);
    start_line = uint8_t(shape >> 8);
    end_line = uint8_t(shape);
}

void vid_scroll(bool down, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                uint8_t right) {
    video_service_entry();
    // Text scrolls the active page; graphics modes use page 0 whatever the active page byte says.
    scroll_page(graphics() ? 0 : active_page(), down, lines, attr, top, left, bottom, right);
}

void vid_read_cell(uint8_t page, uint8_t& character, uint8_t& attr) {
    video_service_entry();
    uint16_t w = cursor_word(graphics() ? 0 : page);
    unsigned row = w >> 8, column = w & 0xFF;
    // Set before any return, so an off-screen cursor or a cell that matches no glyph gives 0 for
    // both.
    character = 0;
    attr = 0;
    if (graphics()) {
        if (row >= text_rows || column >= columns()) return;
        uint8_t pattern[8];
        // 0xFF counts every non-zero pixel, so in mode 4 a glyph is recognised in any colour on
        // background 0. On another background every pixel counts and the cell reads as solid.
        cell_pattern(row, column, 0xFF, pattern);
        // The first match ends the search, so among codes with equal glyphs the lowest is
        // returned.
        for (unsigned c = 0; c < 256; ++c) {
            if (std::memcmp(pattern, cga_glyph(uint8_t(c)), 8) == 0) {
                character = uint8_t(c);
                return;
            }
        }
        return;
    }
    if (row >= text_rows || column >= columns()) return;
    const uint8_t* p = mem_view(mode_segment(current_mode()), cell_offset(page, row, column));
    character = p[0];
    attr = p[1];
}

namespace {

// Starts at the page's cursor and leaves the cursor where it is. The run goes on into the next
// rows and stops at the end of the screen: with 80 columns, row 24, column 78 and count 5, cells
// 1998 and 1999 are written and the rest dropped.
void write_cells(uint8_t page, uint8_t character, uint8_t attr, uint16_t count, bool with_attr) {
    uint16_t w = cursor_word(graphics() ? 0 : page);
    unsigned row = w >> 8, column = w & 0xFF;
    unsigned cols = columns();
    if (row >= text_rows || column >= cols) return;
    unsigned first = row * cols + column;
    unsigned end = text_rows * cols;
    for (unsigned i = first; i < end && i - first < count; ++i) {
        unsigned r = i / cols, c = i % cols;
        // In graphics `attr` is the drawing colour, used whether or not with_attr is set.
        if (graphics()) {
            draw_glyph(r, c, character, attr);
        } else {
            uint8_t* p = cell(page, r, c);
            p[0] = character;
            if (with_attr) p[1] = attr;
        }
    }
    pc_video_changed();
}

}  // namespace

// Gives `count` character and attribute pairs of one row, or null in graphics or when the run
// would leave the row or the screen. The pointer is into live video memory, so later writes show
// through it. Unlike the other services it makes no service entry, only the held write.
const uint8_t* vid_peek_cells(uint8_t page, uint8_t row, uint8_t column, unsigned count) {
    pc_write_held();
    if (graphics() || row >= text_rows || column + count > columns()) return nullptr;
    return cell(page, row, column);
}

void vid_write_cell(uint8_t page, uint8_t character, uint8_t attr, uint16_t count) {
    video_service_entry();
    write_cells(page, character, attr, count, true);
}

void vid_write_char(uint8_t page, uint8_t character, uint8_t color, uint16_t count) {
    video_service_entry();
    // In text modes the cells keep their attributes and `color` has no effect.
    write_cells(page, character, color, count, false);
}

void vid_set_palette(uint8_t bh, uint8_t bl) {
    video_service_entry();
    uint8_t v = pc.cga_color_select;
    // BH 0 replaces the low five bits, BH 1 only bit 5, the palette choice. From 0x30, BH 0 with
    // BL 1 gives 0x21, and BH 1 with BL 0 gives 0x10. Other BH values change nothing.
    if (bh == 0) v = uint8_t((v & 0xE0) | (bl & 0x1F));
    else if (bh == 1) v = uint8_t((v & 0xDF) | ((bl & 1) << 5));
    else return;
    pc.cga_color_select = v;
    bda_write8(bda::color_select, v);
    pc_video_changed();
}

void vid_write_pixel(uint16_t x, uint16_t y, uint8_t color) {
    video_service_entry();
    uint8_t m = current_mode();
    if (!mode_is_cga_graphics(m) || y >= 200) return;
    if (m == 6) {
        if (x >= 640) return;
        uint8_t* p =
            mem_ptr(video_segment_color, uint16_t((y & 1) * 0x2000 + (y >> 1) * 80 + x / 8));
        // The leftmost pixel is the top bit: x = 10 is byte 1 of its line, bit 0x20.
        uint8_t bit = uint8_t(0x80 >> (x & 7));
        if (color & 0x80) *p ^= (color & 1) ? bit : 0;
        else *p = uint8_t((color & 1) ? (*p | bit) : (*p & ~bit));
        return;
    }
    if (x >= 320) return;
    uint8_t* p = mem_ptr(video_segment_color, mode4_byte_offset(x, y));
    unsigned shift = mode4_shift(x);
    // Colour bit 7 is no part of the pixel value; it selects XOR. Otherwise the pixel's two bits
    // are cleared first, so the old colour does not mix with the new one.
    uint8_t bits = uint8_t((color & 3) << shift);
    if (color & 0x80) *p ^= bits;
    else *p = uint8_t((*p & ~(3 << shift)) | bits);
}

uint8_t vid_read_pixel(uint16_t x, uint16_t y) {
    video_service_entry();
    uint8_t m = current_mode();
    // Points off the screen, and text modes, read as 0, the same as a background pixel.
    if (!mode_is_cga_graphics(m) || y >= 200) return 0;
    if (m == 6) {
        if (x >= 640) return 0;
        uint8_t b =
            mem_read8(video_segment_color, uint16_t((y & 1) * 0x2000 + (y >> 1) * 80 + x / 8));
        return (b >> (7 - (x & 7))) & 1;
    }
    if (x >= 320) return 0;
    return (mem_read8(video_segment_color, mode4_byte_offset(x, y)) >> mode4_shift(x)) & 3;
}

// Works in runs that end at a BEL or at the end of the text. Mode, page and cursor are read once a
// run, row and column are then tracked in locals, and the cursor is stored once at the end. Only
// codes 7, 8, 10 and 13 act as controls; others are drawn as glyphs.
void vid_teletype_string(const char* text, size_t length, uint8_t page, uint8_t color) {
    size_t i = 0;
    while (i < length) {
        // One entry for each run up to a BEL, whose tone reads the clock as
        // its own call would.
        video_service_entry();
        const bool gfx = graphics();
        if (gfx) page = 0;
        const unsigned cols = columns();
        const uint16_t segment = mode_segment(current_mode());
        const uint16_t page_base = uint16_t((page & 7) * bda_read16(bda::page_size));
        auto text_cell = [&](unsigned r, unsigned c) {
            return &pc.memory[mem_linear(segment, uint16_t(page_base + (r * cols + c) * 2))];
        };
        const uint16_t w = cursor_word(page);
        unsigned row = w >> 8, column = w & 0xFF;
        // Line feeds at the bottom wait to be scrolled together: until a
        // glyph is written, each new bottom line takes the same fill.
        unsigned pending = 0;
        uint8_t pending_fill = 0;
        auto flush = [&] {
            if (pending == 0) return;
            // With 25 or more lines pending, 0 is passed, which clears the window. It also keeps
            // the count within a byte: 300 would be cut to 44.
            scroll_page(page, false, uint8_t(pending < text_rows ? pending : 0), pending_fill, 0, 0,
                        text_rows - 1, cols - 1);
            pending = 0;
        };
        bool bell = false;
        for (; i < length && !bell; ++i) {
            const uint8_t character = uint8_t(text[i]);
            switch (character) {
                case 7:
                    // `continue` still steps i past the BEL before the loop ends, so the next run
                    // starts with the character after it.
                    bell = true;
                    continue;
                case 8:
                    if (column > 0) --column;
                    break;
                case 13:
                    column = 0;
                    break;
                case 10:
                    ++row;
                    break;
                default:
                    if (row < text_rows && column < cols) {
                        // Scrolls that are due come first; a glyph drawn before them would be
                        // moved up with the old lines.
                        flush();
                        if (gfx) draw_glyph(row, column, character, color);
                        else text_cell(row, column)[0] = character;
                    }
                    // The wrap comes right after the last column: a character at row 24, column 79
                    // scrolls the screen without waiting for the next one. A cursor parked beyond
                    // the right edge draws nothing but wraps as well.
                    if (++column >= cols) {
                        column = 0;
                        ++row;
                    }
                    break;
            }
            if (row >= text_rows) {
                row = text_rows - 1;
                // The new line takes the attribute at the cursor on the bottom row, read before
                // the scroll; graphics fill with 0. A column off the screen falls back to column
                // 0.
                if (pending == 0)
                    pending_fill = gfx ? 0 : text_cell(row, column < cols ? column : 0)[1];
                ++pending;
            }
        }
        // Text that ends in line feeds still has scrolls waiting here.
        flush();
        set_cursor_word(page, uint8_t(row), uint8_t(column));
        pc_video_changed();
        // The tone comes last, so the cursor and the screen are up to date while it sounds.
        if (bell) beep();
    }
}

void vid_teletype(uint8_t character, uint8_t page, uint8_t color) {
    const char c = char(character);
    vid_teletype_string(&c, 1, page, color);
}

void vid_get_mode(uint8_t& mode, uint8_t& cols, uint8_t& page) {
    video_service_entry();
    mode = uint8_t(current_mode() | (bda_read8(bda::ega_info) & 0x80));
    cols = columns();
    page = active_page();
}

void vid_set_palette_register(uint8_t reg, uint8_t value) {
    video_service_entry();
    // Register numbers of 16 and above are ignored.
    if (reg < 16) pc.ega_palette[reg] = value;
    pc_video_changed();
}

FarPtr vid_font_pointer(uint8_t which, uint16_t& bytes_per_char) {
    video_service_entry();
    switch (which) {
        case 0:
            bytes_per_char = bda_read16(bda::char_height);
            // The vector holds the offset first and the segment second, the reverse of FarPtr.
            // Vector 1Fh is the table that cga_glyph uses for codes from 128.
            return {mem_read16(0, 0x1F * 4 + 2), mem_read16(0, 0x1F * 4)};
        case 1:
            bytes_per_char = bda_read16(bda::char_height);
            return {mem_read16(0, 0x43 * 4 + 2), mem_read16(0, 0x43 * 4)};
        case 2:
            bytes_per_char = 14;
            return {video_rom_segment, rom_font8x14_offset};
        case 3:
            bytes_per_char = 8;
            return {video_rom_segment, rom_font8x8_offset};
        case 4:
            bytes_per_char = 8;
            // The upper half of the 8x8 table: 128 glyphs of 8 bytes, 1024 bytes in.
            return {video_rom_segment, uint16_t(rom_font8x8_offset + 128 * 8)};
        case 5:
        case 7:  // the 9-pixel alternates: none; the 8-pixel tables stand in
            bytes_per_char = which == 5 ? 14 : 16;
            return {video_rom_segment, which == 5 ? rom_font8x14_offset : rom_font8x16_offset};
        case 6:
            bytes_per_char = 16;
            return {video_rom_segment, rom_font8x16_offset};
        default:
            bytes_per_char = bda_read16(bda::char_height);
            return {0, 0};
    }
}
