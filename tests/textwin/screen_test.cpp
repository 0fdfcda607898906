// Text screen primitives, read back from video memory and the BIOS data area.
#include <cstring>
#include <vector>

#include "textwin_fixture.h"

using namespace twtest;

namespace {

using ScreenTest = PatternedTest;

TEST_F(ScreenTest, CursorShapeHidesAndRefusesLinesPast13) {
    EXPECT_EQ(scr_cursor_shape(1, 0, 0), 0);
    EXPECT_EQ(mem_read16(bda::segment, bda::cursor_shape), 0x1000);
    EXPECT_EQ(scr_cursor_shape(0, 14, 15), -1);
    EXPECT_EQ(scr_cursor_shape(0, 6, 14), -1);
    EXPECT_EQ(mem_read16(bda::segment, bda::cursor_shape), 0x1000);
    EXPECT_EQ(scr_cursor_shape(0, 6, 7), 0);
    EXPECT_EQ(mem_read16(bda::segment, bda::cursor_shape), 0x0607);
}

TEST_F(ScreenTest, FillRectRefusesWhatDoesNotFit) {
    struct Case {
        int lines, top, left, bottom, right;
    };
    // Each entry breaks one rule. Rows 2 to 4 are three rows, so 4 lines are too many; then come a
    // negative count, a bottom row past 24, a right column past 79, a negative top and a top below
    // the bottom.
    static constexpr Case refused[] = {
        {4, 2, 2, 4, 10}, {-1, 2, 2, 4, 10}, {0, 2, 2, 25, 10},
        {0, 2, 2, 4, 80}, {0, -1, 2, 4, 10}, {0, 5, 2, 4, 10},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(testing::Message() << c.lines << " lines " << c.top << "," << c.left << "-"
                                        << c.bottom << "," << c.right);
        EXPECT_EQ(scr_fill_rect(static_cast<int16_t>(c.lines), 7, 1, static_cast<int16_t>(c.top),
                                static_cast<int16_t>(c.left), static_cast<int16_t>(c.bottom),
                                static_cast<int16_t>(c.right), 0),
                  -1);
        // The whole screen is compared after each refusal, so a call that draws first and checks
        // later would fail here.
        EXPECT_EQ(screen_bytes(), background);
    }
    // A count of 0 blanks the whole rectangle instead of scrolling it. Colour 7 on 1 gives the
    // attribute 0x17.
    EXPECT_EQ(scr_fill_rect(0, 7, 1, 2, 2, 4, 10, 0), 0);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            // All four bounds are inclusive. Comparing every cell of the screen also catches a
            // fill that is one row or column too large.
            const bool inside = r >= 2 && r <= 4 && c >= 2 && c <= 10;
            ASSERT_EQ(cell_char(r, c), inside ? ' ' : cell_char(background, r, c));
            ASSERT_EQ(cell_attr(r, c), inside ? 0x17 : cell_attr(background, r, c));
        }
}

TEST_F(ScreenTest, FillRectScrollsByLines) {
    // With 0 as the last argument the text moves up: row 2 takes what row 3 held, and the freed
    // row 4 is blanked in the given colours, 0 on 2, which is 0x20.
    EXPECT_EQ(scr_fill_rect(1, 0, 2, 2, 2, 4, 10, 0), 0);
    EXPECT_EQ(row_text(2, 2, 10), row_text(background, 3, 2, 10));
    EXPECT_EQ(row_text(4, 2, 10), std::string(9, ' '));
    EXPECT_EQ(cell_attr(4, 2), 0x20);
    // With 1 it moves down. Row 2 holds the old row 3 by now, so that text returns to row 3, which
    // is why both checks compare with background row 3.
    EXPECT_EQ(scr_fill_rect(1, 0, 2, 2, 2, 4, 10, 1), 0);
    EXPECT_EQ(row_text(2, 2, 10), std::string(9, ' '));
    EXPECT_EQ(row_text(3, 2, 10), row_text(background, 3, 2, 10));
}

TEST_F(ScreenTest, ClearToEndBlanksFromTheCursor) {
    // The last row from column 0 is the edge case: exactly 80 cells are blanked, and the row above
    // must keep its text.
    scr_set_cursor(24, 0);
    EXPECT_EQ(scr_clear_to_end(2, 0), 0);
    EXPECT_EQ(row_text(24), std::string(80, ' '));
    EXPECT_EQ(cell_attr(24, 0), 0x02);
    EXPECT_EQ(cell_attr(24, 79), 0x02);
    EXPECT_EQ(row_text(23), row_text(background, 23));

    // From column 75 only five cells of the row go, then the full rows below. Row 24 is already
    // blank from the first half, so row 21 is the one that proves this.
    scr_set_cursor(20, 75);
    EXPECT_EQ(scr_clear_to_end(2, 0), 0);
    EXPECT_EQ(row_text(20, 0, 74), row_text(background, 20, 0, 74));
    EXPECT_EQ(row_text(20, 75, 79), "     ");
    EXPECT_EQ(row_text(21), std::string(80, ' '));
}

