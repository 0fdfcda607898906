// The pick list: navigation, scrolling, hot keys, results and the screen it
// leaves, watched at every key wait through the scripted host.
#include <cstdio>
#include <string>
#include <vector>

#include "pc/keys.h"
#include "textwin_fixture.h"

using namespace twtest;

namespace {

// Drives the pick list with queued keys and checks its result, its beeps and the screens recorded
// while it waited for input. A test calls set_items first, then queues the keys, then calls pick,
// which blocks the test until a key ends the list. The host saves one screen per key wait, so
// screens_at_wait[n] shows the effect of the first n keys. SetUp paints a pattern and keeps a copy
// in background, against which tests check that the list puts back what it covered.
class ListTest : public TextWinTest {
  protected:
    void SetUp() override {
        TextWinTest::SetUp();
        fill_pattern();
        background = screen_bytes();
    }

    // The pointers refer to text owned by storage, so storage is replaced first and the pointers
    // are rebuilt after it. Changing storage by any other route would leave pick with dangling
    // pointers.
    void set_items(std::vector<std::string> names) {
        storage = std::move(names);
        pointers.clear();
        for (const std::string& s : storage) pointers.push_back(s.c_str());
    }

    // The picker's list: row 7, column 8, black on light grey, double frame,
    // "FileNames" on top.
    int16_t pick(int16_t visible, const ListHelp* help = nullptr) {
        // The colours 0 on 7 give attribute 0x70 for plain items, the value highlighted_row
        // expects.
        return list_select(7, 8, pointers.data(), static_cast<int16_t>(pointers.size()), visible, 0,
                           7, -2, "FileNames", 0, help);
    }

    // Item rows start at 8, the item column at 9.
    static int highlighted_row(const Screen& s, int visible) {
        // Returns the row counted from the top of the list, not the item index, or -1 when no row
        // is highlighted. A highlighted row has the colours swapped, 0x07 against 0x70, so this
        // fits only lists opened through pick.
        int found = -1;
        for (int r = 8; r < 8 + visible; ++r) {
            if (cell_attr(s, r, 9) == 0x07) {
                EXPECT_EQ(found, -1) << "two highlighted rows";
                found = r - 8;
            } else {
                EXPECT_EQ(cell_attr(s, r, 9), 0x70);
            }
        }
        return found;
    }
    std::string shown(const Screen& s, int row) const {
        // The width comes from the first item, so items compared this way need equal lengths:
        // "FILE00" reads columns 9 to 14.
        std::string t = row_text(s, 8 + row, 9, 9 + static_cast<int>(storage[0].size()) - 1);
        return t;
    }

    std::vector<std::string> storage;
    std::vector<const char*> pointers;
    Screen background;
};

std::vector<std::string> numbered(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) {
        char name[16];
        // Two digits keep the names equally long for shown. They all start with F, so no item has
        // a hot key of its own.
        std::snprintf(name, sizeof name, "FILE%02d", i);
        v.push_back(name);
    }
    return v;
}

uint16_t ch(char c) { return key_word_for_char(static_cast<uint8_t>(c)); }

TEST_F(ListTest, ThreeItemsWrapAndPageKeysOnlyBeep) {
    set_items({"RUN1", "RUN2", "RUN3"});
    script({key_down, key_down, key_down, key_up, key_pgup, key_pgdn, key_enter});
    EXPECT_EQ(pick(3), 2);
    const auto& s = host.screens_at_wait;
    ASSERT_EQ(s.size(), 7u);
    // The row before each key is read: the third Down wraps from 2 to 0, Up wraps back to 2, and
    // both page keys leave it there.
    const int rows[] = {0, 1, 2, 0, 2, 2, 2};
    for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(highlighted_row(s[i], 3), rows[i]) << i;
    EXPECT_EQ(beeps(), 2u);
}

