/*
 * Draws lines, filled boxes, ellipses and bitmap text straight into CGA video memory at two bits a
 * pixel, and switches the video modes that show it. Public calls turn world coordinates into
 * device coordinates when world mode is on, pass them to the device-level helpers, and end in plot
 * or write_run, the two places that change pixels. Mode, viewport, scales, clip rectangle,
 * positions and font slots are all shared through the one global `graphics`. Drawing needs gr_init
 * first for the segment and row size, and gr_set_viewport must come before gr_set_world, which
 * derives the scales from it.
 */
#include "graphics/graphics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "pc/pc.h"
#include "variates/variates.h"  // saturate_int16

// constinit makes the compiler prove that this needs no run-time constructor, so code that runs
// during static initialisation finds it ready.
constinit GraphicsState graphics{};

// Resets the bookkeeping only, font slots and scales included; video memory and the display mode
// stay as they are.
void graphics_reset_for_tests() { graphics = GraphicsState{}; }

namespace {

constexpr uint16_t port_color_select_offset = 5;  // CRT controller base + 5 = 3D9h

bool is_cga_graphics(int16_t mode) { return mode >= 4 && mode <= 6; }

// Drawing writes video memory itself: a held screen write goes first.
uint8_t* video_memory() {
    pc_write_held();
    return mem_ptr(graphics.video_segment, 0);
}

// Even rows lie in one bank and odd rows 2000h bytes further on, each bank holding every second
// row, four pixels to a byte. Pixel (10, 3) is at 2000h + 1 * 80 + 2 once gr_init has set the row
// size. There is no range check, so callers test the point first.
uint32_t pixel_offset(int32_t x, int32_t y) {
    return static_cast<uint32_t>((y & 1) * 0x2000 + (y / 2) * graphics.row_group_bytes + x / 4);
}

bool on_screen(int32_t x, int32_t y) {
    return x >= 0 && x < gr_screen_width && y >= 0 && y < gr_screen_height;
}

// The clip rectangle includes its edges. The screen test follows even when clipping is on, because
// the rectangle may reach past the screen and an outside point would be written to a wrong byte.
void plot(int32_t x, int32_t y, uint8_t colour) {
    if (graphics.clip &&
        (x < graphics.cx0 || x > graphics.cx1 || y < graphics.cy0 || y > graphics.cy1))
        return;
    if (!on_screen(x, y)) return;
    uint8_t& b = video_memory()[pixel_offset(x, y)];
    // The leftmost pixel of a byte sits in its top two bits: x = 10 gives x & 3 = 2 and a shift of
    // 2. The other three pixels of the byte are kept.
    const int shift = 6 - 2 * (x & 3);
    b = static_cast<uint8_t>((b & ~(0x03 << shift)) | ((colour & 0x03) << shift));
}

// A horizontal run on one row, already inside the screen: whole bytes of the
// colour's pattern, masked at the partial bytes at either end.
void write_run(int32_t y, int32_t xa, int32_t xb, uint8_t colour) {
    uint8_t* row = video_memory() + pixel_offset(0, y);
    // Multiplying by 55h copies the two colour bits into all four pixels: colour 2 gives AAh.
    const uint8_t pattern = static_cast<uint8_t>((colour & 3) * 0x55);
    int32_t x = xa;
    // For a run from 3 to 12 this loop plots pixel 3, the memset below covers 4 to 11 as two whole
    // bytes, and the last loop plots 12. Only the end pixels go through plot and its checks, so
    // the caller must already have cut the run to the bounds.
    while (x <= xb && (x & 3) != 0) {
        plot(x, y, colour);
        ++x;
    }
    if (x + 3 <= xb) {
        const int32_t bytes = (xb + 1 - x) / 4;
        std::memset(row + x / 4, pattern, static_cast<size_t>(bytes));
        x += bytes * 4;
    }
    for (; x <= xb; ++x) plot(x, y, colour);
}

// The clip rectangle when clipping is on, always cut to the screen.
struct Bounds {
    int32_t x0, y0, x1, y1;
};

// When the clip rectangle misses the screen the result is empty, with x0 > x1 or y0 > y1; callers
// must test for that before they write.
Bounds drawing_bounds() {
    Bounds b{0, 0, gr_screen_width - 1, gr_screen_height - 1};
    if (graphics.clip) {
        b.x0 = std::max<int32_t>(b.x0, graphics.cx0);
        b.y0 = std::max<int32_t>(b.y0, graphics.cy0);
        b.x1 = std::min<int32_t>(b.x1, graphics.cx1);
        b.y1 = std::min<int32_t>(b.y1, graphics.cy1);
    }
    return b;
}

// World to device for one axis. The difference is integer, the product
// single precision; NaN (an empty world window) reports failure.
bool world_axis(int32_t v, int16_t w0, float s, int16_t v0, int16_t& out) {
    // The offset is truncated toward zero before the viewport origin is added: v = 151, w0 = 100,
    // s = 0.5 and v0 = 10 give 25 + 10 = 35. An infinite scale times a zero difference is NaN and
    // fails; with any other difference it saturates to a point far off the screen.
    const float product = static_cast<float>(v - w0) * s;
    out = saturate_int16(std::trunc(static_cast<double>(product)) + v0);
    return !std::isnan(product);
}

// Both axes are worked out before the results are joined, so dx and dy are set even on failure.
// The inputs are copies, which lets a caller pass the same variables as input and output.
bool to_device(int32_t x, int32_t y, int16_t& dx, int16_t& dy) {
    const bool okx = world_axis(x, graphics.wx0, graphics.sx, graphics.vx0, dx);
    const bool oky = world_axis(y, graphics.wy0, graphics.sy, graphics.vy0, dy);
    return okx && oky;
}

// Single-precision division that spells out the IEEE results for a zero
// divisor rather than leaving them to the compiler.
float divide(float num, float den) {
    if (den == 0.0f) {
        if (num == 0.0f || std::isnan(num)) return std::numeric_limits<float>::quiet_NaN();
        return num > 0 ? std::numeric_limits<float>::infinity()
                       : -std::numeric_limits<float>::infinity();
    }
    return num / den;
}

// A world window of zero width gives an infinite scale, or NaN when the viewport has no width
// either; world_axis deals with both.
float scale_factor(int32_t num, int32_t den) {
    return divide(static_cast<float>(num), static_cast<float>(den));
}

// Swapping the ends so that x only grows makes a line cover the same pixels whichever end is given
// first. Horizontal and vertical lines are cut to the bounds beforehand; sloped ones are walked in
// full and rely on plot to drop the outside pixels, so that clipping never changes their slope.
void device_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour) {
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int32_t dx = x2 - x1;
    const int32_t dy = std::abs(y2 - y1);
    const int32_t ystep = y2 >= y1 ? 1 : -1;
    if (dy == 0) {
        const Bounds b = drawing_bounds();
        if (y1 < b.y0 || y1 > b.y1) return;
        const int32_t xa = std::max(x1, b.x0), xb = std::min(x2, b.x1);
        if (xa <= xb) write_run(y1, xa, xb, colour);
        return;
    }
    if (dx == 0) {
        const Bounds b = drawing_bounds();
        if (x1 < b.x0 || x1 > b.x1) return;
        const int32_t ya = std::max(std::min(y1, y2), b.y0);
        const int32_t yb = std::min(std::max(y1, y2), b.y1);
        for (int32_t y = ya; y <= yb; ++y) plot(x1, y, colour);
        return;
    }
    int32_t x = x1, y = y1;
    if (dx == dy) {
        for (int32_t i = 0; i <= dx; ++i, ++x, y += ystep) plot(x, y, colour);
        return;
    }
    // Integer error stepping: the longer axis moves every time, the shorter one when the error
    // passes half. For dx = 5 and dy = 2 the error after each step is 2, -1, 1, -2, 0, which puts
    // the six pixels on rows 0, 0, 1, 1, 2, 2.
    int32_t e = 0;
    if (dy < dx) {
        for (int32_t i = 0; i <= dx; ++i) {
            plot(x, y, colour);
            ++x;
            e += dy;
            if (e > dx / 2) {
                e -= dx;
                y += ystep;
            }
        }
    } else {
        for (int32_t i = 0; i <= dy; ++i) {
            plot(x, y, colour);
            y += ystep;
            e += dx;
            if (e > dy / 2) {
                e -= dy;
                ++x;
            }
        }
    }
}

