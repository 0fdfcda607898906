/*
 * Draws with the gr_ calls on the simulated machine's CGA screen and checks what they leave
 * behind: video memory, BIOS data area bytes, fields of the global graphics and pc states, and
 * return codes. The state is global, so the fixture resets it and enters mode 4 before each test,
 * and the text fixture then loads the ROM font on top of that. Expected pictures are written as
 * strings of colour digits, one string per row, or as lists of lit pixels. The last test draws one
 * mixed picture, pins it by a digest and passes it through the PNG writer and reader.
 */
#include "graphics/graphics.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/png/png_write.h"
#include "pc/render.h"
#include "tests/graphics/pixels.h"
#include "tests/support/png_read.h"
#include "tests/support/temp_dir.h"

namespace {

// Gives each test a fresh 320 by 200 four-colour screen. World coordinates and clipping are off
// until a test calls gr_use_world(1), so plain calls take device pixels.
class GraphicsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The mode is set last because both resets would otherwise discard what it stores in the
        // BIOS data area and in graphics.
        pc_reset_for_tests();
        graphics_reset_for_tests();
        gr_init();
        gr_set_mode(4, 2, 0);
    }
};

// The program's chart set-up.
void chart_world() {
    gr_set_viewport(0, 0, 319, 199);
    gr_set_aspect(800, 960);
    // The window is 1560 + 260 = 1820 units wide and 530 + 190 = 720 high, the divisors of the
    // scale factors checked below.
    gr_set_world(-260, -190, 1560, 530);
}

// Takes a colour from 0 to 3. Multiplying by 0x55 copies the two-bit colour into all four pixels
// of a byte, so 2 gives 0xAA. It writes video memory directly, so neither the clip rectangle nor
// the world mapping affects it.
void fill_screen(uint8_t colour) { std::memset(mem_ptr(0xB800, 0), colour * 0x55, gr_page_bytes); }

// The fixture's gr_set_mode(4, 2, 0) must show in three places that have to agree: the BIOS data
// area, the library's own registers and the machine's palette.
TEST_F(GraphicsTest, ChartModeSetsPaletteAndColourSelect) {
    EXPECT_EQ(mem_read8(bda::segment, bda::video_mode), 4);
    EXPECT_EQ(mem_read8(bda::segment, bda::color_select), 0x20);
    EXPECT_EQ(graphics.current_mode, 4);
    const uint8_t want[4] = {0, 3, 5, 7};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(graphics.palette_registers[r], want[r]) << "register " << r;
        EXPECT_EQ(pc.ega_palette[r], want[r]) << "register " << r;
    }
    gr_set_mode(3, 0, 0);
    EXPECT_EQ(mem_read8(bda::segment, bda::video_mode), 3);
    EXPECT_EQ(graphics.current_mode, 3);
}

// The background goes into the low digit of the select byte and the palette choice into the high
// one: palette 3 with background 2 gives 0x32. Palettes 4 to 7 switch to mode 5 although the
// caller asks for mode 4.
TEST_F(GraphicsTest, PaletteVariantsChooseModeSelectAndRegisters) {
    struct Case {
        int16_t palette, background;
        uint8_t mode, select, r1, r2, r3;
    };
    static constexpr Case cases[] = {
        {0, 0, 4, 0x00, 2, 4, 6},    {1, 1, 4, 0x11, 50, 20, 62}, {2, 0, 4, 0x20, 3, 5, 7},
        {3, 2, 4, 0x32, 27, 61, 63}, {4, 0, 5, 0x00, 3, 4, 7},    {5, 0, 5, 0x10, 27, 20, 63},
        {6, 3, 5, 0x03, 3, 4, 7},    {7, 0, 5, 0x10, 27, 20, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "palette " << c.palette);
        gr_set_mode(4, c.palette, c.background);
        EXPECT_EQ(mem_read8(bda::segment, bda::video_mode), c.mode);
        EXPECT_EQ(mem_read8(bda::segment, bda::color_select), c.select);
        EXPECT_EQ(pc.cga_color_select, c.select);
        EXPECT_EQ(graphics.palette_registers[0], c.background);
        EXPECT_EQ(graphics.palette_registers[1], c.r1);
        EXPECT_EQ(graphics.palette_registers[2], c.r2);
        EXPECT_EQ(graphics.palette_registers[3], c.r3);
    }
}

