// Windows, their stack and their shadows, read back from video memory.
#include <cstdio>
#include <cstring>

#include "textwin_fixture.h"

using namespace twtest;

namespace {

using WindowTest = PatternedTest;

// Height and width are those of the interior; the frame adds one cell on each side, so 4 x 72
// takes up 6 x 74 on screen. The frame has the window's own colours, and a title is written in 14
// on 4, attribute 0x4E.
TextWindow* open_framed(int row, int column, int height, int width, int fg, int bg,
                        const char* title = "") {
    return win_open(static_cast<int16_t>(row), static_cast<int16_t>(column),
                    static_cast<int16_t>(height), static_cast<int16_t>(width),
                    static_cast<int16_t>(fg), static_cast<int16_t>(bg), 1, static_cast<int16_t>(fg),
                    static_cast<int16_t>(bg), title, 14, 4, "", 0, 0);
}

TEST_F(WindowTest, TypeOneShadowDarkensBelowAndRightKeepingCharacters) {
    win_set_shadow(1, 8, 0, 0);
    TextWindow* w = open_framed(12, 3, 4, 72, 1, 7);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->shadow, nullptr);
    EXPECT_EQ(w->shadow->state, 1);
    EXPECT_EQ(w->total_height, 6);
    EXPECT_EQ(w->total_width, 74);

    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            SCOPED_TRACE(testing::Message() << "cell " << r << "," << c);
            // The outer window covers rows 12 to 17 and columns 3 to 76. The strip lies on the row
            // below, shifted right by two columns, and the side is two columns wide and starts one
            // row down, at 13.
            const bool inside = r >= 12 && r <= 17 && c >= 3 && c <= 76;
            const bool strip = r == 18 && c >= 5 && c <= 78;
            const bool side = r >= 13 && r <= 17 && (c == 77 || c == 78);
            if (inside) {
                EXPECT_EQ(cell_attr(r, c), 0x71);
            } else if (strip || side) {
                // A shadow character of 0 keeps what was on the screen and changes only the
                // attribute, to 8 on 0.
                EXPECT_EQ(cell_char(r, c), cell_char(background, r, c));
                EXPECT_EQ(cell_attr(r, c), 0x08);
            } else {
                EXPECT_EQ(cell_char(r, c), cell_char(background, r, c));
                EXPECT_EQ(cell_attr(r, c), cell_attr(background, r, c));
            }
        }
    }
    EXPECT_EQ(cell_char(12, 3), 218);
    EXPECT_EQ(cell_char(12, 76), 191);
    EXPECT_EQ(cell_char(17, 3), 192);
    EXPECT_EQ(cell_char(17, 76), 217);
    EXPECT_EQ(cell_char(12, 40), 196);
    EXPECT_EQ(cell_char(14, 3), 179);
    EXPECT_EQ(cell_char(14, 40), ' ');

    EXPECT_EQ(win_remove(w), 0);
    EXPECT_EQ(screen_bytes(), background);
    EXPECT_EQ(textwin.top, nullptr);
}

TEST_F(WindowTest, FullScreenWindowGetsNoVisibleShadow) {
    win_set_shadow(1, 8, 0, 0);
    // With its frame this window is 25 x 80, so no cell is left for a shadow. The shadow record
    // still exists, in state 3.
    TextWindow* w = open_framed(0, 0, 23, 78, 7, 1, "TAVREK");
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->shadow, nullptr);
    EXPECT_EQ(w->shadow->state, 3);
    // The outermost cells are left out, because the title on row 0 has colours of its own.
    for (int r = 1; r < 24; ++r)
        for (int c = 1; c < 79; ++c) ASSERT_EQ(cell_attr(r, c), 0x17) << r << "," << c;
    EXPECT_EQ(cell_char(0, 0), 218);
    EXPECT_EQ(cell_char(24, 79), 217);
    EXPECT_EQ(row_text(0, 37, 42), "TAVREK");  // (80 - 6) / 2 = 37
    EXPECT_EQ(cell_attr(0, 37), 0x4E);
    EXPECT_EQ(win_remove(w), 0);
    EXPECT_EQ(screen_bytes(), background);
}