TEST_F(ScreenTest, BoxAndFrameCharacterSets) {
    struct Case {
        int set;
        uint8_t tl, tr, bl, br, h, v;
    };
    // Set -1 draws the single line characters and -2 the double line ones of the PC character set.
    // A positive value is itself the character for corners and sides alike.
    static constexpr Case cases[] = {
        {-1, 218, 191, 192, 217, 196, 179},
        {-2, 201, 187, 200, 188, 205, 186},
        {'*', '*', '*', '*', '*', '*', '*'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set);
        // The cursor is parked well away from the box, so that a cursor left behind by the drawing
        // shows in the check at the end of the pass.
        scr_set_cursor(20, 20);
        scr_box(3, 5, 6, 12, 14, 1, static_cast<int16_t>(c.set));
        EXPECT_EQ(cell_char(3, 5), c.tl);
        EXPECT_EQ(cell_char(3, 12), c.tr);
        EXPECT_EQ(cell_char(6, 5), c.bl);
        EXPECT_EQ(cell_char(6, 12), c.br);
        // Between corners at columns 5 and 12 lie columns 6 to 11, hence six characters.
        EXPECT_EQ(row_text(3, 6, 11), std::string(6, static_cast<char>(c.h)));
        EXPECT_EQ(row_text(6, 6, 11), std::string(6, static_cast<char>(c.h)));
        EXPECT_EQ(cell_char(4, 5), c.v);
        EXPECT_EQ(cell_char(5, 12), c.v);
        EXPECT_EQ(cell_attr(4, 12), 0x1E);
        // The interior is not touched; the cursor comes back.
        EXPECT_EQ(cell_char(4, 6), cell_char(background, 4, 6));
        int row = 0, column = 0;
        cursor(row, column);
        EXPECT_EQ(row, 20);
        EXPECT_EQ(column, 20);
    }
    // The last argument picks the line style: 1 gives the double corner 201, 0 the single corner
    // 218.
    scr_frame(10, 10, 12, 12, 7, 0, 1);
    EXPECT_EQ(cell_char(10, 10), 201);
    scr_frame(10, 10, 12, 12, 7, 0, 0);
    EXPECT_EQ(cell_char(10, 10), 218);
}

TEST_F(ScreenTest, BlinkingForegroundRoundTrips) {
    // Foreground 20 is 16 + 4. The 16 becomes the blink bit 0x80, the 4 stays in the low bits and
    // background 1 adds 0x10, together 0x94.
    EXPECT_EQ(scr_attribute(20, 1), 0x94);
    scr_set_cursor(5, 5);
    scr_put_char('x', 20, 1);
    EXPECT_EQ(cell_attr(5, 5), 0x94);
    // Writing the character moved the cursor on, so it must go back before the cell can be read.
    scr_set_cursor(5, 5);
    uint8_t character = 0;
    int16_t fg = 0, bg = 0;
    scr_read_cell(character, fg, bg);
    EXPECT_EQ(character, 'x');
    EXPECT_EQ(fg, 20);
    EXPECT_EQ(bg, 1);
}

TEST_F(ScreenTest, PutCharAndStringMoveTheCursorRight) {
    scr_set_cursor(2, 3);
    scr_put_string("a\tb", 7, 0);
    EXPECT_EQ(row_text(2, 3, 5), "a\tb");  // control characters as glyphs
    int row = 0, column = 0;
    cursor(row, column);
    // Three characters from column 3 leave the cursor at 6; the tab counts as one cell and is not
    // expanded.
    EXPECT_EQ(column, 6);
    scr_set_cursor(2, 3);
    // Unlike a string, repeated cells leave the cursor where it was, at column 3.
    scr_put_cells(4, '-', 7, 0);
    EXPECT_EQ(row_text(2, 3, 6), "----");
    cursor(row, column);
    EXPECT_EQ(column, 3);
}