TEST_F(GraphicsTest, ChartColoursRenderAsCyanMagentaLightGrey) {
    // The third and fourth arguments are extents, not counts: 3 covers four columns and 0 covers
    // one row, so the boxes fill columns 0-3, 4-7 and 8-11 of row 0.
    gr_fill_box(0, 0, 3, 0, 1);
    gr_fill_box(4, 0, 3, 0, 2);
    gr_fill_box(8, 0, 3, 0, 3);
    ScreenImage img;
    render_screen(img, true, false);
    ASSERT_TRUE(img.graphics);
    ASSERT_EQ(img.width, 320);
    auto rgb = [&](int x) { return img.palette[img.pixels[x]]; };
    auto is = [](Rgb c, int r, int g, int b) { return c.r == r && c.g == g && c.b == b; };
    // Index 320 * 5 is the first pixel of row 5, which the boxes on row 0 do not touch.
    EXPECT_TRUE(is(rgb(320 * 5), 0, 0, 0));  // background
    const Rgb cyan = rgb(0), magenta = rgb(4), grey = rgb(8);
    // The colours are compared by the relation of their channels, so the test does not depend on
    // exact levels.
    EXPECT_TRUE(cyan.r < cyan.g && cyan.g == cyan.b) << int(cyan.r) << "," << int(cyan.g);
    EXPECT_TRUE(magenta.g < magenta.r && magenta.r == magenta.b);
    EXPECT_TRUE(grey.r == grey.g && grey.g == grey.b && grey.r > 0x80 && grey.r < 0xFF);
}

TEST_F(GraphicsTest, PixelLandsInTheInterleavedByte) {
    gr_line(5, 3, 5, 3, 2);  // odd row: second bank; x % 4 == 1: bits 5-4
    // Row 3 is the second row of the odd bank, hence 80 bytes past 0x2000; column 5 is in byte 1,
    // and colour 2 shifted left by 4 gives 0x20.
    EXPECT_EQ(mem_read8(0xB800, 0x2000 + 80 + 1), 0x20);
    gr_line(318, 198, 318, 198, 3);
    // Row 198 is row 99 of the even bank. Column 318 is in byte 79 with remainder 2, so colour 3
    // sits in bits 3-2 as 0x0C.
    EXPECT_EQ(mem_read8(0xB800, 99 * 80 + 79), 0x0C);
    EXPECT_EQ(set_pixels().size(), 2u);
}

TEST_F(GraphicsTest, ChartWindowMapsWorldToDevice) {
    chart_world();
    // The bit patterns are compared because a factor off by one unit in the last place could move
    // a truncated coordinate by a whole pixel.
    EXPECT_EQ(std::bit_cast<uint32_t>(graphics.sx), std::bit_cast<uint32_t>(319.0f / 1820.0f));
    EXPECT_EQ(std::bit_cast<uint32_t>(graphics.sy), std::bit_cast<uint32_t>(199.0f / 720.0f));
    // The ratios are kept in thousandths and truncated: 800 * 1000 / 960 = 833.3 gives 833, and
    // 960 * 1000 / 800 gives 1200.
    EXPECT_EQ(graphics.aspect_ab, 833);
    EXPECT_EQ(graphics.aspect_ba, 1200);
    struct Case {
        int16_t x, y, dx, dy;
    };
    // World (0, 0) gives 260 * 319 / 1820 = 45.6 and 190 * 199 / 720 = 52.5, truncated to 45 and
    // 52. The last two rows are the window's corners, which must meet the screen's corners
    // exactly.
    static constexpr Case cases[] = {
        {0, 0, 45, 52}, {100, 100, 63, 80}, {-260, -190, 0, 0}, {1560, 530, 319, 199}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "world " << c.x << "," << c.y);
        int16_t dx = 0, dy = 0;
        gr_world_to_device(c.x, c.y, dx, dy);
        EXPECT_EQ(dx, c.dx);
        EXPECT_EQ(dy, c.dy);
        // Both directions truncate: the round trip may lose a pixel, never more.
        int16_t wx = 0, wy = 0, rx = 0, ry = 0;
        gr_device_to_world(dx, dy, wx, wy);
        gr_world_to_device(wx, wy, rx, ry);
        EXPECT_LE(std::abs(rx - dx), 1);
        EXPECT_LE(std::abs(ry - dy), 1);
    }
    int16_t len = 0;
    gr_scale_length(-100, len);
    EXPECT_EQ(len, 17);  // |trunc(-100 * 319 / 1820)|
}