// Mirrors one point into the four quadrants; the tests skip mirror images that would fall on the
// same pixel when the point lies on an axis.
void plot4(int32_t cx, int32_t cy, int32_t x, int32_t y, uint8_t colour) {
    plot(cx + x, cy + y, colour);
    if (x != 0) plot(cx - x, cy + y, colour);
    if (y != 0) plot(cx + x, cy - y, colour);
    if (x != 0 && y != 0) plot(cx - x, cy - y, colour);
}

// The outline of x^2 + k y^2 = r^2: one point per row where the curve is
// steep and one per column where it is shallow; together they close it.
void device_ellipse(int32_t cx, int32_t cy, int32_t r, uint8_t colour) {
    // k is the squared ratio of the half-axes: an aspect_ba of 1440 gives 1.44, so r = 60 is 60
    // wide and 50 high on each side of the centre. A zero ratio would divide by zero in the column
    // loop and is taken as 1.
    double k = std::fabs(static_cast<double>(graphics.aspect_ba)) / 1000.0;
    if (k == 0.0) k = 1.0;
    const double r2 = static_cast<double>(r) * r;
    int32_t last_x = r;
    // With r = 10 and k = 1, rows 0 to 8 give x = 10, 10, 10, 10, 9, 9, 8, 7, 6. Row 9 would jump
    // to 4, so the loop stops with last_x = 6 and the columns 0 to 6 close the gap. As last_x
    // never exceeds r, the square root below stays real. r must not be negative; zero plots just
    // the centre.
    for (int32_t y = 0; k * y * y <= r2; ++y) {
        const int32_t x = static_cast<int32_t>(std::lround(std::sqrt(r2 - k * y * y)));
        if (last_x - x > 1 && y > 0) break;  // shallow from here: columns take over
        plot4(cx, cy, x, y, colour);
        last_x = x;
    }
    for (int32_t x = 0; x <= last_x; ++x) {
        const int32_t y = static_cast<int32_t>(std::lround(std::sqrt((r2 - double(x) * x) / k)));
        plot4(cx, cy, x, y, colour);
    }
}