// Cells that already hold the text are skipped: the screen and the cursor
// must end as when every character is put one by one.
TEST_F(ScreenTest, PutTextEndsAsCharacterByCharacter) {
    struct Case {
        int16_t row, column;
        const char* before;  // written first, in the same colour
        int16_t before_fg;
        const char* text;
    };
    // In the first case the text first differs at column 30, the last digit, after 22 equal cells.
    // The second would keep its old colour if only characters were compared. The fourth starts
    // with a row filled exactly to column 79 and adds two characters.
    const Case cases[] = {
        {5, 8, "Completed Cycles = 1233", 7, "Completed Cycles = 1234          "},
        {5, 8, "Completed Cycles = 1234", 2, "Completed Cycles = 1234"},  // same text, other colour
        {5, 0, "", 7, "nothing there yet"},
        {7, 70, "0123456789", 7, "0123456789AB"},  // past the end of the row
        {24, 60, "last row", 7, "last row, longer"},
    };
    const Screen pattern = screen_bytes();
    uint8_t* video = mem_ptr(video_segment_color, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto length = static_cast<int16_t>(std::strlen(c.text));
        // Both runs must start from the same bytes and the same cursor, otherwise the comparison
        // would say nothing about the skipping.
        const auto prepare = [&] {
            std::memcpy(video, pattern.data(), pattern.size());
            scr_set_cursor(c.row, c.column);
            scr_put_string(c.before, c.before_fg, 1);
            scr_set_cursor(c.row, c.column);
        };
        prepare();
        // This run is the reference: one call per character, with nothing skipped.
        for (int16_t i = 0; i < length; ++i) scr_put_char(static_cast<uint8_t>(c.text[i]), 7, 1);
        const Screen one_by_one = screen_bytes();
        int row = 0, column = 0;
        cursor(row, column);
        prepare();
        scr_put_text(c.text, length, 7, 1);
        EXPECT_EQ(screen_bytes(), one_by_one);
        int text_row = 0, text_column = 0;
        cursor(text_row, text_column);
        EXPECT_EQ(text_row, row);
        EXPECT_EQ(text_column, column);
    }
}

TEST_F(ScreenTest, SaveAndRestoreRoundTripOnEveryAdapter) {
    struct Case {
        const char* name;
        uint8_t ega_info;
    };
    static constexpr Case cases[] = {{"VGA: block moves", 0x60}, {"CGA: in the retrace", 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mem_write8(bda::segment, bda::ega_info, c.ega_info);
        // Full rows and part rows are both tried; the narrow rectangle covers columns 7 to 36.
        for (int16_t width : {int16_t(80), int16_t(30)}) {
            const int16_t left = width == 80 ? 0 : 7;
            const int16_t right = static_cast<int16_t>(left + width - 1);
            // Ten rows at two bytes per cell make 1600 bytes for width 80 and 600 for width 30.
            // The character comes first in each pair, so the last one sits at size - 2.
            std::vector<uint8_t> saved(static_cast<size_t>(10 * width * 2));
            ASSERT_EQ(scr_save_rect(3, left, 12, right, saved.data()), 0);
            EXPECT_EQ(saved[0], cell_char(3, left));
            EXPECT_EQ(saved[1], cell_attr(3, left));
            EXPECT_EQ(saved[saved.size() - 2], cell_char(12, left + width - 1));
            // The screen is blanked so that only the restore can bring the text back. Row 2 must
            // still be blank afterwards, which shows that nothing is written above the rectangle.
            scr_fill_rect(0, 0, 0, 0, 0, 24, 79, 0);
            ASSERT_EQ(scr_restore_rect(3, left, 12, right, saved.data()), 0);
            for (int r = 3; r <= 12; ++r)
                EXPECT_EQ(row_text(r, left, left + width - 1),
                          row_text(background, r, left, left + width - 1));
            EXPECT_EQ(row_text(2), std::string(80, ' '));
            // The next width and the next adapter compare with the background again, so the
            // pattern has to be put back.
            std::memcpy(mem_ptr(video_segment_color, 0), background.data(), background.size());
        }
    }
}

TEST_F(ScreenTest, RectangleCopiesAreRefusedInGraphicsModes) {
    std::vector<uint8_t> saved(200);
    for (uint8_t mode : {uint8_t(4), uint8_t(5), uint8_t(6)}) {
        vid_set_mode(mode);
        EXPECT_EQ(scr_save_rect(0, 0, 1, 9, saved.data()), -1) << int(mode);
        EXPECT_EQ(scr_restore_rect(0, 0, 1, 9, saved.data()), -1) << int(mode);
    }
}

TEST_F(ScreenTest, AttributeRectangleKeepsCharacters) {
    // Colour 8 on 0 gives 0x08. Column 3 is the last one changed; column 4 keeps its attribute.
    EXPECT_EQ(scr_set_attr_rect(1, 1, 2, 3, 8, 0), 0);
    EXPECT_EQ(cell_attr(2, 3), 0x08);
    EXPECT_EQ(cell_char(2, 3), cell_char(background, 2, 3));
    EXPECT_EQ(cell_attr(2, 4), cell_attr(background, 2, 4));
    const Screen before = screen_bytes();
    // The refusals cover a bottom row past 24, a right column past 79 and a right column left of
    // the left one.
    EXPECT_EQ(scr_set_attr_rect(24, 0, 25, 3, 8, 0), -1);
    EXPECT_EQ(scr_set_attr_rect(0, 78, 0, 80, 8, 0), -1);
    EXPECT_EQ(scr_set_attr_rect(3, 5, 3, 4, 8, 0), -1);
    EXPECT_EQ(screen_bytes(), before);
}

}  // namespace