// Results beyond 16 bits must stop at the nearest limit. A wrapped coordinate would change sign
// and put a far-off shape back on the screen.
TEST_F(GraphicsTest, WorldConversionsSaturateInsteadOfWrapping) {
    gr_set_viewport(0, 0, 319, 199);
    gr_set_world(0, 0, 1, 1);  // 319 and 199 pixels per world unit
    int16_t dx = 0, dy = 0;
    gr_world_to_device(32767, -32768, dx, dy);
    EXPECT_EQ(dx, 32767);
    EXPECT_EQ(dy, -32768);
    int16_t len = 0;
    gr_scale_length(-32768, len);
    // A length is returned without its sign, so even the most negative input ends at the positive
    // limit.
    EXPECT_EQ(len, 32767);
    // 200 * 319 = 63800, which is already too large for 16 bits.
    gr_scale_length(200, len);
    EXPECT_EQ(len, 32767);
    // A box and a circle with saturated corners stay within the screen.
    gr_use_world(1);
    gr_fill_box(0, 0, 30000, 30000, 1);
    EXPECT_EQ(gr_get_pixel(319, 199), 1);
    EXPECT_EQ(gr_ellipse(0, 0, 30000, 2), 0);

    // A one-pixel viewport gives zero scale factors: back to world saturates.
    gr_use_world(0);
    gr_set_viewport(5, 5, 5, 5);
    gr_set_world(0, 0, 100, 100);
    struct Case {
        int16_t d, w;
    };
    // Going back divides by the zero scale: 1 / 0 is plus infinity and gives 32767, -1 / 0 is
    // minus infinity and gives -32768, and 0 / 0 at the viewport's own point is NaN, which also
    // gives -32768.
    static constexpr Case cases[] = {{6, 32767}, {4, -32768}, {5, -32768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "device " << c.d);
        int16_t wx = 0, wy = 0;
        gr_device_to_world(c.d, c.d, wx, wy);
        EXPECT_EQ(wx, c.w);
        EXPECT_EQ(wy, c.w);
    }
}

// NaN coordinates must become one fixed value, INT16_MIN, far off the screen. The calls then
// report success as usual but light no pixel.
TEST_F(GraphicsTest, EmptyWorldWindowGivesNanAndDrawsNothing) {
    // The viewport has to be a single point as well, since a wider one over an empty world window
    // would give infinity instead of NaN.
    gr_set_viewport(10, 10, 10, 10);
    gr_set_world(5, 5, 5, 5);  // 0 / 0
    ASSERT_TRUE(std::isnan(graphics.sx));
    int16_t dx = 0, dy = 0;
    gr_world_to_device(5, 5, dx, dy);
    EXPECT_EQ(dx, INT16_MIN);
    EXPECT_EQ(dy, INT16_MIN);
    gr_use_world(0);
    gr_set_viewport(0, 0, 319, 199);  // clip rectangle: the whole screen
    gr_use_world(1);
    gr_line(5, 5, 100, 100, 3);
    gr_fill_box(5, 5, 10, 10, 3);
    gr_ellipse(5, 5, 10, 3);
    // With a font loaded, the empty screen at the end comes from the coordinates and not from a
    // refusal for lack of a font.
    EXPECT_EQ(gr_load_font(0, "IBMROM"), 0);
    EXPECT_EQ(gr_char(0, 'A', 5, 5, 3, 0), 0);
    gr_move_to(5, 5);
    EXPECT_EQ(graphics.text_x, INT16_MIN);
    EXPECT_EQ(gr_text(0, "AB", 0, 3, 0), 0);
    EXPECT_TRUE(set_pixels().empty());
}

TEST_F(GraphicsTest, WorldModeClipsToTheViewportAndDeviceModeDoesNot) {
    gr_set_viewport(50, 50, 150, 150);
    // With world and viewport equal, a point keeps its numbers in both systems, so a difference
    // between the two modes can only come from clipping.
    gr_set_world(50, 50, 150, 150);  // identity
    gr_use_world(1);
    gr_line(0, 100, 300, 100, 1);  // horizontal
    gr_line(100, 0, 100, 199, 2);  // vertical
    gr_line(0, 0, 199, 199, 3);    // diagonal, clipped pixel by pixel
    for (auto [x, y] : set_pixels()) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_TRUE(x >= 50 && x <= 150 && y >= 50 && y <= 150);
    }
    EXPECT_EQ(gr_get_pixel(50, 100), 1);
    EXPECT_EQ(gr_get_pixel(150, 100), 1);
    EXPECT_EQ(gr_get_pixel(100, 150), 2);
    EXPECT_EQ(gr_get_pixel(150, 150), 3);
    gr_use_world(0);
    // Leaving world mode switches clipping off too, which is why the next line may run outside the
    // viewport.
    EXPECT_EQ(graphics.clip, 0);
    gr_line(0, 10, 300, 10, 1);
    EXPECT_EQ(gr_get_pixel(0, 10), 1);
    EXPECT_EQ(gr_get_pixel(300, 10), 1);
    // Off the screen is never written, clipping or not.
    gr_line(-10, 20, 400, 20, 2);
    EXPECT_EQ(gr_get_pixel(319, 20), 2);
    EXPECT_EQ(gr_get_pixel(0, 21), 0);  // the next row group did not catch the overflow
}