TEST_F(ListTest, TwentyItemsScrollAndWrapByTheShownPage) {
    set_items(numbered(20));
    // Ten Downs, then End, Down, Up and Enter. Kept in a named list so that the number of recorded
    // screens can be checked against it.
    std::initializer_list<uint16_t> keys = {key_down, key_down, key_down, key_down, key_down,
                                            key_down, key_down, key_down, key_down, key_down,
                                            key_end,  key_down, key_up,   key_enter};
    script(keys);
    EXPECT_EQ(pick(10), 9);
    const auto& s = host.screens_at_wait;
    ASSERT_EQ(s.size(), keys.size());
    EXPECT_EQ(shown(s[0], 0), "FILE00");
    EXPECT_EQ(highlighted_row(s[0], 10), 0);
    EXPECT_EQ(shown(s[9], 9), "FILE09");
    EXPECT_EQ(highlighted_row(s[9], 10), 9);
    // The tenth Down scrolled the items up one line.
    EXPECT_EQ(shown(s[10], 0), "FILE01");
    EXPECT_EQ(shown(s[10], 9), "FILE10");
    EXPECT_EQ(highlighted_row(s[10], 10), 9);
    // End shows items 10-19 with the highlight on the last row.
    for (int r = 0; r < 10; ++r) EXPECT_EQ(shown(s[11], r), storage[10 + r]);
    EXPECT_EQ(highlighted_row(s[11], 10), 9);
    // Down there wraps to the first row: item 10.
    EXPECT_EQ(highlighted_row(s[12], 10), 0);
    EXPECT_EQ(shown(s[12], 0), "FILE10");
    // Up from the first row scrolls back one item.
    EXPECT_EQ(shown(s[13], 0), "FILE09");
    EXPECT_EQ(highlighted_row(s[13], 10), 0);
    EXPECT_EQ(beeps(), 0u);
}