// ---------------------------------------------------------------- fonts

struct RomFont {
    // Must be in upper case, since gr_load_font compares it with the upper-cased request.
    const char* name;
    int8_t bios_font;  // service 11h/30h font number; -1: the fixed ROM table
    // last_index is the highest valid glyph index, not the number of glyphs.
    uint8_t height, baseline, last_index;
};

constexpr RomFont rom_fonts[] = {
    {"IBMROM", -1, 8, 6, 127},
    {"EGA8X8", 3, 8, 6, 255},
    {"EGA8X14", 2, 14, 12, 255},
    {"VGA8X16", 6, 16, 14, 255},
};

std::string upper(const char* s) {
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char above 127 can be.
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool ends_with(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The leftmost pixel is the top bit of the first byte in a row: column 10 is byte 1, mask 20h. The
// index must already have passed glyph_index.
bool glyph_bit(const GrFont& f, int32_t index, int32_t r, int32_t c) {
    const uint8_t b = f.glyphs[index * f.bytes_per_glyph + r * f.bytes_per_row + c / 8];
    return (b & (0x80 >> (c & 7))) != 0;
}

// Draws glyph `index` with its turned cell's top row at y - baseline.
void draw_glyph(const GrFont& f, int32_t index, int32_t x, int32_t y, uint8_t colour,
                int16_t rotation) {
    const int32_t w = f.cell_width, h = f.cell_height;
    const int32_t top = y - f.baseline;
    for (int32_t r = 0; r < h; ++r) {
        for (int32_t c = 0; c < w; ++c) {
            // Only set bits are drawn, so the background shows through the rest of the cell.
            if (!glyph_bit(f, index, r, c)) continue;
            // The values are quarter turns clockwise times two: 2 sends the glyph's top row to the
            // right-hand column, 4 turns it upside down, 6 sends the top row to the left-hand
            // column. In each case the turned cell starts at x and top, so no offset is negative.
            switch (rotation) {
                case 0:
                    plot(x + c, top + r, colour);
                    break;
                case 2:
                    plot(x + h - 1 - r, top + c, colour);
                    break;
                case 4:
                    plot(x + w - 1 - c, top + h - 1 - r, colour);
                    break;
                case 6:
                    plot(x + r, top + w - 1 - c, colour);
                    break;
            }
        }
    }
}

bool valid_rotation(int16_t rotation) {
    return rotation == 0 || rotation == 2 || rotation == 4 || rotation == 6;
}

// Gives 0 for a slot with a font in it; gr_char and gr_text hand the negative codes on unchanged.
int16_t check_slot(int16_t slot) {
    if (slot < 0 || slot >= gr_font_slots) return -2;
    if (graphics.fonts[slot].glyphs == nullptr) return -3;
    return 0;
}

bool glyph_index(const GrFont& f, int32_t character, int32_t& index) {
    // The index counts from the font's first character, so a code below first_char turns negative
    // and is refused.
    index = character - f.first_char;
    return index >= 0 && index <= f.last_index;
}

}  // namespace

// ---------------------------------------------------------------- modes

void gr_init() {
    graphics.builtin_driver = true;
    graphics.video_segment = video_segment_color;
    // One row of 320 pixels at four to a byte.
    graphics.row_group_bytes = 80;
}

// For modes 4 and 5 the palette number alone chooses the BIOS mode: mode 5 with palette 0 sets
// mode 4, and current_mode records what was really set. Other graphics modes return 0 and change
// nothing.
int16_t gr_set_mode(int16_t mode, int16_t palette, int16_t background) {
    if ((mode >= 0 && mode <= 3) || mode == 7) {
        vid_set_mode(static_cast<uint8_t>(mode));
        graphics.current_mode = mode;
        pc_video_changed();
        return 0;
    }
    if (mode != 4 && mode != 5) return 0;  // the program uses no other mode

    struct Variant {
        uint8_t bios_mode;
        int8_t cga_palette;  // -1: service 0Bh palette not set
        uint8_t select;      // added to the background
        uint8_t regs[3];     // palette registers 1-3, rgbRGB
    };
    static constexpr Variant variants[8] = {
        {4, 0, 0x00, {2, 4, 6}},    {4, 0, 0x10, {50, 20, 62}},  {4, 1, 0x20, {3, 5, 7}},
        {4, 1, 0x30, {27, 61, 63}}, {5, -1, 0x00, {3, 4, 7}},    {5, -1, 0x10, {27, 20, 63}},
        {5, -1, 0x00, {3, 4, 7}},   {5, -1, 0x10, {27, 20, 63}},
    };
    // Variants above 7 follow the pattern of 4-7.
    const int index = (palette >= 0 && palette <= 7) ? palette : 4 + (palette & 1);
    const Variant& v = variants[index];
    const uint8_t bg = static_cast<uint8_t>(background);

    // With the colour adapter's base of 3D4h this is 3D9h. The base is read before the mode is
    // set.
    const uint16_t select_port =
        static_cast<uint16_t>(mem_read16(bda::segment, bda::crtc_base) + port_color_select_offset);
    vid_set_mode(v.bios_mode);
    graphics.current_mode = v.bios_mode;
    vid_set_palette(0, bg);
    if (v.cga_palette >= 0) vid_set_palette(1, static_cast<uint8_t>(v.cga_palette));
    // The low bits carry the background and the variant adds its bits above them: background 1
    // with variant 3 gives 31h.
    const uint8_t select = static_cast<uint8_t>(bg + v.select);
    port_out(select_port, select);
    const uint8_t regs[4] = {bg, v.regs[0], v.regs[1], v.regs[2]};
    // The registers are loaded after the palette services, so the values from the table are the
    // ones that stay. The copy in `graphics` records them.
    for (uint8_t r = 0; r < 4; ++r) {
        vid_set_palette_register(r, regs[r]);
        graphics.palette_registers[r] = regs[r];
    }
    // Writing the port directly bypasses the BIOS, so its own record of the colour select value is
    // set to match.
    mem_write8(bda::segment, bda::color_select, select);
    pc_video_changed();
    return 0;
}

namespace {

// Every page number other than the visible one leads to the same alternate segment. Callers turn
// the null result into -2.
uint8_t* page_memory(int16_t page) {
    pc_write_held();
    if (page == graphics.visible_page) return mem_ptr(graphics.video_segment, 0);
    // With no alternate page set the segment would be 0: the interrupt
    // vectors and the BIOS data area, which a restore must never overwrite.
    if (graphics.alternate_page_segment == 0) return nullptr;
    return mem_ptr(graphics.alternate_page_segment, 0);
}

}  // namespace

// The buffer must have room for gr_page_bytes. Returns -1 for a page outside 0 to 7, and -2
// outside the CGA graphics modes or when the page has no memory.
int16_t gr_page_save(int16_t page, uint8_t* buffer) {
    if (page < 0 || page > 7) return -1;
    if (!is_cga_graphics(graphics.current_mode)) return -2;
    const uint8_t* src = page_memory(page);
    if (src == nullptr) return -2;
    std::memcpy(buffer, src, gr_page_bytes);
    return 0;
}

int16_t gr_page_restore(int16_t page, const uint8_t* buffer) {
    if (page < 0 || page > 7) return -1;
    if (!is_cga_graphics(graphics.current_mode)) return -2;
    uint8_t* dst = page_memory(page);
    if (dst == nullptr) return -2;
    std::memcpy(dst, buffer, gr_page_bytes);
    pc_video_changed();
    return 0;
}

// ---------------------------------------------------------------- world coordinates

void gr_set_viewport(int16_t vx0, int16_t vy0, int16_t vx1, int16_t vy1) {
    graphics.vx0 = vx0;
    graphics.vy0 = vy0;
    graphics.vx1 = vx1;
    graphics.vy1 = vy1;
    graphics.cx0 = vx0;
    graphics.cy0 = vy0;
    graphics.cx1 = vx1;
    graphics.cy1 = vy1;
}

void gr_set_world(int16_t wx0, int16_t wy0, int16_t wx1, int16_t wy1) {
    graphics.wx0 = wx0;
    graphics.wy0 = wy0;
    graphics.wx1 = wx1;
    graphics.wy1 = wy1;
    // Viewport extent over world extent: 0 to 319 shown for a world of 0 to 638 gives 0.5. A world
    // whose ends run the other way gives a negative scale and so flips the axis.
    graphics.sx = scale_factor(int32_t{graphics.vx1} - graphics.vx0, int32_t{wx1} - wx0);
    graphics.sy = scale_factor(int32_t{graphics.vy1} - graphics.vy0, int32_t{wy1} - wy0);
}

void gr_set_aspect(int16_t a, int16_t b) {
    graphics.aspect_a = a;
    graphics.aspect_b = b;
    // A zero would divide by zero: such a side keeps a square pixel.
    graphics.aspect_ab = b != 0 ? int32_t{a} * 1000 / b : 1000;
    graphics.aspect_ba = a != 0 ? int32_t{b} * 1000 / a : 1000;
}

void gr_use_world(int16_t on) {
    if (on != 0) {
        graphics.world = 1;
        // World mode always clips, and the setting it replaces is kept for switching back. Pair
        // the calls: a second "on" saves the forced 1 over the earlier setting.
        graphics.saved_clip = graphics.clip;
        graphics.clip = 1;
    } else {
        graphics.world = 0;
        // -1 marks that no clip setting has been saved, so the current one stays.
        if (graphics.saved_clip != -1) graphics.clip = graphics.saved_clip;
    }
}

void gr_world_to_device(int16_t x, int16_t y, int16_t& dx, int16_t& dy) { to_device(x, y, dx, dy); }

void gr_device_to_world(int16_t dx, int16_t dy, int16_t& x, int16_t& y) {
    // Truncation comes after the origin is added, and the trip is not exact: with a scale of 0.5
    // and both origins 0, world 5 becomes device 2 and comes back as 4.
    const float fx = divide(static_cast<float>(int32_t{dx} - graphics.vx0), graphics.sx) +
                     static_cast<float>(graphics.wx0);
    const float fy = divide(static_cast<float>(int32_t{dy} - graphics.vy0), graphics.sy) +
                     static_cast<float>(graphics.wy0);
    x = saturate_int16(std::trunc(static_cast<double>(fx)));
    y = saturate_int16(std::trunc(static_cast<double>(fy)));
}

// Uses the horizontal scale only and drops the sign: -40 at a scale of 0.5 gives 20.
void gr_scale_length(int16_t length, int16_t& out) {
    const float product = static_cast<float>(length) * graphics.sx;
    // NaN and -32768 both become 32767: a length off every screen.
    const int32_t v = saturate_int16(std::trunc(static_cast<double>(product)));
    out = static_cast<int16_t>(std::min<int32_t>(std::abs(v), 32767));
}

// ---------------------------------------------------------------- drawing

void gr_set_position(int16_t x, int16_t y) {
    graphics.line_x = x;
    graphics.line_y = y;
}

void gr_line_to(int16_t x, int16_t y, int16_t colour) {
    // Runs from the new point back to the old one, which device_line makes equivalent. The
    // position moves on even when nothing could be drawn.
    gr_line(x, y, graphics.line_x, graphics.line_y, colour);
    graphics.line_x = x;
    graphics.line_y = y;
}

void gr_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    if (graphics.world) {
        int16_t ax, ay, bx, by;
        const bool a_ok = to_device(x1, y1, ax, ay);
        const bool b_ok = to_device(x2, y2, bx, by);
        // An end that has no device position drops the whole line.
        if (!a_ok || !b_ok) return;
        x1 = ax, y1 = ay, x2 = bx, y2 = by;
    }
    device_line(x1, y1, x2, y2, static_cast<uint8_t>(colour & 3));
    pc_video_changed();
}