TEST_F(GraphicsTest, LineStepsByTheHalvedErrorTerm) {
    gr_line(0, 0, 5, 2, 1);
    // An error term that starts at 5 / 2 = 2 and loses 2 per column falls below zero at columns 2
    // and 4, where the row changes. Starting from another value would move these steps.
    EXPECT_EQ(region(0, 0, 5, 2), (std::vector<std::string>{"110000", "001100", "000011"}));
    fill_screen(0);
    gr_line(0, 5, 2, 0, 1);  // y-major, rising
    EXPECT_EQ(region(0, 0, 2, 5),
              (std::vector<std::string>{"001", "001", "010", "010", "100", "100"}));
}

// Swapping the end points must not change a single pixel, so a line can be erased by drawing it in
// the other direction in the background colour.
TEST_F(GraphicsTest, LinesHitBothEndsAndDrawTheSameEitherWay) {
    struct Case {
        int16_t x1, y1, x2, y2;
    };
    static constexpr Case cases[] = {{10, 10, 200, 10}, {30, 190, 30, 5},  {0, 0, 199, 199},
                                     {300, 10, 20, 60}, {40, 150, 60, 20}, {17, 3, 18, 190},
                                     {5, 100, 314, 101}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
        fill_screen(0);
        gr_line(c.x1, c.y1, c.x2, c.y2, 3);
        const auto forward = set_pixels();
        fill_screen(0);
        gr_line(c.x2, c.y2, c.x1, c.y1, 3);
        EXPECT_EQ(set_pixels(), forward);
        EXPECT_EQ(gr_get_pixel(c.x1, c.y1), 3);
        EXPECT_EQ(gr_get_pixel(c.x2, c.y2), 3);
        // A line has one pixel per step along its longer axis, both ends included: from (300, 10)
        // to (20, 60) that is 280 + 1 = 281.
        const int major = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1));
        EXPECT_EQ(forward.size(), static_cast<size_t>(major + 1));
        // Connected: consecutive points along the major axis touch.
        std::set<std::pair<int, int>> pts(forward.begin(), forward.end());
        for (auto [x, y] : forward) {
            int neighbours = 0;
            for (int ddx = -1; ddx <= 1; ++ddx)
                for (int ddy = -1; ddy <= 1; ++ddy)
                    if ((ddx || ddy) && pts.count({x + ddx, y + ddy})) ++neighbours;
            EXPECT_GE(neighbours, 1);
        }
    }
}

TEST_F(GraphicsTest, LineToDrawsBackToTheStoredPosition) {
    gr_set_position(10, 10);
    gr_line_to(20, 10, 1);
    EXPECT_EQ(graphics.line_x, 20);
    // Column 9 and column 21 are read as well, to show that the line covers exactly columns 10 to
    // 20.
    EXPECT_EQ(region(9, 10, 21, 10)[0], "0111111111110");
    gr_line_to(20, 15, 2);
    // The second line starts where the first one ended. Its region begins at row 11 because both
    // lines share the pixel at (20, 10).
    EXPECT_EQ(region(20, 11, 20, 15), (std::vector<std::string>{"2", "2", "2", "2", "2"}));
    EXPECT_EQ(graphics.line_y, 15);
}

TEST_F(GraphicsTest, FillBoxClearsRowsZeroToTwentyFourAcrossTheScreen) {
    fill_screen(3);
    // An extent of 320 reaches column 320, one past the last. That column has to be dropped: in
    // memory it is the first pixel of the next row in the same bank, two screen rows down.
    gr_fill_box(0, 0, 320, 24, 0);
    for (int y = 0; y <= 24; ++y) EXPECT_EQ(region(0, y, 319, y)[0], std::string(320, '0')) << y;
    EXPECT_EQ(region(0, 25, 319, 25)[0], std::string(320, '3'));
    EXPECT_EQ(region(0, 26, 3, 26)[0], "3333");  // where column 320 of row 24 would wrap
}

TEST_F(GraphicsTest, FillBoxMasksPartialBytesAndKeepsToTheClipRectangle) {
    // The box takes the last pixel of byte 0, all of byte 1 and the first two pixels of byte 2, so
    // both edge masks and the whole-byte case are used.
    gr_fill_box(3, 30, 6, 1, 2);  // columns 3-9: partial bytes on both ends
    EXPECT_EQ(region(0, 30, 11, 31), (std::vector<std::string>{"000222222200", "000222222200"}));
    gr_set_viewport(100, 100, 110, 105);
    gr_set_world(100, 100, 110, 105);
    gr_use_world(1);
    // The box spans 90 to 190 both ways and is cut to columns 100-110 and rows 100-105; the checks
    // look just inside and just outside that edge.
    gr_fill_box(90, 90, 100, 100, 1);
    gr_use_world(0);
    EXPECT_EQ(gr_get_pixel(99, 100), 0);
    EXPECT_EQ(gr_get_pixel(100, 100), 1);
    EXPECT_EQ(gr_get_pixel(110, 105), 1);
    EXPECT_EQ(gr_get_pixel(111, 105), 0);
    EXPECT_EQ(gr_get_pixel(110, 106), 0);
}