TEST_F(ListTest, PageKeys) {
    struct Case {
        const char* name;
        int downs;
        uint16_t key;
        int result, first_shown, row;
    };
    // From item 13 the page starts at item 4, less than a full page from the top, so PgUp lands on
    // item 0 and not on 13 - 10 = 3. PgDn from item 5 would reach 15, but the last page shows with
    // its last item, 19, highlighted.
    static constexpr Case cases[] = {
        {"PgUp from item 13 goes to the first page", 13, key_pgup, 0, 0, 0},
        {"PgUp from item 0 does nothing", 0, key_pgup, 0, 0, 0},
        {"PgDn from item 0 keeps the row", 0, key_pgdn, 10, 10, 0},
        {"PgDn near the end shows the last page", 5, key_pgdn, 19, 10, 9},
        {"Home", 13, key_home, 0, 0, 0},
        {"space moves down", 0, key_space, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One host serves all the cases, so the earlier screens are dropped before the next list
        // opens.
        host.screens_at_wait.clear();
        set_items(numbered(20));
        std::vector<uint16_t> keys(static_cast<size_t>(c.downs), key_down);
        keys.push_back(c.key);
        keys.push_back(key_enter);
        host.keys.assign(keys.begin(), keys.end());
        EXPECT_EQ(pick(10), c.result);
        const Screen& last = host.screens_at_wait.back();
        EXPECT_EQ(shown(last, 0), storage[c.first_shown]);
        EXPECT_EQ(highlighted_row(last, 10), c.row);
    }
}

TEST_F(ListTest, PgUpFromAPageFurtherDownStepsOnePage) {
    set_items(numbered(40));
    std::vector<uint16_t> keys(25, key_down);  // item 25 on row 9 of 16-25
    keys.push_back(key_pgup);
    keys.push_back(key_enter);
    host.keys.assign(keys.begin(), keys.end());
    // A full page fits above, so both the page and the item move by ten: first item 16 to 6,
    // highlight 25 to 15, still on row 9.
    EXPECT_EQ(pick(10), 15);
    const Screen& last = host.screens_at_wait.back();
    EXPECT_EQ(shown(last, 0), "FILE06");
    EXPECT_EQ(highlighted_row(last, 10), 9);
}

TEST_F(ListTest, HotKeyMovesTheHighlightWithoutEndingTheList) {
    set_items({"Alpha", "beta", "Gamma"});
    // Letter case is ignored both ways: g finds "Gamma" and A finds "Alpha".
    script({ch('g'), key_up, ch('A'), key_enter});
    EXPECT_EQ(pick(3), 0);
    const auto& s = host.screens_at_wait;
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(highlighted_row(s[1], 3), 2);
    EXPECT_EQ(highlighted_row(s[2], 3), 1);
    EXPECT_EQ(highlighted_row(s[3], 3), 0);
    EXPECT_EQ(beeps(), 0u);
}

TEST_F(ListTest, HotKeyScrollsToAnItemOffThePage) {
    std::vector<std::string> names;
    for (char c = 'A'; c <= 'T'; ++c) names.push_back(std::string(1, c) + "-item");
    set_items(names);
    script({ch('q'), ch('c'), ch('d'), key_enter});
    EXPECT_EQ(pick(10), 3);
    const auto& s = host.screens_at_wait;
    // Q (item 16) lies below the page: it comes in on the last row.
    EXPECT_EQ(shown(s[1], 0), "H-item");
    // Row 9 holds item 16, so the page starts at 16 - 9 = 7, which is H.
    EXPECT_EQ(highlighted_row(s[1], 10), 9);
    // C (item 2) lies above: it comes in on the first row.
    EXPECT_EQ(shown(s[2], 0), "C-item");
    EXPECT_EQ(highlighted_row(s[2], 10), 0);
    // D is on the page: only the highlight moves.
    EXPECT_EQ(shown(s[3], 0), "C-item");
    EXPECT_EQ(highlighted_row(s[3], 10), 1);
}

TEST_F(ListTest, ClashingHotKeysBeepAndMoveNothing) {
    // Two items share the letter A, which turns hot keys off for the whole list: even b, which
    // only "beta" starts with, beeps and moves nothing.
    set_items({"alpha", "Apple", "beta"});
    script({ch('b'), key_enter});
    EXPECT_EQ(pick(3), 0);
    EXPECT_EQ(beeps(), 1u);
}

TEST_F(ListTest, RejectedKeysNeverEndTheList) {
    for (bool usable : {true, false}) {
        SCOPED_TRACE(usable ? "hot keys usable" : "hot keys clash");
        // beeps() counts what the speaker has recorded, so it is emptied for each pass.
        host.speaker.clear();
        // "two" and "ten" share a first letter, while the other set has three different ones.
        set_items(usable ? std::vector<std::string>{"one", "two", "zzz"}
                         : std::vector<std::string>{"one", "two", "ten"});
        script({key_ctrl_a, key_down, key_enter});
        EXPECT_EQ(pick(3), 1);
        EXPECT_EQ(beeps(), 1u);  // the key reader's beep only
    }
}

TEST_F(ListTest, EnterAndEscLeaveTheScreenAsItWas) {
    win_set_shadow(1, 8, 0, 0);
    set_items(numbered(12));
    for (uint16_t end : {key_enter, key_esc}) {
        SCOPED_TRACE(end == key_enter ? "Enter" : "Esc");
        // front() below must be the first screen of this pass, not of the Enter pass.
        host.screens_at_wait.clear();
        scr_set_cursor(3, 4);
        script({key_down, key_pgdn, end});
        // Down reaches item 1 and PgDn item 11, the last of twelve. Esc gives -1 wherever the
        // highlight stands.
        EXPECT_EQ(pick(10), end == key_enter ? 11 : -1);
        EXPECT_EQ(screen_bytes(), background);
        int row = 0, column = 0;
        cursor(row, column);
        EXPECT_EQ(row, 3);
        EXPECT_EQ(column, 4);
        EXPECT_EQ(mem_read16(bda::segment, bda::cursor_shape), 0x0607);
        EXPECT_EQ(textwin.active_lists, 0);

        const Screen& s = host.screens_at_wait.front();
        EXPECT_EQ(cell_char(s, 7, 8), 201);
        // The nine-letter title is wider than the items, so the frame spans columns 8 to 18. Ten
        // item rows put its bottom at row 18.
        EXPECT_EQ(cell_char(s, 18, 18), 188);
        EXPECT_EQ(row_text(s, 7, 9, 17), "FileNames");  // 8 + (11 - 9) / 2
        EXPECT_EQ(cell_attr(s, 19, 10), 0x08);          // shadow below, shifted right
        // The shadow recolours the cell and keeps its character.
        EXPECT_EQ(cell_char(s, 19, 10), cell_char(background, 19, 10));
        EXPECT_EQ(cell_attr(s, 12, 19), 0x08);
        EXPECT_EQ(cell_attr(s, 19, 9), cell_attr(background, 19, 9));
        // The cursor is hidden while the list is up.
        EXPECT_EQ(host.shapes_at_wait.back(), 0x1000);
    }
}

TEST_F(ListTest, TitleBelowAndUnframedGeometry) {
    set_items({"aa", "bbbb"});
    script({key_enter});
    // Without a frame the items start at the given row and column themselves, and the title takes
    // the row after the last item.
    EXPECT_EQ(list_select(2, 30, pointers.data(), 2, 2, 15, 1, 0, "T", 1, nullptr), 0);
    const Screen& s = host.screens_at_wait.front();
    // Short items are padded to the longest, here four columns.
    EXPECT_EQ(row_text(s, 2, 30, 33), "aa  ");
    EXPECT_EQ(row_text(s, 3, 30, 33), "bbbb");
    EXPECT_EQ(row_text(s, 4, 30, 33), " T  ");  // 30 + (4 - 1) / 2
    // Plain is 0x1F, 15 on 1. As a background 15 keeps only its low three bits, 7, so the swap
    // gives 0x71 and not 0xF1.
    EXPECT_EQ(cell_attr(s, 2, 30), 0x71);       // highlighted: the colours swapped
    EXPECT_EQ(cell_attr(s, 3, 30), 0x1F);
}

TEST_F(ListTest, HelpTextShowsWhileItsItemIsHighlighted) {
    set_items({"one", "two", "six"});
    // One entry per item, in item order. A null text, as in the first and the empty last entry,
    // shows nothing.
    const ListHelp help[] = {{nullptr, 0, 0, 0, 0}, {"help for two", 14, 4, 22, 5}, {}};
    script({key_down, key_down, key_enter});
    EXPECT_EQ(pick(3, help), 2);
    const auto& s = host.screens_at_wait;
    EXPECT_EQ(row_text(s[0], 22), row_text(background, 22));
    EXPECT_EQ(row_text(s[1], 22, 5, 16), "help for two");
    EXPECT_EQ(cell_attr(s[1], 22, 5), 0x4E);
    // Leaving the item puts the covered row back at once, before the list closes.
    EXPECT_EQ(row_text(s[2], 22), row_text(background, 22));
    EXPECT_EQ(screen_bytes(), background);
}

TEST_F(ListTest, OutOfMemoryReturnsMinusOneAndDrawsNothing) {
    set_items({"one", "two"});
    // Each count makes a different allocation fail, so each early exit has to give -1 and leave
    // the screen untouched.
    for (int allowed : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << allowed << " allocations");
        textwin.allocations_left = allowed;
        EXPECT_EQ(pick(2), -1);
        EXPECT_EQ(screen_bytes(), background);
        // No key wait took place, so the list gave up before reading input.
        EXPECT_TRUE(host.screens_at_wait.empty());
    }
}

// What a screen reader hears of the list: its title, then each item the
// highlight reaches, by arrow or by hot key.
TEST_F(ListTest, TheTitleAndEachHighlightedItemAreSaid) {
    set_items({"CASE", "TAVREK", "WEEKLY"});
    script({key_down, ch('w'), key_enter});
    EXPECT_EQ(pick(3), 2);
    // The first item is said on opening, without a key. Enter adds no line.
    const std::vector<FakeHost::Line> want = {{TextLine::Text, "FileNames"},
                                              {TextLine::Choice, "CASE"},
                                              {TextLine::Choice, "TAVREK"},
                                              {TextLine::Choice, "WEEKLY"}};
    EXPECT_EQ(host.text_lines, want);
}

}  // namespace