void gr_fill_box(int16_t x, int16_t y, int16_t width, int16_t height, int16_t colour) {
    // The far corner is included: x = 10 with width 5 fills columns 10 to 15. The sums are 32-bit
    // so that they cannot wrap, and a negative width or height is put right by the swaps below.
    int32_t x0 = x, y0 = y, x1 = int32_t{x} + width, y1 = int32_t{y} + height;
    if (graphics.world) {
        int16_t ax, ay, bx, by;
        const bool a_ok = to_device(x0, y0, ax, ay);
        const bool b_ok = to_device(x1, y1, bx, by);
        if (!a_ok || !b_ok) return;
        x0 = ax, y0 = ay, x1 = bx, y1 = by;
    }
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    const Bounds b = drawing_bounds();
    x0 = std::max(x0, b.x0);
    x1 = std::min(x1, b.x1);
    y0 = std::max(y0, b.y0);
    y1 = std::min(y1, b.y1);
    // Only the columns need this test; an empty range of rows makes the loop below run zero times.
    if (x0 > x1) return;
    // Clipping is switched off so that plot does not test the end pixels again, and must be put
    // back on the way out.
    const int16_t saved_clip = graphics.clip;
    graphics.clip = 0;  // already inside the bounds
    for (int32_t row = y0; row <= y1; ++row)
        write_run(row, x0, x1, static_cast<uint8_t>(colour & 3));
    graphics.clip = saved_clip;
    pc_video_changed();
}