TEST_F(WindowTest, CharacterShadowWritesItsCharacter) {
    win_set_shadow(1, 8, 0, 176);
    TextWindow* w = open_framed(5, 5, 2, 10, 1, 7);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(cell_char(9, 7), 176);  // strip row 5 + 4
    EXPECT_EQ(cell_attr(9, 7), 0x08);
    EXPECT_EQ(cell_char(6, 17), 176);  // side columns 5 + 12 .. 5 + 13
    EXPECT_EQ(cell_char(6, 18), 176);
    // The side starts one row below the window's top, so the cell beside the top row stays as it
    // was.
    EXPECT_EQ(cell_char(5, 17), cell_char(background, 5, 17));
    EXPECT_EQ(win_remove(w), 0);
    EXPECT_EQ(screen_bytes(), background);
}

// Shadow strips of every type for a window at (10, 20), outer 5 x 10.
TEST_F(WindowTest, ShadowGeometryOfEveryType) {
    struct Case {
        int type;
        int strip_row, strip_first, strip_last;                // strip_row -1: no strip
        int side_first_column, side_first_row, side_last_row;  // -1: no side
    };
    // The window covers rows 10 to 14 and columns 20 to 29. Types 1 to 3 have their strip below on
    // row 15, types 5 to 7 above on row 9. Types 2 and 6 are a strip alone, two columns shorter at
    // each end (22 to 27); types 4 and 8 are a side alone, one row shorter at each end (11 to 13).
    static constexpr Case cases[] = {
        {1, 15, 22, 31, 30, 11, 14}, {2, 15, 22, 27, -1, 0, 0},  {3, 15, 18, 27, 18, 11, 14},
        {4, -1, 0, 0, 18, 11, 13},   {5, 9, 18, 27, 18, 10, 13}, {6, 9, 22, 27, -1, 0, 0},
        {7, 9, 22, 31, 30, 10, 13},  {8, -1, 0, 0, 30, 11, 13},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.type);
        // Each type starts with no windows and a fresh pattern. The pattern is computed the same
        // way each time, so the saved background still fits.
        textwin_reset_for_tests();
        fill_pattern();
        win_set_shadow(static_cast<int16_t>(k.type), 8, 0, 0);
        TextWindow* w = open_framed(10, 20, 3, 8, 1, 7);
        ASSERT_NE(w, nullptr);
        for (int r = 0; r < 25; ++r) {
            for (int c = 0; c < 80; ++c) {
                const bool inside = r >= 10 && r <= 14 && c >= 20 && c <= 29;
                const bool strip = r == k.strip_row && c >= k.strip_first && c <= k.strip_last;
                const bool side = k.side_first_column >= 0 && r >= k.side_first_row &&
                                  r <= k.side_last_row &&
                                  (c == k.side_first_column || c == k.side_first_column + 1);
                if (inside) continue;
                const uint8_t want = strip || side ? 0x08 : cell_attr(background, r, c);
                ASSERT_EQ(cell_attr(r, c), want) << "cell " << r << "," << c;
            }
        }
        EXPECT_EQ(win_remove(w), 0);
        EXPECT_EQ(screen_bytes(), background);
    }
}

TEST_F(WindowTest, ShadowSettingsApplyOnlyToWindowsOpenedAfterwards) {
    // The three windows are opened under three settings: none yet, type 1, and switched off again.
    TextWindow* before = open_framed(2, 2, 2, 10, 1, 7);
    win_set_shadow(1, 8, 0, 0);
    TextWindow* after = open_framed(10, 2, 2, 10, 1, 7);
    win_set_shadow(0, 8, 0, 0);
    TextWindow* off = open_framed(16, 2, 2, 10, 1, 7);
    EXPECT_EQ(before->shadow, nullptr);
    ASSERT_NE(after->shadow, nullptr);
    EXPECT_EQ(after->shadow->state, 1);
    EXPECT_EQ(off->shadow, nullptr);
    // Row 6 is where the first window's strip would lie if the later setting reached it; row 14 is
    // the same place for the second window.
    EXPECT_EQ(cell_attr(6, 5), cell_attr(background, 6, 5));
    EXPECT_EQ(cell_attr(14, 5), 0x08);
}