// The chart's aspect of 1200 thousandths shrinks the vertical axis only; the radius given is the
// horizontal one. World mode stays off, so centre and radius are in pixels.
TEST_F(GraphicsTest, CircleOfRadius25IsClosedSymmetricAndFlattenedByTheAspect) {
    chart_world();
    const int cx = 160, cy = 100;
    ASSERT_EQ(gr_ellipse(cx, cy, 25, 1), 0);
    const auto pts = set_pixels();
    std::set<std::pair<int, int>> on(pts.begin(), pts.end());
    int min_x = 999, max_x = -1, min_y = 999, max_y = -1;
    for (auto [x, y] : pts) {
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        min_y = std::min(min_y, y), max_y = std::max(max_y, y);
        // Each point needs its mirror image across both axes: x maps to 320 - x and y to 200 - y.
        EXPECT_TRUE(on.count({2 * cx - x, y}) && on.count({x, 2 * cy - y})) << x << "," << y;
    }
    EXPECT_EQ(min_x, cx - 25);
    EXPECT_EQ(max_x, cx + 25);
    // The half-axis of 22.8 rounds to 23, so the curve spans rows 77 to 123, which is 23 + 1 + 23
    // = 47.
    EXPECT_EQ(max_y - min_y + 1, 47);  // vertical half-axis 25 * sqrt(1000 / 1200) = 22.8
    EXPECT_EQ(min_y, cy - 23);
    // Closed: filling from the centre never leaves the bounding box.
    std::set<std::pair<int, int>> seen{{cx, cy}};
    std::vector<std::pair<int, int>> todo{{cx, cy}};
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        // Reaching the bounding box means a gap in the curve. Stopping here also ends the search,
        // which would otherwise spread without limit.
        ASSERT_TRUE(x > min_x && x < max_x && y > min_y && y < max_y)
            << "leak at " << x << "," << y;
        const std::pair<int, int> next[] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (auto p : next)
            if (!on.count(p) && seen.insert(p).second) todo.push_back(p);
    }
    // Every point lies near the curve x^2 + 1.2 y^2 = 625.
    for (auto [x, y] : pts) {
        const double dx = x - cx, dy = y - cy;
        // The factor 1.2 undoes the flattening: the lowest point, 23 rows down, gives sqrt(1.2 *
        // 529) = 25.2.
        EXPECT_NEAR(std::sqrt(dx * dx + 1.2 * dy * dy), 25.0, 1.2) << x << "," << y;
    }
}

TEST_F(GraphicsTest, PageSaveAndRestoreBringBackTheWholePage) {
    gr_line(0, 0, 319, 199, 1);
    // The 16 extra bytes are a guard area; the first of them must keep its 0xA5 after the save.
    std::vector<uint8_t> saved(gr_page_bytes + 16, 0xA5);
    ASSERT_EQ(gr_page_save(0, saved.data()), 0);
    const std::vector<uint8_t> before(mem_ptr(0xB800, 0), mem_ptr(0xB800, 0) + gr_page_bytes);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), saved.begin()));
    EXPECT_EQ(saved[gr_page_bytes], 0xA5);  // nothing past one page
    fill_screen(2);
    ASSERT_EQ(gr_page_restore(0, saved.data()), 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), mem_ptr(0xB800, 0)));

    std::vector<uint8_t> untouched(gr_page_bytes, 0x5A);
    // Page numbers outside the valid range give -1, while a valid number that the mode cannot
    // serve gives -2. A refused save must leave the caller's buffer as it was.
    EXPECT_EQ(gr_page_save(8, untouched.data()), -1);
    EXPECT_EQ(gr_page_save(-1, untouched.data()), -1);
    EXPECT_EQ(gr_page_save(1, untouched.data()), -2);  // no alternate page
    EXPECT_EQ(untouched, std::vector<uint8_t>(gr_page_bytes, 0x5A));
    // A refused restore must also leave the BIOS equipment word unchanged.
    const uint16_t equipment = mem_read16(bda::segment, bda::equipment);
    EXPECT_EQ(gr_page_restore(1, untouched.data()), -2);
    EXPECT_EQ(mem_read16(bda::segment, bda::equipment), equipment);
    gr_set_mode(3, 0, 0);
    EXPECT_EQ(gr_page_save(0, untouched.data()), -2);
}

// ---------------------------------------------------------------- text