int16_t gr_ellipse(int16_t x, int16_t y, int16_t r, int16_t colour) {
    int32_t cx = x, cy = y, radius = r;
    if (graphics.world) {
        int16_t dx, dy, dr;
        if (!to_device(x, y, dx, dy)) return 0;
        // The radius follows the horizontal scale; the height comes from the aspect ratio, not
        // from the vertical scale.
        gr_scale_length(r, dr);
        cx = dx, cy = dy, radius = dr;
    }
    device_ellipse(cx, cy, std::abs(radius), static_cast<uint8_t>(colour & 3));
    pc_video_changed();
    return 0;
}

void gr_move_to(int16_t x, int16_t y) {
    // Converts now, unlike gr_set_position, because gr_text advances this position in device
    // pixels.
    if (graphics.world) to_device(x, y, x, y);
    graphics.text_x = x;
    graphics.text_y = y;
}

// Takes device coordinates whatever the world mode and ignores clipping. A point off the screen
// reads as 0, the same as colour 0.
uint8_t gr_get_pixel(int16_t x, int16_t y) {
    if (!on_screen(x, y)) return 0;
    const int shift = 6 - 2 * (x & 3);
    return static_cast<uint8_t>((video_memory()[pixel_offset(x, y)] >> shift) & 3);
}

