/*
 * Checks the video BIOS calls against the memory they should leave behind: text cells, mode 4
 * pixels, the cursor and the BIOS data area at segment 40h. The first part makes single calls and
 * reads bytes at offsets worked out by hand. The second part, from TeletypeCase on, compares two
 * routes: it writes the same string once character by character and once with vid_teletype_string,
 * from the same starting state, and requires equal memory. Each test resets the machine first, so
 * none depends on another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/render.h"

namespace {

class VideoBios : public ::testing::Test {
  protected:
    void SetUp() override { pc_reset_for_tests(); }
    // A row of 80 cells takes 160 bytes, with the character at the even offset and its attribute
    // after it: cell (7,33) is at 1186 and 1187. This holds for page 0 of the 80-column modes
    // only.
    static uint8_t text_char(int row, int col) {
        return mem_read8(0xB800, uint16_t(row * 160 + col * 2));
    }
    static uint8_t text_attr(int row, int col) {
        return mem_read8(0xB800, uint16_t(row * 160 + col * 2 + 1));
    }
    // The cursor shape is read too but dropped, as the callers want the position.
    static void cursor(uint8_t& row, uint8_t& col) {
        uint8_t s = 0, e = 0;
        vid_get_cursor(0, row, col, s, e);
    }
};

TEST_F(VideoBios, PowerOnIsColourTextModeThree) {
    uint8_t mode = 0, cols = 0, page = 0;
    vid_get_mode(mode, cols, page);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(cols, 80);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(mem_read16(0x40, bda::crtc_base), 0x3D4);
    EXPECT_EQ(mem_read16(0x40, bda::equipment) & 0x30, 0x20);
    EXPECT_EQ(mem_read16(0x40, bda::cursor_shape), 0x0607);
    EXPECT_EQ(mem_read16(0x40, bda::kbd_head), bda::kbd_buffer);
    EXPECT_EQ(text_char(24, 79), ' ');
    EXPECT_EQ(text_attr(24, 79), 0x07);
}

TEST_F(VideoBios, CellAtRowAndColumnIsWhereTheLayoutSays) {
    vid_set_cursor(0, 7, 33);
    // The count of 3 fills columns 33 to 35 and must leave 36 alone.
    vid_write_cell(0, 'Q', 0x94, 3);
    EXPECT_EQ(text_char(7, 33), 'Q');
    EXPECT_EQ(text_attr(7, 33), 0x94);
    EXPECT_EQ(text_char(7, 35), 'Q');
    EXPECT_EQ(text_char(7, 36), ' ');
    uint8_t row = 0, col = 0;
    cursor(row, col);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(col, 33);  // 09h leaves the cursor
    uint8_t ch = 0, attr = 0;
    vid_read_cell(0, ch, attr);
    EXPECT_EQ(ch, 'Q');
    EXPECT_EQ(attr, 0x94);
    // The 11h passed here must not reach the cell in text mode.
    vid_write_char(0, 'R', 0x11, 1);
    EXPECT_EQ(text_char(7, 33), 'R');
    EXPECT_EQ(text_attr(7, 33), 0x94);  // 0Ah keeps the attribute
}

TEST_F(VideoBios, TeletypeInTextMode) {
    vid_set_cursor(0, 3, 78);
    vid_teletype('a', 0, 0);
    vid_teletype('b', 0, 0);  // column 79: wraps to the next row
    uint8_t row = 0, col = 0;
    cursor(row, col);
    EXPECT_EQ(text_char(3, 78), 'a');
    EXPECT_EQ(text_char(3, 79), 'b');
    EXPECT_EQ(row, 4);
    EXPECT_EQ(col, 0);
    vid_teletype(8, 0, 0);  // BS at column 0 stays
    cursor(row, col);
    EXPECT_EQ(col, 0);
    vid_teletype('x', 0, 0);
    vid_teletype('y', 0, 0);
    // x and y leave the cursor at column 2. Backspace moves it to 1 and erases nothing, so y is
    // still there below.
    vid_teletype(8, 0, 0);
    cursor(row, col);
    EXPECT_EQ(col, 1);
    vid_teletype(7, 0, 0);  // BEL shows nothing
    EXPECT_EQ(text_char(4, 1), 'y');
    cursor(row, col);
    EXPECT_EQ(col, 1);
    vid_teletype(13, 0, 0);
    cursor(row, col);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(row, 4);
    // Line feed moves down a row and carriage return above went to column 0; neither does the
    // other's work.
    vid_teletype(10, 0, 0);
    cursor(row, col);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(col, 0);
}

TEST_F(VideoBios, TeletypeScrollsAtTheBottom) {
    vid_set_cursor(0, 0, 0);
    vid_write_cell(0, 'T', 0x1E, 1);
    vid_set_cursor(0, 24, 0);
    vid_write_cell(0, 'B', 0x2F, 1);
    // On the last row a line feed scrolls instead of moving the cursor: B goes from row 24 to 23
    // and T leaves the top.
    vid_teletype(10, 0, 0);
    uint8_t row = 0, col = 0;
    cursor(row, col);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(text_char(23, 0), 'B');  // everything moved up
    EXPECT_EQ(text_char(0, 0), ' ');
    EXPECT_EQ(text_char(24, 0), ' ');
    EXPECT_EQ(text_attr(24, 0), 0x2F);  // the new line takes the cursor cell's attribute
}

TEST_F(VideoBios, ScrollWithZeroLinesBlanksTheRectangle) {
    // Row r is filled with the letter 'A' + r, so a letter tells which row a cell came from: C is
    // row 2 and N is row 13.
    for (int r = 0; r < 25; ++r) {
        vid_set_cursor(0, uint8_t(r), 0);
        vid_write_cell(0, uint8_t('A' + r), 0x07, 80);
    }
    // The corners are top, left, bottom and right, all inclusive. The next checks look at cells
    // just left of, below and right of the rectangle, which must keep their letters.
    vid_scroll(false, 0, 0x4E, 2, 10, 5, 20);
    EXPECT_EQ(text_char(2, 10), ' ');
    EXPECT_EQ(text_attr(5, 20), 0x4E);
    EXPECT_EQ(text_char(2, 9), 'C');
    EXPECT_EQ(text_char(6, 10), 'G');
    EXPECT_EQ(text_char(5, 21), 'F');
    // Up by one and down by one move the rows inside the rectangle only.
    vid_scroll(false, 1, 0x70, 10, 0, 12, 79);
    EXPECT_EQ(text_char(10, 0), 'L');
    EXPECT_EQ(text_char(11, 0), 'M');
    EXPECT_EQ(text_char(12, 0), ' ');
    EXPECT_EQ(text_char(13, 0), 'N');
    vid_scroll(true, 1, 0x70, 10, 0, 12, 79);
    EXPECT_EQ(text_char(10, 0), ' ');
    EXPECT_EQ(text_char(11, 0), 'L');
    EXPECT_EQ(text_char(12, 0), 'M');
}

TEST_F(VideoBios, ModeSetClearsTheScreen) {
    // 2000 cells are the whole 80 by 25 screen, so the clear has something to remove everywhere.
    vid_write_cell(0, 'Z', 0x1F, 2000);
    vid_set_mode(4);
    EXPECT_EQ(mem_read8(0xB800, 0), 0);
    // 3FFFh is the last byte of the 16 KB of graphics memory.
    EXPECT_EQ(mem_read8(0xB800, 0x3FFF), 0);
    uint8_t mode = 0, cols = 0, page = 0;
    vid_get_mode(mode, cols, page);
    EXPECT_EQ(mode, 4);
    EXPECT_EQ(cols, 40);
    vid_write_pixel(5, 5, 3);
    vid_set_mode(3);
    EXPECT_EQ(mem_read8(0xB800, 0), ' ');
    EXPECT_EQ(mem_read8(0xB800, 1), 0x07);
    // A text screen clears to pairs of a space and 07h; 3999 is the attribute of the last cell.
    EXPECT_EQ(mem_read8(0xB800, 3999), 0x07);
    // Bit 7 keeps the memory.
    vid_write_cell(0, 'K', 0x1F, 1);
    vid_set_mode(0x83);
    EXPECT_EQ(mem_read8(0xB800, 0), 'K');
    vid_get_mode(mode, cols, page);
    // The mode is read back with bit 7 still in it, so a caller that wants the plain number has to
    // mask it.
    EXPECT_EQ(mode, 0x83);
}

TEST_F(VideoBios, ModeFourPixelByteAndBits) {
    vid_set_mode(4);
    struct Case {
        uint16_t x, y;
        uint16_t offset;
        uint8_t mask;
    };
    // Even lines start at offset 0 and odd ones at 2000h, 80 bytes per line with four pixels in
    // each, the leftmost in the top two bits. For (5,1) that is 2000h + 0 * 80 + 5 / 4 = 2001h,
    // and pixel 1 of that byte has mask 30h.
    constexpr Case cases[] = {{0, 0, 0, 0xC0},
                              {3, 0, 0, 0x03},
                              {5, 1, 0x2001, 0x30},
                              {319, 199, 0x2000 + 99 * 80 + 79, 0x03},
                              {8, 2, 82, 0xC0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x * 1000 + c.y);
        vid_write_pixel(c.x, c.y, 2);
        uint8_t b = mem_read8(0xB800, c.offset);
        // AAh is colour 2, binary 10, in all four pixels of a byte, so the mask cuts out the
        // expected bits wherever the pixel sits.
        EXPECT_EQ(b & c.mask, 0xAA & c.mask);
        EXPECT_EQ(b & ~c.mask, 0);
        EXPECT_EQ(vid_read_pixel(c.x, c.y), 2);
        vid_write_pixel(c.x, c.y, 0x83);  // XOR 3: 2 becomes 1
        EXPECT_EQ(vid_read_pixel(c.x, c.y), 1);
        // The byte has to go back to 0 because later cases check their neighbours for 0, and (0,0)
        // and (3,0) share a byte.
        vid_write_pixel(c.x, c.y, 0);
        EXPECT_EQ(mem_read8(0xB800, c.offset), 0);
    }
    vid_write_pixel(320, 0, 3);  // off the screen: nothing
    EXPECT_EQ(mem_read8(0xB800, 80), 0);
}

TEST_F(VideoBios, TeletypeInModeFourDrawsTheRomGlyph) {
    vid_set_mode(4);
    vid_set_cursor(0, 2, 39);
    vid_teletype('A', 0, 2);
    // The ROM font has 8 bytes per character, one for each line from the top, with the leftmost
    // pixel in bit 7.
    const uint8_t* glyph = mem_ptr(rom_font_segment, uint16_t(rom_font_offset + 'A' * 8));
    for (unsigned r = 0; r < 8; ++r) {
        for (unsigned c = 0; c < 8; ++c) {
            bool set = glyph[r] & (0x80 >> c);
            EXPECT_EQ(vid_read_pixel(uint16_t(39 * 8 + c), uint16_t(16 + r)), set ? 2 : 0);
        }
    }
    uint8_t row = 0, col = 0, s = 0, e = 0;
    vid_get_cursor(0, row, col, s, e);
    EXPECT_EQ(row, 3);  // wrapped after column 39
    EXPECT_EQ(col, 0);
    // The cursor wrapped to (3,0), so it is put back on the cell before reading. Mode 4 stores no
    // characters; the read has to find A from its pixels.
    vid_set_cursor(0, 2, 39);
    uint8_t ch = 0, attr = 0;
    vid_read_cell(0, ch, attr);
    EXPECT_EQ(ch, 'A');
    std::string text = screen_text_utf8(false);
    EXPECT_EQ(text.substr(0, 3), "\n\n ");
    EXPECT_NE(text.find(std::string(39, ' ') + "A\n"), std::string::npos);
    // At the bottom the graphics screen scrolls up by a character row.
    vid_set_cursor(0, 24, 0);
    // Z goes on the last row, and the line feed there scrolls by 8 pixel lines: A moves from row 2
    // to row 1 and Z to row 23.
    vid_teletype('Z', 0, 1);
    vid_teletype(13, 0, 1);
    vid_teletype(10, 0, 1);
    vid_get_cursor(0, row, col, s, e);
    EXPECT_EQ(row, 24);
    text = screen_text_utf8(false);
    EXPECT_NE(text.find(std::string(39, ' ') + "A\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(39, ' ') + "A\n"), 1u);  // now on row 1
    EXPECT_NE(text.find("\nZ\n\n"), std::string::npos);      // Z on row 23, row 24 blank
}

TEST_F(VideoBios, ColourSelectCopyAndPalette) {
    vid_set_mode(4);
    vid_set_palette(0, 0);
    vid_set_palette(1, 1);
    // Palette 1 sets bit 5. A call with id 0 replaces the low five bits and keeps bit 5, so 11h
    // gives 20h + 11h = 31h; choosing palette 0 then clears bit 5 and leaves 11h.
    EXPECT_EQ(mem_read8(0x40, bda::color_select) & 0x3F, 0x20);
    vid_set_palette(0, 0x11);
    EXPECT_EQ(mem_read8(0x40, bda::color_select), 0x31);
    vid_set_palette(1, 0);
    EXPECT_EQ(mem_read8(0x40, bda::color_select), 0x11);
}

}  // namespace

namespace {

// The name becomes part of the test's name, so it must be unique and hold just letters, digits and
// underscores. In the graphics modes bit 7 of the color asks for XOR drawing.
struct TeletypeCase {
    const char* name;
    uint8_t mode;
    uint8_t page;  // active page and the page written
    uint8_t row, column;
    uint8_t color;
    std::string text;
};

// Video memory with a different attribute in every cell, so that a wrong
// fill of a scrolled-in line shows.
void teletype_setup(const TeletypeCase& c) {
    // The order matters: the mode set clears the screen, so the pattern is written after it, and
    // the cursor is set last for the page just made active.
    pc_reset_for_tests();
    vid_set_mode(c.mode);
    for (uint32_t i = 0; i < 0x8000; ++i) {
        // The odd factor makes neighbouring bytes differ, and i >> 8 shifts the pattern every 256
        // bytes so that it does not simply repeat: offset 0 gets 11 and offset 256 gets 12.
        const uint8_t v = uint8_t(i * 37 + 11 + (i >> 8));
        mem_write8(video_segment_color, uint16_t(i), v);
        if (i < 0x1000) mem_write8(video_segment_mono, uint16_t(i), uint8_t(v ^ 0x5A));
    }
    mem_write8(0x40, bda::active_page, c.page);
    vid_set_cursor(c.page, c.row, c.column);
}

// Copies 32 KB of colour memory, 4 KB of mono memory and the 256 bytes of BIOS data, so a wrong
// cursor shows as well as a wrong cell. A copy is needed because the second setup overwrites the
// memory. In a failure, byte 9000h + n is offset n of the BIOS data: 9050h is the cursor of page
// 0.
std::vector<uint8_t> teletype_state() {
    const uint8_t* color = mem_ptr(video_segment_color, 0);
    const uint8_t* mono = mem_ptr(video_segment_mono, 0);
    std::vector<uint8_t> s(color, color + 0x8000);
    s.insert(s.end(), mono, mono + 0x1000);
    const uint8_t* bios = mem_ptr(0x40, 0);
    s.insert(s.end(), bios, bios + 0x100);
    return s;
}

// This must stay above the table, which builds its texts from it: strings at file scope are
// constructed in the order they are written. Each copy holds four line feeds, so three of them
// scroll the screen several times.
const std::string gamsum = "\r\n\r\nIllegal call to GAMSUM; non-positive SHAPE.\r\n\r\n";

// The cases start near the bottom or run into it, where the string call has to get scrolling,
// wrapping and the fill of new lines right at once. Two go past a full screen: 30 and 26 line
// feeds against 25 rows, and a cursor set to row 27, column 85.
const TeletypeCase teletype_cases[] = {
    {"MessageAtTheBottom", 3, 0, 24, 7, 3, gamsum + gamsum + gamsum},
    {"LineFeedsAboveAndAtTheBottom", 3, 0, 20, 30, 3, "ab\n\n\n\n\n\n\n\ncd\r\n\n\r\r\n"},
    {"LineFeedsFromOtherColumns", 3, 0, 24, 40, 3, "\n\b\b\n\r\n\n"},
    {"MoreLineFeedsThanRows", 3, 0, 24, 40, 3, std::string(30, '\n') + "x" + std::string(26, '\n')},
    {"WrapAtColumn80", 3, 0, 23, 75, 3, "0123456789ABCDEFGHIJ\n" + std::string(170, 'w') + "\r\n"},
    {"WrapIntoTheLastColumnThenLineFeed", 3, 0, 24, 78, 3, "XY\nZ"},
    {"Backspaces", 3, 0, 24, 2, 3, "ab\b\b\b\bc\r\n\bq\b\n\b\b"},
    {"TabsAreGlyphs", 3, 0, 24, 70, 3, "\t\tx\t\n\t"},
    {"BellsBetweenScrolls", 3, 0, 24, 10, 3, "a\a\n\nb\a\a\r\nc\a"},
    {"CursorOffTheScreen", 3, 0, 27, 85, 3, "q\rr\n\bs"},
    {"SecondPage", 3, 1, 24, 0, 3, gamsum + "\tend"},
    {"FortyColumnText", 1, 0, 23, 35, 3, gamsum + std::string(50, '-') + "\n\n"},
    {"Monochrome", 7, 0, 24, 0, 3, gamsum},
    {"GraphicsMode4", 4, 0, 22, 30, 3, gamsum + std::string(45, '#') + "\n\n\n"},
    {"GraphicsMode4Xor", 4, 0, 24, 0, 0x82, "xor\rxor\n\n" + gamsum + "\a"},
    {"GraphicsMode6", 6, 0, 24, 60, 1, gamsum + std::string(90, '*')},
};

class TeletypeString : public ::testing::TestWithParam<TeletypeCase> {};

// The single calls serve as the reference. Running the setup again before the string call gives
// both routes the same memory, page and cursor.
TEST_P(TeletypeString, LeavesTheScreenOfOneCallPerCharacter) {
    const TeletypeCase& c = GetParam();
    teletype_setup(c);
    for (char ch : c.text) vid_teletype(uint8_t(ch), c.page, c.color);
    const auto one_by_one = teletype_state();
    teletype_setup(c);
    // The length is passed along with the pointer, so the call does not depend on a terminating
    // NUL.
    vid_teletype_string(c.text.data(), c.text.size(), c.page, c.color);
    const auto whole = teletype_state();
    ASSERT_EQ(one_by_one.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i)
        ASSERT_EQ(int(one_by_one[i]), int(whole[i])) << "byte " << i << " differs";
}

// Names the tests after the cases instead of numbering them, so a failure says which one it was.
INSTANTIATE_TEST_SUITE_P(Cases, TeletypeString, ::testing::ValuesIn(teletype_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