class GraphicTextTest : public GraphicsTest {
  protected:
    // The base set-up has to run first, because graphics_reset_for_tests drops the loaded fonts. A
    // failed assertion here keeps the test body from running.
    void SetUp() override {
        GraphicsTest::SetUp();
        ASSERT_EQ(gr_load_font(0, "IBMROM"), 0);
    }
    // The ROM glyph's rows as digits of `colour` on `background`.
    static std::vector<std::string> glyph(int c, char colour, char background) {
        std::vector<std::string> rows;
        for (int r = 0; r < 8; ++r) {
            // A glyph is eight bytes, one per row from the top, with the leftmost pixel in the
            // highest bit; character 78 starts 624 bytes into the font.
            const uint8_t bits =
                mem_read8(rom_font_segment, static_cast<uint16_t>(rom_font_offset + c * 8 + r));
            std::string row;
            for (int b = 0; b < 8; ++b) row += (bits & (0x80 >> b)) ? colour : background;
            rows.push_back(row);
        }
        return rows;
    }
    // The left column read from the bottom up becomes the top row, so the top left pixel moves to
    // the top right. Repeated calls give the half and three-quarter turns.
    static std::vector<std::string> turn_clockwise(const std::vector<std::string>& g) {
        std::vector<std::string> out(g[0].size(), std::string(g.size(), ' '));
        for (size_t r = 0; r < out.size(); ++r)
            for (size_t c = 0; c < out[r].size(); ++c) out[r][c] = g[g.size() - 1 - c][r];
        return out;
    }
};

TEST_F(GraphicTextTest, LoadingAndWidths) {
    // The answer is a flag, -1 for yes and 0 for no, not a number of fonts.
    EXPECT_EQ(gr_fonts_loaded(), -1);
    // A slot that is in use is refused with -2, even for the same font; slots outside 0 to 7 give
    // -1.
    EXPECT_EQ(gr_load_font(0, "IBMROM"), -2);
    EXPECT_EQ(gr_load_font(8, "IBMROM"), -1);
    EXPECT_EQ(gr_load_font(-1, "IBMROM"), -1);
    // Built-in font names are matched without regard to case.
    EXPECT_EQ(gr_load_font(1, "vga8x16"), 0);
    EXPECT_EQ(graphics.fonts[1].cell_height, 16);
    EXPECT_EQ(graphics.fonts[1].baseline, 14);
    EXPECT_EQ(gr_load_font(2, "Ega8x14"), 0);
    EXPECT_EQ(gr_load_font(3, "EGA8X8"), 0);
    EXPECT_EQ(gr_text_width(0, "INDEX", 0, 5), 40);
    EXPECT_EQ(gr_text_width(0, "INDEX", 0, 0), 0);
    EXPECT_EQ(gr_text_width(1, "AB", 1, 2), 2 * 16 + 16);
    EXPECT_EQ(gr_text_width(4, "AB", 0, 2), -2);
    EXPECT_EQ(gr_text_width(9, "AB", 0, 2), -1);
    graphics_reset_for_tests();
    EXPECT_EQ(gr_fonts_loaded(), 0);
}

// The codes tell the cases apart: -4 for an ending that is not known, -3 for a known ending
// without a file, and -5 for a file that exists but is not read as a font.
TEST_F(GraphicTextTest, FontFilesAreRecognisedByTheirEndingButNotRead) {
    EXPECT_EQ(gr_load_font(1, "HELVB.TXT"), -4);
    EXPECT_EQ(gr_load_font(1, "NO_SUCH_FONT.SET"), -3);
    EXPECT_EQ(gr_load_font(1, "no_such_font.fyi"), -3);
    const char* name = "graphics_test_font.gen";
    std::FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    // A writable array is passed so that a change made to the caller's name while comparing it
    // would show.
    char caller_name[] = "graphics_test_font.gen";
    EXPECT_EQ(gr_load_font(1, caller_name), -5);
    EXPECT_STREQ(caller_name, "graphics_test_font.gen");
    EXPECT_EQ(graphics.fonts[1].glyphs, nullptr);
    std::remove(name);
}

TEST_F(GraphicTextTest, CharSitsOnItsBaselineAndLeavesClearBitsAlone) {
    gr_fill_box(96, 40, 15, 15, 1);
    ASSERT_EQ(gr_char(0, 78, 100, 50, 2, 0), 0);
    // The cell begins six rows above the given y, so y = 50 covers rows 44 to 51. Clear bits are
    // expected as 1, the colour of the box below; the strips checked next show that nothing around
    // the cell changed.
    EXPECT_EQ(region(100, 44, 107, 51), glyph(78, '2', '1'));
    EXPECT_EQ(region(96, 43, 110, 43)[0], std::string(15, '1'));
    EXPECT_EQ(region(96, 52, 110, 52)[0], std::string(15, '1'));
    EXPECT_EQ(region(99, 44, 99, 51), std::vector<std::string>(8, "1"));
    EXPECT_EQ(region(108, 44, 108, 51), std::vector<std::string>(8, "1"));
}