// ---------------------------------------------------------------- graphic text

int16_t gr_load_font(int16_t slot, const char* name) {
    if (slot < 0 || slot >= gr_font_slots) return -1;
    GrFont& f = graphics.fonts[slot];
    if (f.glyphs != nullptr) return -2;
    const std::string key = upper(name);
    for (const RomFont& rom : rom_fonts) {
        if (key != rom.name) continue;
        GrFont font{};
        font.baseline = rom.baseline;
        font.last_index = rom.last_index;
        font.first_char = 0;
        font.proportional = 0;
        font.cell_width = 8;
        font.cell_height = rom.height;
        font.bytes_per_row = 1;
        font.bytes_per_glyph = rom.height;
        font.blank_advance = 8;
        font.spacing = 0;
        font.line_height = rom.height;
        if (rom.bios_font < 0) {
            // The glyphs are used where they lie, not copied, so the slot owns no memory.
            font.glyphs = mem_ptr(rom_font_segment, rom_font_offset);
        } else {
            uint16_t bytes_per_char = 0;
            const FarPtr p = vid_font_pointer(static_cast<uint8_t>(rom.bios_font), bytes_per_char);
            font.glyphs = mem_ptr(p.segment, p.offset);
        }
        f = font;
        return 0;
    }
    // The endings are compared without a dot, so any name that merely ends in these letters
    // passes.
    if (!(ends_with(key, "FY") || ends_with(key, "FYI") || ends_with(key, "SET") ||
          ends_with(key, "ESI") || ends_with(key, "GEN")))
        return -4;
    std::FILE* file = std::fopen(dos_to_host_path(name).c_str(), "rb");
    if (file == nullptr) return -3;
    std::fclose(file);
    return -5;  // no font file format is defined
}

