// Window output: word wrap, tabs, newlines, backspaces, scrolling, the cut
// at the formatting buffer; the plain writes and the graphics-row messages.
#include <string>

#include "graphics/graphics.h"
#include "pc/render.h"
#include "textwin/field.h"
#include "textwin_fixture.h"

using namespace twtest;

namespace {

// A test opens a window through open(), prints into it and reads the emulated text screen back
// through line(). Interior rows and columns count from 0, so with the default position interior
// cell (0, 0) is screen cell (3, 3).
class OutputTest : public TextWinTest {
  protected:
    void SetUp() override {
        TextWinTest::SetUp();
        // Set after the base SetUp, which resets the text windows first. The tests of cut lines
        // put it back to 0 before they open their window.
        win_word_wrap = 1;
    }
    // A framed window whose interior starts at screen (row + 1, column + 1).
    TextWindow* open(int height, int width, int row = 2, int column = 2) {
        // The frame adds one cell on each side: height 3 and width 10 at (2, 2) cover screen rows
        // 2 to 6 and columns 2 to 13.
        w = win_open(static_cast<int16_t>(row), static_cast<int16_t>(column),
                     static_cast<int16_t>(height), static_cast<int16_t>(width), 1, 7, 1, 1, 7,
                     "Title", 1, 7, "", 0, 0);
        return w;
    }
    // The interior's line, trailing blanks dropped.
    std::string line(int n) const {
        const int f = w->frame_style ? 1 : 0;
        std::string s = row_text(w->top_row + f + n, w->left_column + f,
                                 w->left_column + w->total_width - 1 - f);
        // On a blank row find_last_not_of returns npos; adding 1 wraps it to 0, so the result is
        // an empty string.
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    // The window opened last, which line() reads; a second open() replaces it.
    TextWindow* w = nullptr;
};

// The tab gives 8 columns and the 14 blanks after it reach 22. The text has 34 characters, so the
// cursor ends at 56, well short of the 78 columns, and nothing wraps.
TEST_F(OutputTest, BannerLineBeginsAtInteriorColumn22) {
    ASSERT_NE(open(23, 78, 0, 0), nullptr);
    ASSERT_EQ(win_printf(w, 1, "\n\n\t              A Quality Assurance Training Tool:"), 0);
    EXPECT_EQ(line(0), "");
    EXPECT_EQ(line(1), "");
    EXPECT_EQ(line(2), std::string(22, ' ') + "A Quality Assurance Training Tool:");
    EXPECT_EQ(cell_attr(3, 23), 0x71);
    EXPECT_EQ(w->cursor_row, 2);
    EXPECT_EQ(w->cursor_column, 22 + 34);
}

TEST_F(OutputTest, WrapsWordsAtTheRightEdge) {
    struct Case {
        const char* name;
        const char* first;   // printed first (may be empty)
        const char* second;  // then this
        std::vector<std::string> lines;
        int width = 10;
    };
    // In "words", hello, a blank and wonderful would need 15 of the 10 columns, so the line breaks
    // and the blank is not carried over. After abc the tab leads to column 8, where the 8 letters
    // of defghijk do not fit the 2 columns left. A tab plus ab fills 10 columns exactly, and the
    // newline after it must still give one break, not two.
    const Case cases[] = {
        {"words", "", "hello wonderful world", {"hello", "wonderful", "world"}},
        {"word longer than the line", "", "abcdefghijklmnop", {"abcdefghij", "klmnop"}},
        {"word that no longer fits the line", "hello", " wonderful", {"hello", "wonderful"}},
        {"space before newline breaks once", "", "abcdefghi \nz", {"abcdefghi", "z"}},
        {"leading tabs indent by 8",
         "",
         "\tab\n\t\tc",
         {"        ab", std::string(16, ' ') + "c"},
         20},
        {"bell and carriage return show nothing", "", "a\a\rb", {"ab"}},
        {"tab pushes the rest onward", "", "abc\tdefghijk", {"abc", "defghijk"}},
        {"typed character erased", "ab", "\b \b", {"a"}},
        {"newline within reach ends the line", "", "ab cd\nefghijklm", {"ab cd", "efghijklm"}},
        {"word ending at the edge before a newline", "", "\tab\ncd", {"        ab", "cd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        textwin_reset_for_tests();
        win_word_wrap = 1;
        ASSERT_NE(open(5, c.width), nullptr);
        if (*c.first) {
            ASSERT_EQ(win_printf(w, 1, "%s", c.first), 0);
        }
        ASSERT_EQ(win_printf(w, 1, "%s", c.second), 0);
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(line(static_cast<int>(i)), c.lines[i]) << i;
        // The line after the expected ones must be blank, which catches an extra break. Five rows
        // leave room for it below the longest case of three lines.
        EXPECT_EQ(line(static_cast<int>(c.lines.size())), "");
        ASSERT_EQ(win_remove(w), 0);
    }
}

// After "ab" the sequence steps from column 2 to 1, blanks the b and ends at 1. At the start of
// row 1 the first backspace has nowhere to go and must not climb to the row above.
TEST_F(OutputTest, BackspacesAtColumnZeroDoNothing) {
    ASSERT_NE(open(3, 10), nullptr);
    ASSERT_EQ(win_printf(w, 1, "ab"), 0);
    ASSERT_EQ(win_printf(w, 1, "\b \b"), 0);
    EXPECT_EQ(w->cursor_column, 1);
    ASSERT_EQ(win_printf(w, 1, "\n"), 0);
    ASSERT_EQ(win_printf(w, 1, "\b \b"), 0);
    EXPECT_EQ(w->cursor_row, 1);
    EXPECT_EQ(w->cursor_column, 1);  // the blank went to column 0
    EXPECT_EQ(cell_char(4, 3), ' ');
}

// The third newline comes on the last of three rows, so "one" is scrolled away and a blank row
// appears. Title and corners must stay where they were, since the scroll may not touch the frame.
TEST_F(OutputTest, NewlineOnTheLastLineScrollsTheInteriorOnly) {
    ASSERT_NE(open(3, 10), nullptr);
    ASSERT_EQ(win_printf(w, 1, "one\ntwo\nthree\n"), 0);
    EXPECT_EQ(line(0), "two");
    EXPECT_EQ(line(1), "three");
    EXPECT_EQ(line(2), "");
    EXPECT_EQ(w->cursor_row, 2);
    EXPECT_EQ(w->cursor_column, 0);
    EXPECT_EQ(row_text(2, 2, 13).substr(3, 5), "Title");
    EXPECT_EQ(cell_char(2, 2), 218);
    EXPECT_EQ(cell_char(6, 2), 192);
    EXPECT_EQ(cell_attr(5, 3), 0x71);  // the new line is in the text colours
}

// Output position is kept in the window's own cursor_row and cursor_column; the screen's cursor
// stays where the caller put it.
TEST_F(OutputTest, TheHardwareCursorDoesNotFollowTheOutput) {
    ASSERT_NE(open(3, 10), nullptr);
    scr_set_cursor(22, 70);
    ASSERT_EQ(win_printf(w, 1, "abc"), 0);
    int row = 0, column = 0;
    cursor(row, column);
    EXPECT_EQ(row, 22);
    EXPECT_EQ(column, 70);
    EXPECT_EQ(w->cursor_column, 3);
}

// Text beyond column 10 is dropped up to the next newline, which still starts a new row.
TEST_F(OutputTest, WithoutWordWrapLinesAreCut) {
    win_word_wrap = 0;
    ASSERT_NE(open(3, 10), nullptr);
    ASSERT_EQ(win_printf(w, 1, "abcdefghijklmno\nxyz tail that is cut\nend"), 0);
    EXPECT_EQ(line(0), "abcdefghij");
    EXPECT_EQ(line(1), "xyz tail t");
    EXPECT_EQ(line(2), "end");
}

// With 0 as second argument characters are written as glyphs, with 1 control characters act. The
// four columns take a to d, so e starts row 1 with the glyph 7 behind it. The carriage return
// leaves the row alone; the line feed then moves to row 2, column 0.
TEST_F(OutputTest, EchoedCharactersAreGlyphsAndWrapAtTheEdge) {
    ASSERT_NE(open(3, 4), nullptr);
    for (char c : std::string("abcde")) ASSERT_EQ(win_printf(w, 0, "%c", c), 0);
    ASSERT_EQ(win_printf(w, 0, "%c", 7), 0);  // a glyph in literal mode
    EXPECT_EQ(line(0), "abcd");
    EXPECT_EQ(line(1), "e\a");
    ASSERT_EQ(win_printf(w, 1, "%c", 13), 0);
    ASSERT_EQ(win_printf(w, 1, "%c", 10), 0);
    EXPECT_EQ(w->cursor_row, 2);
    EXPECT_EQ(w->cursor_column, 0);
}

// Two of the four columns are left after "ab": x and y fit, while z and the newline are dropped,
// so nothing reaches row 1.
TEST_F(OutputTest, EchoWithoutWordWrapStopsAtTheEdge) {
    win_word_wrap = 0;
    ASSERT_NE(open(3, 4), nullptr);
    ASSERT_EQ(win_printf(w, 0, "ab"), 0);
    ASSERT_EQ(win_printf(w, 0, "xyz\n"), 0);
    EXPECT_EQ(line(0), "abxy");
    EXPECT_EQ(line(1), "");
}

TEST_F(OutputTest, OnlyTheTopWindowTakesOutput) {
    TextWindow* lower = open(3, 10);
    TextWindow* upper = open(3, 10, 10, 10);
    ASSERT_NE(upper, nullptr);
    const Screen before = screen_bytes();
    EXPECT_EQ(win_printf(lower, 1, "text"), -1);
    EXPECT_EQ(win_printf(nullptr, 1, "text"), -1);
    // Set last, because both windows must open before allocation is made to fail. The three
    // refusals are then compared with one screen picture.
    textwin.allocations_left = 0;  // no formatting buffer
    EXPECT_EQ(win_printf(upper, 1, "text"), -1);
    EXPECT_EQ(screen_bytes(), before);
}

TEST_F(OutputTest, TextLongerThanTheBufferIsCutNotOverrun) {
    ASSERT_NE(open(23, 78, 0, 0), nullptr);
    const Screen before = screen_bytes();
    const std::string long_text(2000, 'x');
    ASSERT_EQ(win_printf(w, 1, "%s", long_text.c_str()), 0);
    int written = 0;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) written += cell_char(r, c) == 'x';
    // One place in the buffer goes to the terminating zero. The whole screen is counted, so an x
    // that strayed onto the frame would be included.
    EXPECT_EQ(written, static_cast<int>(win_printf_buffer) - 1);
    // The frame is untouched.
    for (int c = 0; c < 80; ++c) {
        EXPECT_EQ(cell_char(0, c), cell_char(before, 0, c));
        EXPECT_EQ(cell_char(24, c), cell_char(before, 24, c));
    }
}

TEST_F(OutputTest, AnyNumberOfArgumentsFormats) {
    ASSERT_NE(open(3, 78, 0, 0), nullptr);
    // Ten integers, four doubles and a string: mixing the kinds shows that each argument is
    // fetched with its own size.
    ASSERT_EQ(win_printf(w, 1, "%d %d %d %d %d %d %d %d %d %d %.1f %.1f %.1f %.1f %s", 1, 2, 3, 4,
                         5, 6, 7, 8, 9, 10, 1.5, 2.5, 3.5, 4.5, "end"),
              0);
    EXPECT_EQ(line(0), "1 2 3 4 5 6 7 8 9 10 1.5 2.5 3.5 4.5 end");
}

TEST_F(OutputTest, ScreenPrintfCutsAtItsBufferAndInterpretsTabs) {
    // Lines of 60 y and a newline: the first 151 characters hold 149 y.
    scr_set_cursor(0, 0);
    std::string long_text;
    while (long_text.size() < 400) long_text += std::string(60, 'y') + "\n";
    ASSERT_EQ(scr_printf(1, 7, 0, "%s", long_text.c_str()), 0);
    int written = 0;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) written += cell_char(r, c) == 'y';
    EXPECT_EQ(written, 149);
    // Two full lines use 2 * 61 = 122 of the 151 characters, which leaves 29 for row 2 and a blank
    // behind them.
    EXPECT_EQ(row_text(2, 0, 29), std::string(29, 'y') + " ");

    vid_set_mode(3);
    scr_set_cursor(5, 3);
    // Tab stops count from the screen's left edge, not from where the text began: a stands at
    // column 3 and the tab runs from 4 to 8. The blanks it passes take the text colours, and the
    // newline also returns to column 0.
    ASSERT_EQ(scr_printf(1, 4, 7, "a\tb\n"), 0);
    EXPECT_EQ(row_text(5, 3, 8), "a    b");
    EXPECT_EQ(cell_attr(5, 4), 0x74);
    int row = 0, column = 0;
    cursor(row, column);
    EXPECT_EQ(row, 6);
    EXPECT_EQ(column, 0);

    scr_set_cursor(7, 0);
    ASSERT_EQ(scr_printf(0, 7, 0, "\t"), 0);
    EXPECT_EQ(cell_char(7, 0), '\t');  // a glyph when not interpreted
}

TEST_F(OutputTest, WriteAtAndCursorLeft) {
    scr_write_at("hello", 15, 1, 3, 70);
    EXPECT_EQ(row_text(3, 70, 74), "hello");
    EXPECT_EQ(cell_attr(3, 70), 0x1F);
    // Five characters from column 70 leave the cursor at 75, so one step left gives 74. At column
    // 0 the call reports -1 instead.
    EXPECT_EQ(scr_cursor_left(), 0);
    int row = 0, column = 0;
    cursor(row, column);
    EXPECT_EQ(column, 74);
    scr_set_cursor(3, 0);
    EXPECT_EQ(scr_cursor_left(), -1);
}

// Mode 4 holds 25 rows of 40 characters in colours 0 to 3. Row 25, columns 40 and -2 and colour 4
// each lie just outside or below that and must return 1 without setting a pixel.
TEST_F(OutputTest, GraphicsRowMessages) {
    vid_set_mode(4);
    EXPECT_EQ(gr_write_row(25, 0, 2, "Press Any KEY..."), 1);
    EXPECT_EQ(gr_write_row(0, 40, 2, "x"), 1);
    EXPECT_EQ(gr_write_row(0, -2, 2, "x"), 1);
    EXPECT_EQ(gr_write_row(0, 0, 4, "x"), 1);
    for (uint16_t y = 0; y < 200; ++y)
        for (uint16_t x = 0; x < 320; ++x) ASSERT_EQ(vid_read_pixel(x, y), 0);

    EXPECT_EQ(gr_write_row(24, 0, 2, "Press Any KEY..."), 0);
    const std::string text = screen_text_utf8(false);
    const std::string last = text.substr(text.rfind("Press"));
    EXPECT_EQ(last.substr(0, 16), "Press Any KEY...");
    int colours[4] = {};
    // Row 24 covers pixel rows 192 to 199, and 16 characters of 8 pixels are 128 wide. Within that
    // box only colour 2 and the background may occur.
    for (uint16_t y = 192; y < 200; ++y)
        for (uint16_t x = 0; x < 128; ++x) ++colours[vid_read_pixel(x, y)];
    EXPECT_GT(colours[2], 0);
    EXPECT_EQ(colours[1] + colours[3], 0);
}

TEST_F(OutputTest, GraphicsCellsStopAtTheLineWidth) {
    vid_set_mode(4);
    // From column 36 four cells are left, so E to H are dropped rather than wrapped, and the call
    // still returns 0.
    EXPECT_EQ(gr_write_cells("ABCDEFGH", 3, 36, 0), 0);
    const std::string text = screen_text_utf8(true);
    EXPECT_EQ(text.substr(36, 4), "ABCD");
    EXPECT_EQ(text.substr(40, 1), "\n");
}

// The console stream written at once leaves what a character at a time does:
// tabs to the next eighth column, a line feed as CR LF, bells, scrolls.
TEST_F(OutputTest, ConsoleTextAtOnceIsConsoleTextByCharacter) {
    // The 300 x run over several rows, and 30 line feeds exceed the 25 rows. In the last text ten
    // tabs after the carriage return, 10 * 8 = 80, reach the end of the line.
    const std::string texts[] = {
        "\n\nIllegal call to GAMSUM; non-positive SHAPE.\n\n",
        "a\tb\t\tc\n\td\a\n\n\n\te\a",
        std::string(300, 'x') + "\t" + std::string(30, '\n') + "\b\bq",
        "\n\tas Batch Input file\n\n\tYou can\b\b\r\t\t\t\t\t\t\t\t\t\t!",
    };
    for (const std::string& text : texts) {
        Screen screens[2];
        uint16_t cursors[2] = {};
        size_t tones[2] = {};
        for (int at_once = 0; at_once < 2; ++at_once) {
            pc_power_on(&host);
            // A varied background makes a scroll by a wrong amount, or a cell that one way writes
            // and the other does not, show up in the comparison.
            for (uint16_t i = 0; i < 4000; ++i)
                mem_write8(video_segment_color, i, uint8_t(i * 13 + (i >> 7)));
            // Starting near the bottom makes the first line feeds scroll.
            vid_set_cursor(0, 23, 3);
            // Drops earlier speaker records so that tones counts the bells of this text.
            host.speaker.clear();
            if (at_once) {
                console_write(text.c_str());
            } else {
                for (char c : text) console_put(c);
            }
            screens[at_once] = screen_bytes();
            cursors[at_once] = mem_read16(0x40, bda::cursor_pos);
            tones[at_once] = host.tones().size();
        }
        EXPECT_EQ(screens[0], screens[1]) << text;
        EXPECT_EQ(cursors[0], cursors[1]) << text;
        EXPECT_EQ(tones[0], tones[1]) << text;
    }
}

}  // namespace