TEST_F(GraphicTextTest, RotationsTurnTheGlyphInItsCell) {
    struct Case {
        int16_t rotation;
        int turns;
    };
    // The rotation argument counts eighth turns clockwise, so 2, 4 and 6 are one, two and three
    // quarter turns. The cell stays in place for all of them.
    static constexpr Case cases[] = {{2, 1}, {4, 2}, {6, 3}};
    for (int ch : {48, int('F'), int('L')}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "char " << ch << " rotation " << c.rotation);
            fill_screen(0);
            ASSERT_EQ(gr_char(0, static_cast<int16_t>(ch), 100, 50, 2, c.rotation), 0);
            auto want = glyph(ch, '2', '0');
            for (int i = 0; i < c.turns; ++i) want = turn_clockwise(want);
            EXPECT_EQ(region(100, 44, 107, 51), want);
            // Counting the lit pixels of the whole screen against those of the glyph shows that
            // nothing was drawn outside the cell.
            EXPECT_EQ(set_pixels().size(), [&] {
                size_t n = 0;
                for (auto& row : want) n += std::count(row.begin(), row.end(), '2');
                return n;
            }());
        }
    }
}

// Each refusal has its own code: -1 for a character outside the font, -2 for a bad slot, -3 for an
// empty slot, -4 for a bad direction and -5 for an odd rotation. None of them may draw.
TEST_F(GraphicTextTest, CharRefusals) {
    EXPECT_EQ(gr_char(0, 200, 100, 50, 2, 0), -1);
    EXPECT_EQ(gr_char(0, -1, 100, 50, 2, 0), -1);
    EXPECT_EQ(gr_char(8, 'A', 100, 50, 2, 0), -2);
    EXPECT_EQ(gr_char(1, 'A', 100, 50, 2, 0), -3);
    EXPECT_EQ(gr_char(0, 'A', 100, 50, 2, 1), -5);
    EXPECT_EQ(gr_text(0, "A", 8, 2, 0), -4);
    EXPECT_TRUE(set_pixels().empty());
    EXPECT_EQ(gr_load_font(1, "EGA8X8"), 0);
    EXPECT_EQ(gr_char(1, 200, 100, 50, 2, 0), 0);  // the EGA font has 256 characters
}

TEST_F(GraphicTextTest, CharInWorldModeIsPlacedAtTheConvertedPoint) {
    chart_world();
    gr_use_world(1);
    ASSERT_EQ(gr_char(0, 'X', 100, 100, 3, 0), 0);  // device (63, 80)
    // World mode must still be on after the call, or later drawing would take world coordinates as
    // pixels.
    EXPECT_EQ(graphics.world, 1);
    EXPECT_EQ(region(63, 74, 70, 81), glyph('X', '3', '0'));
}

TEST_F(GraphicTextTest, TextAdvancesAndEndsPastTheTerminatorWhenClipped) {
    gr_set_viewport(0, 0, 319, 199);
    gr_set_world(0, 0, 319, 199);
    gr_use_world(1);  // clipping on
    gr_move_to(10, 20);
    ASSERT_EQ(gr_text(0, "AB", 0, 1, 0), 0);
    // With clipping on, the position also advances for the terminator: three steps of 8 from 10
    // give 34. Without clipping it is two steps, 26.
    EXPECT_EQ(graphics.text_x, 10 + 3 * 8);
    EXPECT_EQ(region(10, 14, 17, 21), glyph('A', '1', '0'));
    EXPECT_EQ(region(18, 14, 25, 21), glyph('B', '1', '0'));
    gr_use_world(0);  // clipping off: one pass, no terminator
    gr_move_to(10, 60);
    ASSERT_EQ(gr_text(0, "AB", 0, 1, 0), 0);
    EXPECT_EQ(graphics.text_x, 10 + 2 * 8);
    EXPECT_EQ(region(10, 54, 17, 61), glyph('A', '1', '0'));
}

TEST_F(GraphicTextTest, AdvanceDirections) {
    struct Case {
        int16_t direction;
        int dx, dy;
    };
    // The fixture leaves clipping off, so the three characters of the text make exactly three
    // steps of 8 in every direction.
    static constexpr Case cases[] = {{0, 8, 0},  {1, -8, 0}, {2, 0, 8}, {3, 0, -8},
                                     {4, 8, -8}, {5, -8, 8}, {6, 8, 8}, {7, -8, -8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction);
        gr_move_to(160, 100);
        ASSERT_EQ(gr_text(0, "ABC", c.direction, 1, 0), 0);
        EXPECT_EQ(graphics.text_x, 160 + 3 * c.dx);
        EXPECT_EQ(graphics.text_y, 100 + 3 * c.dy);
    }
    // Leftwards with clipping off: last character first, so the text still
    // reads from left to right.
    fill_screen(0);
    gr_move_to(100, 50);
    ASSERT_EQ(gr_text(0, "AB", 1, 2, 0), 0);
    EXPECT_EQ(region(100, 44, 107, 51), glyph('B', '2', '0'));
    EXPECT_EQ(region(92, 44, 99, 51), glyph('A', '2', '0'));
    // Upwards with clipping off: also the last character first.
    fill_screen(0);
    gr_move_to(50, 150);
    ASSERT_EQ(gr_text(0, "AB", 3, 3, 6), 0);
    auto turned = [&](int ch) {
        auto g = glyph(ch, '3', '0');
        for (int i = 0; i < 3; ++i) g = turn_clockwise(g);
        return g;
    };
    // The first cell drawn holds rows 144 to 151 around the baseline at 150, and the next lies 8
    // rows higher. Rotation 6 is three clockwise quarter turns.
    EXPECT_EQ(region(50, 144, 57, 151), turned('B'));
    EXPECT_EQ(region(50, 136, 57, 143), turned('A'));
}