// Returns -1, all bits set, as the true value as soon as one slot is filled, and 0 when none is.
int16_t gr_fonts_loaded() {
    for (const GrFont& f : graphics.fonts)
        if (f.glyphs != nullptr) return -1;
    return 0;
}

int16_t gr_text_width(int16_t slot, const char* text, int16_t vertical, int16_t count) {
    if (slot < 0 || slot >= gr_font_slots) return -1;
    const GrFont& f = graphics.fonts[slot];
    if (f.glyphs == nullptr) return -2;
    if (count <= 0) return 0;
    int32_t total = 0;
    if (vertical != 0) {
        total = int32_t{count} * f.cell_height + (int32_t{count} - 1) * f.line_height;
    } else if (!f.proportional) {
        // Spacing goes between characters only: five of width 8 with spacing 1 take 44. This
        // branch never reads the text, so `count` alone decides.
        total = int32_t{count} * f.cell_width + (int32_t{count} - 1) * f.spacing;
    } else {
        for (int16_t i = 0; i < count && text[i] != '\0'; ++i) {
            const uint8_t c = static_cast<uint8_t>(text[i]);
            // The space has to be tested first, since 32 would also pass the range test for
            // `widths`, a table that starts at character 32.
            const int32_t w = (c == ' ')             ? f.blank_advance
                              : (c >= 32 && c < 128) ? f.widths[c - 32]
                                                     : f.cell_width;
            total += w + f.spacing;
        }
        total -= f.spacing;
    }
    return saturate_int16(static_cast<double>(total));
}

