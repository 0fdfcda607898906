/*
 * Checks how keys become BIOS key words and how those words pass through the keyboard buffer. The
 * KeyWords tests call the translation functions directly and need no reset; the KeyboardBios tests
 * start from a reset PC, because the buffer lives in its memory.
 */
#include <gtest/gtest.h>

#include "pc/keys.h"
#include "pc/pc.h"

namespace {

// The high byte is mostly the scan code and the low byte the character, which is 0 with Alt and
// for function keys. Caps Lock and Shift cancel out on a letter: together they give 0x1265, a
// small e.
TEST(KeyWords, AsTheBiosDeliversThem) {
    struct Case {
        const char* what;
        uint8_t scan_code;
        KeyMods mods;
        uint16_t word;
    };
    const Case cases[] = {
        {"E", scan::e, {}, 0x1265},
        {"Shift+E", scan::e, {.shift = true}, 0x1245},
        {"Caps E", scan::e, {.caps_lock = true}, 0x1245},
        {"Caps Shift+E", scan::e, {.shift = true, .caps_lock = true}, 0x1265},
        {"Ctrl+E", scan::e, {.ctrl = true}, 0x1205},
        {"Alt+E", scan::e, {.alt = true}, 0x1200},
        {"Ctrl+C", scan::c, {.ctrl = true}, 0x2E03},
        {"F8", scan::f8, {}, 0x4200},
        {"Shift+F8", scan::f8, {.shift = true}, 0x5B00},
        {"Ctrl+F8", scan::f8, {.ctrl = true}, 0x6500},
        {"Alt+F8", scan::f8, {.alt = true}, 0x6F00},
        {"F12", scan::f12, {}, 0x8600},
        {"Esc", scan::esc, {}, 0x011B},
        {"Enter", scan::enter, {}, 0x1C0D},
        {"Backspace", scan::backspace, {}, 0x0E08},
        {"Shift+Tab", scan::tab, {.shift = true}, 0x0F00},
        {"Up", scan::up, {}, 0x4800},
        {"PgDn", scan::page_down, {}, 0x5100},
        {"Ctrl+Left", scan::left, {.ctrl = true}, 0x7300},
        {"Delete", scan::del, {}, 0x5300},
        {"Shift+1", scan::digit1, {.shift = true}, 0x0221},
        {"Alt+1", scan::digit1, {.alt = true}, 0x7800},
        {"Space", scan::space, {}, 0x3920},
        {"Ctrl+Break", scan::scroll_lock, {.ctrl = true}, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at a value no case expects; 0 would hide an unwritten word for Ctrl+Break.
        uint16_t word = 0xFFFF;
        ASSERT_TRUE(key_word(c.scan_code, c.mods, word));
        EXPECT_EQ(word, c.word);
    }
    uint16_t word = 0;
    EXPECT_FALSE(key_word(scan::digit1, {.ctrl = true}, word));  // dropped by the BIOS
    EXPECT_FALSE(key_word(scan::left_shift, {}, word));
    // These keys have key words too, so a caller must ask separately whether they interrupt.
    EXPECT_TRUE(key_is_interrupt(scan::scroll_lock, {.ctrl = true}));
    EXPECT_TRUE(key_is_interrupt(scan::c, {.ctrl = true}));
    EXPECT_FALSE(key_is_interrupt(scan::c, {}));
}

TEST(KeyWords, ForTypedCharacters) {
    struct Case {
        uint8_t ch;
        uint16_t word;
    };
    constexpr Case cases[] = {{'e', 0x1265}, {'E', 0x1245}, {'5', 0x0635}, {'%', 0x0625},
                              {' ', 0x3920}, {'.', 0x342E}, {13, 0x1C0D},  {27, 0x011B},
                              {8, 0x0E08},   {0x82, 0x0082}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.ch));
        EXPECT_EQ(key_word_for_char(c.ch), c.word);
    }
}

class KeyboardBios : public ::testing::Test {
  protected:
    void SetUp() override { pc_reset_for_tests(); }
};

// The ring has 16 slots of two bytes, but equal head and tail mean empty, so one slot stays free.
// Of the 20 keys pressed, the first 15 are kept: 0x1265 and then 0x1E01 to 0x1E0E.
TEST_F(KeyboardBios, BufferLivesInTheBiosDataAreaAndHoldsFifteenKeys) {
    EXPECT_TRUE(pc_key_buffer_empty());
    pc_key_press(0x1265);
    EXPECT_EQ(mem_read16(0x40, bda::kbd_buffer), 0x1265);
    EXPECT_EQ(mem_read16(0x40, bda::kbd_tail), bda::kbd_buffer + 2);
    for (uint16_t i = 1; i < 20; ++i) pc_key_press(uint16_t(0x1E00 + i));
    uint16_t word = 0;
    ASSERT_TRUE(kbd_bios_peek(word));
    EXPECT_EQ(word, 0x1265);
    EXPECT_EQ(kbd_bios_read(), 0x1265);  // peek left it queued
    for (uint16_t i = 1; i < 15; ++i) EXPECT_EQ(kbd_bios_read(), 0x1E00 + i);
    EXPECT_FALSE(kbd_bios_peek(word));  // keys 16-20 were dropped
    // The ring wraps at the end of the buffer.
    for (uint16_t i = 0; i < 30; ++i) {
        // Thirty single keys carry head and tail past the end of the 16 slots. The first word is
        // 0, so a zero word is a key like any other.
        pc_key_press(i);
        EXPECT_EQ(kbd_bios_read(), i);
    }
}

// The reset leaves no host that could supply a key, so a blocking read could never return.
TEST_F(KeyboardBios, BlockingReadWithoutHostAndKeyStopsWithAMessage) {
    EXPECT_DEATH(kbd_bios_read(), "empty key buffer and no host");
}

}  // namespace