TEST_F(GraphicTextTest, CharactersOutsideTheFontAreSkippedAndReported) {
    gr_move_to(10, 20);
    // The string is split after \xC8 because a B directly behind it would be read as another hex
    // digit. The skipped character takes no space, so B stands at column 18 right after A, and -1
    // is returned although the rest is drawn.
    EXPECT_EQ(gr_text(0,
                      "A\xC8"
                      "B",
                      0, 1, 0),
              -1);
    EXPECT_EQ(graphics.text_x, 10 + 2 * 8);
    EXPECT_EQ(region(18, 14, 25, 21), glyph('B', '1', '0'));
}

// Lines, circles and rotated text in one picture, pinned by a digest of its
// pixels; its PNG must hold the same pixel rows.
TEST_F(GraphicTextTest, SnapshotPicture) {
    chart_world();
    gr_use_world(1);
    gr_line(-260, -190, 1560, 530, 1);
    gr_line(-260, 530, 1560, -190, 1);
    // This clears the middle of the two diagonals, so only their ends outside the frame remain. It
    // has to come before the frame and the circles, which it would erase.
    gr_fill_box(0, 0, 1200, 600, 0);
    gr_line(0, 0, 1200, 0, 3);
    gr_line(0, 0, 0, 500, 3);
    gr_line(1200, 0, 1200, 500, 3);
    gr_line(0, 500, 1200, 500, 3);
    for (int16_t i = 0; i < 5; ++i) gr_ellipse(static_cast<int16_t>(150 + 220 * i), 250, 100, 2);
    gr_ellipse(600, 250, 400, 1);
    // The text positions that follow are device pixels, so world mode goes off first; this also
    // ends clipping.
    gr_use_world(0);
    gr_move_to(20, 190);
    gr_text(0, "INDEX", 3, 3, 6);
    gr_move_to(300, 20);
    gr_text(0, "DOWN", 2, 2, 2);
    gr_move_to(100, 30);
    gr_text(0, "UPRIGHT", 0, 3, 0);
    gr_move_to(160, 190);
    gr_text(0, "UPSIDE", 0, 1, 4);
    ScreenImage img;
    render_screen(img, true, false);
    PngImage png;
    png.width = img.width;
    png.height = img.height;
    png.bit_depth = 2;
    // The pixels are colour numbers from 0 to 3, which fit the bit depth of 2 and index the four
    // palette entries added below.
    png.indices = img.pixels;
    for (int i = 0; i < 4; ++i)
        png.palette.push_back({img.palette[i].r, img.palette[i].g, img.palette[i].b});
    uint64_t digest = 14695981039346656037ull;  // FNV-1a over the rows
    for (uint8_t p : img.pixels) digest = (digest ^ p) * 1099511628211ull;
    // The digest covers colour numbers in row order, not the colours shown, so a palette change
    // passes here. Any change to a drawn pixel alters it, and the constant must then be replaced
    // on purpose.
    EXPECT_EQ(digest, 987913967673182988u);

    const TempDir temp("graphics-snapshot");
    const std::string path = temp.file("graphics_snapshot.png");
    std::string error;
    ASSERT_TRUE(png_write_indexed(path, png, error)) << error;
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(png_read_rgb(path, w, h, rgb, error)) << error;
    ASSERT_EQ(w, img.width);
    ASSERT_EQ(h, img.height);
    for (int y = 0; y < h; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < w; ++x) {
            const Rgb& c = img.palette[img.pixels[size_t(y * w + x)]];
            row.insert(row.end(), {c.r, c.g, c.b});
        }
        // Comparing row by row lets a failure name the first wrong row. The expected colours come
        // from the rendered palette, so this checks the palette in the PNG as well as the pixels.
        ASSERT_EQ(
            std::vector<uint8_t>(rgb.begin() + long(y) * w * 3, rgb.begin() + long(y + 1) * w * 3),
            row)
            << "row " << y;
    }
}

}  // namespace