// Draws at the given point and leaves the text position alone. Returns 0 without drawing when the
// point has no device position.
int16_t gr_char(int16_t slot, int16_t character, int16_t x, int16_t y, int16_t colour,
                int16_t rotation) {
    if (const int16_t err = check_slot(slot)) return err;
    if (!valid_rotation(rotation)) return -5;
    const GrFont& f = graphics.fonts[slot];
    int32_t index = 0;
    if (!glyph_index(f, character, index)) return -1;
    if (graphics.world && !to_device(x, y, x, y)) return 0;
    const int16_t saved_world = graphics.world;
    graphics.world = 0;
    draw_glyph(f, index, x, y, static_cast<uint8_t>(colour & 3), rotation);
    graphics.world = saved_world;
    pc_video_changed();
    return 0;
}

int16_t gr_text(int16_t slot, const char* text, int16_t direction, int16_t colour,
                int16_t rotation) {
    if (const int16_t err = check_slot(slot)) return err;
    if (!valid_rotation(rotation)) return -5;
    if (direction < 0 || direction > 7) return -4;
    const GrFont& f = graphics.fonts[slot];
    // Pairs of opposites: 0 right, 1 left, 2 down, 3 up, then the diagonals 4 right-up, 5
    // left-down, 6 right-down, 7 left-up. Every odd direction runs left or up, except 5, which
    // runs left and down.
    static constexpr int8_t step_x[8] = {1, -1, 0, 0, 1, -1, 1, -1};
    static constexpr int8_t step_y[8] = {0, 0, 1, -1, -1, 1, 1, -1};
    // A glyph turned by a quarter is as tall as its cell was wide.
    const int32_t extent_y = (rotation == 2 || rotation == 6) ? f.cell_width : f.cell_height;
    const uint8_t col = static_cast<uint8_t>(colour & 3);
    int16_t result = 0;

    // Draws one character at the text position and moves on. A character without a glyph does not
    // advance and makes the result -1, but the rest of the text is still drawn; a missing glyph
    // for the terminator is no error.
    auto one = [&](uint8_t c, bool is_terminator) {
        int32_t index = 0;
        int32_t width = 0;
        if (glyph_index(f, c, index)) {
            draw_glyph(f, index, graphics.text_x, graphics.text_y, col, rotation);
            width = (f.proportional && c >= 32 && c < 128) ? f.widths[c - 32] : f.cell_width;
            if (c == ' ') width = f.blank_advance;
        } else if (c == ' ') {
            width = f.blank_advance;
        } else {
            if (!is_terminator && result == 0) result = -1;
            return;
        }
        const int32_t nx = graphics.text_x + step_x[direction] * (width + f.spacing);
        const int32_t ny = graphics.text_y + step_y[direction] * (extent_y + f.spacing);
        // Saturating keeps a long text that runs off the screen from wrapping round and showing up
        // on the other side.
        graphics.text_x = saturate_int16(nx);
        graphics.text_y = saturate_int16(ny);
    };

    const size_t n = std::strlen(text);
    if (graphics.clip) {
        // The terminating NUL is drawn too, so the position ends one advance
        // past the text.
        for (size_t i = 0; i <= n; ++i) one(static_cast<uint8_t>(text[i]), i == n);
    } else if (direction & 1) {
        // Without clipping, odd directions draw from the last character back, so text that
        // advances leftward still reads from left to right.
        for (size_t i = n; i-- > 0;) one(static_cast<uint8_t>(text[i]), false);
    } else {
        for (size_t i = 0; i < n; ++i) one(static_cast<uint8_t>(text[i]), false);
    }
    pc_video_changed();
    return result;
}