TEST_F(WindowTest, TooSmallForItsShadowTypeStaysWithoutOne) {
    win_set_shadow(2, 8, 0, 0);  // needs 1 x 5
    // Without a frame the window is 2 x 4. A type 2 strip loses two columns at each end, so a
    // width of 4 leaves nothing to draw. The shadow record exists, but in state 0.
    TextWindow* w = win_open(3, 3, 2, 4, 1, 7, 0, 0, 0, "", 0, 0, "", 0, 0);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->shadow, nullptr);
    EXPECT_EQ(w->shadow->state, 0);
    EXPECT_EQ(cell_attr(5, 5), cell_attr(background, 5, 5));
    EXPECT_EQ(win_remove(w), 0);
    EXPECT_EQ(screen_bytes(), background);
}

// Opens the three windows of the restacking tests in the given order; each
// shows its letter.
struct Three {
    // A window that the order leaves out stays null, as b does for "ac".
    TextWindow* a = nullptr;
    TextWindow* b = nullptr;
    TextWindow* c = nullptr;
};

// The outer windows are 10 x 32 and all three share rows 8 to 11 and columns 20 to 33, so any
// wrong stacking shows there. ASSERT macros need a function returning void, so the windows come
// back through t.
void open_in_order(Three& t, const char* order) {
    for (const char* o = order; *o; ++o) {
        TextWindow* w = nullptr;
        switch (*o) {
            case 'a':
                w = t.a = open_framed(2, 2, 8, 30, 1, 7, "A");
                break;
            case 'b':
                w = t.b = open_framed(5, 20, 8, 30, 0, 2, "B");
                break;
            case 'c':
                w = t.c = open_framed(8, 10, 8, 30, 7, 1, "C");
                break;
        }
        ASSERT_NE(w, nullptr);
        char text[40];
        // Subtracting 32 turns the ASCII letter into its capital: 'a' is 97 and 'A' is 65.
        std::snprintf(text, sizeof text, "window %c line one\nline two", *o - 32);
        ASSERT_EQ(win_printf(w, 1, "%s", text), 0);
    }
}

TEST_F(WindowTest, RaisingShowsExactlyWhatOpeningLastWouldShow) {
    win_set_shadow(1, 8, 0, 0);
    Three t;
    open_in_order(t, "abc");
    // Raising the lowest of a, b, c gives the order b, c, a, which the second half opens directly.
    ASSERT_EQ(win_to_front(t.a), 0);
    EXPECT_EQ(textwin.top, t.a);
    const Screen raised = screen_bytes();

    // The second run needs the same background and the same shadow setting, so that only the way
    // to the final order differs.
    textwin_reset_for_tests();
    std::memcpy(mem_ptr(video_segment_color, 0), background.data(), background.size());
    win_set_shadow(1, 8, 0, 0);
    Three u;
    open_in_order(u, "bca");
    EXPECT_EQ(raised, screen_bytes());
}

TEST_F(WindowTest, RemovingAWindowBeneathOthersIsAsIfItNeverOpened) {
    win_set_shadow(1, 8, 0, 0);
    Three t;
    open_in_order(t, "abc");
    ASSERT_EQ(win_remove(t.b), 0);
    EXPECT_EQ(textwin.top, t.c);
    // Both directions of the list must close over the gap left by b.
    EXPECT_EQ(t.c->below, t.a);
    EXPECT_EQ(t.a->above, t.c);
    const Screen removed = screen_bytes();

    // Further output still goes to the top window.
    EXPECT_EQ(win_printf(t.a, 1, "x"), -1);

    // Here a lies beneath c, so this is again a removal from below, now of the lowest window.
    EXPECT_EQ(win_remove(t.a), 0);
    EXPECT_EQ(win_remove(t.c), 0);
    EXPECT_EQ(screen_bytes(), background);

    textwin_reset_for_tests();
    std::memcpy(mem_ptr(video_segment_color, 0), background.data(), background.size());
    win_set_shadow(1, 8, 0, 0);
    Three u;
    open_in_order(u, "ac");
    EXPECT_EQ(removed, screen_bytes());
}

TEST_F(WindowTest, RemovingTopWindowsInTurnRestoresTheScreen) {
    win_set_shadow(1, 8, 0, 0);
    Three t;
    open_in_order(t, "abc");
    // The stack is now a, c, b from the bottom, so the loop takes the top window each time.
    ASSERT_EQ(win_to_front(t.b), 0);
    for (TextWindow* w : {t.b, t.c, t.a}) ASSERT_EQ(win_remove(w), 0);
    EXPECT_EQ(screen_bytes(), background);
}

