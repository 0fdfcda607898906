// Pop-up boxes: the geometry of the no-files box, the text position, and the
// screen after closing.
#include "textwin_fixture.h"

using namespace twtest;

namespace {

using PopupTest = PatternedTest;

// The rectangle is given by its corner cells, frame included: columns 23 to 67 leave 43 inside,
// and rows 4 to 8 leave three. The text colours 7 on 4 make attribute 0x47.
TEST_F(PopupTest, NoFilesBoxWithShadow) {
    win_set_shadow(1, 8, 0, 0);
    scr_set_cursor(20, 1);
    PopupBox* box = popup_open(4, 23, 8, 67, -2, 7, 4, 7, 4);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(cell_char(4, 23), 201);
    EXPECT_EQ(cell_char(4, 67), 187);
    EXPECT_EQ(cell_char(8, 23), 200);
    EXPECT_EQ(cell_char(8, 67), 188);
    EXPECT_EQ(row_text(4, 24, 66), std::string(43, static_cast<char>(205)));
    for (int r = 5; r <= 7; ++r) {
        EXPECT_EQ(cell_char(r, 23), 186);
        EXPECT_EQ(row_text(r, 24, 66), std::string(43, ' '));
        EXPECT_EQ(cell_attr(r, 40), 0x47);
    }
    // The shadow lies one row down and two columns to the right, so row 9 is dark from column 25
    // to 69. Column 24 there and the cells beside the top row keep the background.
    EXPECT_EQ(cell_attr(9, 25), 0x08);
    EXPECT_EQ(cell_attr(9, 69), 0x08);
    EXPECT_EQ(cell_attr(5, 68), 0x08);
    EXPECT_EQ(cell_attr(9, 24), cell_attr(background, 9, 24));
    EXPECT_EQ(cell_attr(4, 68), cell_attr(background, 4, 68));
    EXPECT_EQ(box->text_row, 5);
    EXPECT_EQ(box->text_column, 24);

    // Positions count from 0 at the first cell within the frame, so (1, 1) is screen cell (6, 25).
    EXPECT_EQ(popup_goto(box, 1, 1), 0);
    int row = 0, column = 0;
    cursor(row, column);
    EXPECT_EQ(row, 6);
    EXPECT_EQ(column, 25);
    scr_printf(0, 7, 4, "No Files Found with .EXT = %s", "C:\\*.SIM");
    EXPECT_EQ(row_text(6, 25, 59), "No Files Found with .EXT = C:\\*.SIM");

    // A position outside the interior is refused and the cursor stays put, here after the 35
    // characters just printed.
    EXPECT_EQ(popup_goto(box, 4, 1), -1);
    EXPECT_EQ(popup_goto(box, 1, 44), -1);
    cursor(row, column);
    EXPECT_EQ(row, 6);
    EXPECT_EQ(column, 25 + 35);

    EXPECT_EQ(popup_close(box), 1);
    EXPECT_EQ(screen_bytes(), background);
}

// With no frame the text area is the whole rectangle: 11 columns from 10 to 20, and position (0,
// 0) is its corner cell.
TEST_F(PopupTest, UnframedBoxBlanksItsWholeRectangle) {
    PopupBox* box = popup_open(10, 10, 12, 20, 0, 15, 2, 0, 0);
    ASSERT_NE(box, nullptr);
    for (int r = 10; r <= 12; ++r) EXPECT_EQ(row_text(r, 10, 20), std::string(11, ' '));
    EXPECT_EQ(cell_attr(10, 10), 0x2F);
    EXPECT_EQ(row_text(9, 10, 20), row_text(background, 9, 10, 20));
    EXPECT_EQ(popup_goto(box, 0, 0), 0);
    int row = 0, column = 0;
    cursor(row, column);
    EXPECT_EQ(row, 10);
    EXPECT_EQ(column, 10);
    EXPECT_EQ(popup_close(box), 1);
    EXPECT_EQ(screen_bytes(), background);
}

TEST_F(PopupTest, TinyBoxesStayInsideTheirRectangle) {
    struct Case {
        int top, left, bottom, right, closed;
    };
    // These boxes have no room for text: one cell, two by two, and a single row of four. The last
    // number is what popup_close returns: 0 for the first two, 1 for the third. The screen comes
    // back in all three cases.
    static constexpr Case cases[] = {{5, 5, 5, 5, 0}, {5, 5, 6, 6, 0}, {5, 5, 5, 8, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.top << "," << c.left << "-" << c.bottom << "," << c.right);
        PopupBox* box = popup_open(static_cast<int16_t>(c.top), static_cast<int16_t>(c.left),
                                   static_cast<int16_t>(c.bottom), static_cast<int16_t>(c.right),
                                   -1, 7, 1, 15, 1);
        ASSERT_NE(box, nullptr);
        for (int r = 0; r < 25; ++r)
            for (int col = 0; col < 80; ++col) {
                // Cells within the box are skipped; the rest must match in both character and
                // attribute, so a frame drawn past a tiny rectangle is caught.
                if (r >= c.top && r <= c.bottom && col >= c.left && col <= c.right) continue;
                ASSERT_EQ(cell_char(r, col), cell_char(background, r, col)) << r << "," << col;
                ASSERT_EQ(cell_attr(r, col), cell_attr(background, r, col)) << r << "," << col;
            }
        EXPECT_EQ(popup_close(box), c.closed);
        EXPECT_EQ(screen_bytes(), background);
    }
}

// The box needs at least two allocations, and both must succeed before anything is drawn. A caller
// gets a null pointer and an unchanged screen.
TEST_F(PopupTest, OutOfMemoryDrawsNothing) {
    for (int allowed : {0, 1}) {
        textwin.allocations_left = allowed;
        EXPECT_EQ(popup_open(4, 23, 8, 67, -2, 7, 4, 7, 4), nullptr);
        EXPECT_EQ(screen_bytes(), background);
    }
}

}  // namespace
