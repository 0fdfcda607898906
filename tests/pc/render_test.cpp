/*
 * Checks the read side of the video memory: the rendered picture, the screen as text, the view of
 * single cells and the cursor, and the change count that tells a host when to redraw. Each test
 * starts from a reset machine, draws through the BIOS calls or ports, then reads the result back.
 * Pixels are compared as palette indices, and the palette entries are looked at separately where
 * the colours themselves matter.
 */
#include <gtest/gtest.h>

#include "pc/pc.h"
#include "pc/render.h"

namespace {

class Render : public ::testing::Test {
  protected:
    void SetUp() override { pc_reset_for_tests(); }
};

TEST_F(Render, TextModeDrawsGlyphsBlinkAndCursor) {
    vid_set_cursor(0, 0, 0);
    // Attribute 94h has the blink bit set, background 1 and foreground 4. The full block covers
    // its whole cell, so a pixel inside it is 4 while shown and 1 while blinked off.
    vid_write_cell(0, 0xDB, 0x94, 1);  // full block, red on blue, blinking
    vid_set_cursor(0, 0, 1);
    vid_write_cell(0, ' ', 0x1E, 1);
    ScreenImage img;
    // The first flag is the blink phase and the second says whether the cursor is drawn.
    render_screen(img, true, false);
    ASSERT_EQ(img.width, 640);
    ASSERT_EQ(img.height, 400);
    EXPECT_EQ(img.pixels[3 * 640 + 3], 4);  // block shown in red
    render_screen(img, false, false);
    EXPECT_EQ(img.pixels[3 * 640 + 3], 1);  // blink phase off: background
    render_screen(img, true, true);         // cursor on cell (0,1): lines 12-15
    EXPECT_EQ(img.pixels[13 * 640 + 8 + 3], 14);
    EXPECT_EQ(img.pixels[5 * 640 + 8 + 3], 1);
    // Bit 5 of the start line turns the cursor off.
    vid_set_cursor_shape(0x20, 0);  // hidden
    render_screen(img, true, true);
    EXPECT_EQ(img.pixels[13 * 640 + 8 + 3], 1);
    EXPECT_EQ(img.palette[6].g, 0x55);  // brown, not dark yellow
}

TEST_F(Render, ModeFourUsesTheCgaPalette) {
    vid_set_mode(4);
    vid_set_palette(0, 0);
    vid_set_palette(1, 1);
    vid_write_pixel(10, 10, 2);
    ScreenImage img;
    render_screen(img, true, true);
    ASSERT_TRUE(img.graphics);
    ASSERT_EQ(img.width, 320);
    // The picture keeps the 2-bit colour number; what it looks like is left to the palette, which
    // is why the cases below need no redrawing of pixels.
    EXPECT_EQ(img.pixels[10 * 320 + 10], 2);
    struct Case {
        uint8_t select;
        Rgb c1, c3;
    };
    // Bit 5 of port 3D9h picks cyan, magenta and white over green, red and brown, and bit 4 makes
    // them bright. The low four bits are 0 in each case, so colour 0 stays black.
    const Case cases[] = {{0x20, {0, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA}},
                          {0x30, {0x55, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
                          {0x00, {0, 0xAA, 0}, {0xAA, 0x55, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.select));
        port_out(0x3D9, c.select);
        render_screen(img, true, true);
        EXPECT_EQ(img.palette[0].r, 0);
        EXPECT_EQ(img.palette[1].g, c.c1.g);
        EXPECT_EQ(img.palette[1].r, c.c1.r);
        EXPECT_EQ(img.palette[3].r, c.c3.r);
        EXPECT_EQ(img.palette[3].g, c.c3.g);
    }
}

TEST_F(Render, TextScreenAsUtf8) {
    const char* s = "\xC9\xCD\xBB Box \x03";
    // Row 0 stays empty, so the text starts with a bare newline, and the two columns skipped on
    // row 1 come out as leading spaces.
    vid_set_cursor(0, 1, 2);
    for (const char* p = s; *p; ++p) vid_teletype(uint8_t(*p), 0, 0);
    std::string text = screen_text_utf8(false);
    EXPECT_EQ(text.substr(0, 1), "\n");
    EXPECT_EQ(text.substr(1, text.find('\n', 1) - 1), "  \u2554\u2550\u2557 Box \u2665");
    // Each of the 25 rows ends with a newline, blank ones too.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
    std::string kept = screen_text_utf8(true);
    // With true the trailing blanks are kept, so the first newline comes after 80 characters. The
    // attributes take two hex digits per cell, which puts theirs at 160.
    EXPECT_EQ(kept.find('\n'), 80u);
    std::string attrs = screen_attrs_hex();
    EXPECT_EQ(attrs.substr(0, 4), "0707");
    EXPECT_EQ(attrs.find('\n'), 160u);
}

// Hosts present a frame when the change count moved on since the last one:
// reading the screen must not move it, and everything a host shows must.
TEST_F(Render, ReadingTheScreenLeavesItUnchanged) {
    for (uint8_t mode : {uint8_t(3), uint8_t(4)}) {
        SCOPED_TRACE(int(mode));
        vid_set_mode(mode);
        vid_teletype('A', 0, 1);
        const uint32_t before = pc_video_changes();
        ScreenImage img;
        render_screen(img, true, true);
        // The results are thrown away; these calls are here to show that reading does not move the
        // count.
        screen_text_utf8(false);
        text_cell_at(0, 0);
        text_cursor();
        uint8_t ch = 0, attr = 0;
        vid_read_cell(0, ch, attr);
        EXPECT_EQ(pc_video_changes(), before);
    }
}

TEST_F(Render, EveryChangeAHostShowsMovesTheCount) {
    // The lambdas capture nothing, which lets them convert to the plain function pointer.
    struct Case {
        const char* what;
        uint8_t mode;
        void (*change)();
    };
    const Case cases[] = {
        {"a pixel", 4, [] { vid_write_pixel(1, 1, 1); }},
        {"a glyph", 4, [] { vid_teletype('A', 0, 3); }},
        {"a cell", 3, [] { vid_write_cell(0, 'B', 0x07, 1); }},
        {"the cursor's place", 3, [] { vid_set_cursor(0, 5, 6); }},
        {"the cursor's shape", 3, [] { vid_set_cursor_shape(0x20, 0); }},
        {"the palette", 4, [] { vid_set_palette(1, 0); }},
        {"a palette register", 3, [] { vid_set_palette_register(1, 9); }},
        {"the colour select port", 4, [] { port_out(0x3D9, 0x21); }},
        {"the mode", 3, [] { vid_set_mode(4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mode set moves the count itself, so it has to come before the count is taken.
        vid_set_mode(c.mode);
        const uint32_t before = pc_video_changes();
        c.change();
        EXPECT_NE(pc_video_changes(), before);
    }
}

TEST_F(Render, ModeFourReadBackMarksMixedColours) {
    vid_set_mode(4);
    vid_set_cursor(0, 0, 0);
    vid_teletype('O', 0, 3);
    vid_teletype('K', 0, 1);
    // The pixel lies in the bottom right corner of cell 2, which spans x 16-23 and y 0-7. It
    // matches no glyph, so the cell reads as '?', while O and K are recognised in two different
    // colours.
    vid_write_pixel(16 + 7, 7, 2);  // a stray pixel of another colour
    EXPECT_EQ(screen_text_utf8(false).substr(0, 4), "OK?\n");
}

// The view every host draws from: colours as shown, whatever the mode.
TEST_F(Render, TextViewShowsCellsAsTheAdapterDoes) {
    struct Case {
        const char* what;
        uint8_t mode;
        uint8_t mode_select;  // port 3D8h after the mode set; 0: leave it
        uint8_t attr;
        int columns;
        uint8_t fg, bg;
        bool blinks;
    };
    // 9Eh splits into blink bit, background 1 and foreground 14. Mode select 09h leaves the blink
    // enable, bit 5, clear, so the top bit joins the background: 1 + 8 = 9.
    const Case cases[] = {
        {"colour, blinking", 3, 0, 0x9E, 80, 14, 1, true},
        {"colour, blink bit as bright background", 3, 0x09, 0x9E, 80, 14, 9, false},
        {"40 columns", 1, 0, 0x2F, 40, 15, 2, false},
        {"monochrome reverse", 7, 0, 0x70, 80, 0, 7, false},
        {"monochrome bright", 7, 0, 0x0F, 80, 15, 0, false},
        {"monochrome hidden", 7, 0, 0x00, 80, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vid_set_mode(c.mode);
        // This must follow the mode set, which would put its own value in the register.
        if (c.mode_select) port_out(0x3D8, c.mode_select);
        EXPECT_FALSE(pc_mode_is_graphics());
        EXPECT_EQ(text_columns(), c.columns);
        vid_set_cursor_shape(6, 7);  // mode 7's own lies below the CGA's cell
        // The last cell of the screen shows a wrong row width at once, since 40 and 80 columns put
        // it at different offsets.
        vid_set_cursor(0, 24, uint8_t(c.columns - 1));
        vid_write_cell(0, 'x', c.attr, 1);
        const TextCell cell = text_cell_at(24, c.columns - 1);
        EXPECT_EQ(cell.ch, 'x');
        EXPECT_EQ(cell.attr, c.attr);
        EXPECT_EQ(cell.fg, c.fg);
        EXPECT_EQ(cell.bg, c.bg);
        EXPECT_EQ(cell.blinks, c.blinks);
        const TextCursor cursor = text_cursor();
        EXPECT_TRUE(cursor.shown);
        EXPECT_EQ(cursor.row, 24);
        EXPECT_EQ(cursor.col, c.columns - 1);
    }
    vid_set_mode(4);
    EXPECT_TRUE(pc_mode_is_graphics());
}

TEST_F(Render, TextCursorShapes) {
    struct Case {
        uint8_t start, end;
        bool shown;
        int first, last;
    };
    // An end line of 13 is cut to 7, the last line of the cell. The hidden ones have bit 5 set, a
    // start after the end, or a start of 16, below the cell.
    const Case cases[] = {
        {6, 7, true, 6, 7},     {0, 7, true, 0, 7},  {0, 13, true, 0, 7},  // the 8-line scale
        {0x20, 7, false, 0, 7}, {7, 6, false, 7, 6}, {0x10, 0x1F, false, 0x10, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.start) << "-" << int(c.end));
        vid_set_cursor_shape(c.start, c.end);
        const TextCursor cursor = text_cursor();
        EXPECT_EQ(cursor.shown, c.shown);
        // The lines of a hidden cursor have no effect, so the numbers in those rows are not
        // compared.
        if (c.shown) {
            EXPECT_EQ(cursor.first_line, c.first);
            EXPECT_EQ(cursor.last_line, c.last);
        }
    }
    vid_set_cursor_shape(6, 7);
    // Rows run from 0 to 24. The visible shape is set first, so the position alone hides the
    // cursor.
    vid_set_cursor(0, 25, 0);  // off the screen
    EXPECT_FALSE(text_cursor().shown);
}

}  // namespace