TEST_F(WindowTest, OnlyTheTopWindowTakesClearingAndScrolling) {
    Three t;
    open_in_order(t, "ab");
    const Screen before = screen_bytes();
    EXPECT_EQ(win_clear(t.a), -1);
    EXPECT_EQ(win_scroll(t.a, 1, 0), -1);
    EXPECT_EQ(screen_bytes(), before);
    EXPECT_EQ(win_remove(nullptr), -1);

    EXPECT_EQ(win_clear(t.b), 0);
    // The interior starts one cell inside the frame at (5, 20), so its first row is 6 and its 30
    // columns run from 21 to 50.
    EXPECT_EQ(row_text(6, 21, 50), std::string(30, ' '));
    EXPECT_EQ(cell_attr(6, 21), 0x20);
    EXPECT_EQ(cell_char(5, 20), 218);  // the frame stays
    // Clearing also sends the window's cursor home; the position counts from the interior, not
    // from the screen.
    EXPECT_EQ(t.b->cursor_row, 0);
    EXPECT_EQ(t.b->cursor_column, 0);
}

TEST_F(WindowTest, LocateRefusesPositionsOutsideTheInterior) {
    TextWindow* w = open_framed(4, 10, 5, 20, 1, 7);
    ASSERT_NE(w, nullptr);
    scr_set_cursor(0, 0);
    // Positions count from 0, so a 5 x 20 interior ends at (4, 19). A refusal must leave the
    // cursor at the (0, 0) set above.
    EXPECT_EQ(win_locate(5, 0), -1);
    EXPECT_EQ(win_locate(0, 20), -1);
    EXPECT_EQ(win_locate(-1, 0), -1);
    int row = 0, column = 0;
    cursor(row, column);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 0);
    // The screen position adds the window's corner and one cell of frame: 4 + 1 + 4 = 9 and 10 + 1
    // + 19 = 30.
    EXPECT_EQ(win_locate(4, 19), 0);
    cursor(row, column);
    EXPECT_EQ(row, 9);
    EXPECT_EQ(column, 30);
    EXPECT_EQ(w->cursor_row, 4);
    EXPECT_EQ(w->cursor_column, 19);
}

TEST_F(WindowTest, TitleLongerThanTheFrameRunsPastIt) {
    TextWindow* w = open_framed(3, 10, 1, 4, 1, 7, "ABCDEFGHIJK");
    ASSERT_NE(w, nullptr);
    // (6 - 11) / 2 truncates toward zero to -2: two columns left of the frame.
    EXPECT_EQ(row_text(3, 8, 18), "ABCDEFGHIJK");
}

TEST_F(WindowTest, OpeningLeavesTheHardwareCursorWhereItWas) {
    scr_set_cursor(20, 70);
    ASSERT_NE(open_framed(2, 2, 3, 10, 1, 7, "T"), nullptr);
    int row = 0, column = 0;
    cursor(row, column);
    EXPECT_EQ(row, 20);
    EXPECT_EQ(column, 70);
}

TEST_F(WindowTest, OutOfMemoryOpensNothingAndLeavesTheScreen) {
    // With 0 the first allocation fails; with 1 the first succeeds and a later one fails, when the
    // window is only half made. Neither may leave anything on the stack or the screen.
    for (int allowed : {0, 1}) {
        SCOPED_TRACE(testing::Message() << allowed << " allocations");
        textwin.allocations_left = allowed;
        EXPECT_EQ(open_framed(2, 2, 3, 10, 1, 7), nullptr);
        EXPECT_EQ(textwin.top, nullptr);
        EXPECT_EQ(screen_bytes(), background);
    }
}

TEST_F(WindowTest, RestackStopsWhenASwapBufferCannotBeHad) {
    Three t;
    open_in_order(t, "ab");
    textwin.allocations_left = 0;
    EXPECT_EQ(win_to_front(t.a), -1);
    // Even removing the top window is refused without memory.
    EXPECT_EQ(win_remove(t.b), -1);
    // With -1 allocations succeed again. The removals that follow show that the refused calls left
    // the stack and the saved screen contents usable.
    textwin.allocations_left = -1;
    EXPECT_EQ(win_remove(t.b), 0);
    EXPECT_EQ(win_remove(t.a), 0);
    EXPECT_EQ(screen_bytes(), background);
}

}  // namespace
