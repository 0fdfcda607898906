// Keyboard primitives: key words, the filtered reader's results and beeps.
#include "pc/keys.h"
#include "textwin_fixture.h"

using namespace twtest;

namespace {

using KeyboardTest = TextWinTest;

// A key word holds the scan code in its high byte and the character in its low byte: 0x1265 is
// scan code 0x12 with 'e' (0x65). F8 has no character, so its low byte is 0.
TEST_F(KeyboardTest, ReadReturnsScanCodeAndCharacter) {
    pc_key_press(key_word_for_char('e'));
    pc_key_press(key_f8);
    EXPECT_EQ(kbd_ready(), 1);
    EXPECT_EQ(kbd_ready(), 1);  // the key stays queued
    EXPECT_EQ(kbd_read(), 0x1265);
    EXPECT_EQ(kbd_read(), 0x4200);
    EXPECT_EQ(kbd_ready(), 0);
}

// A key without a character comes back as its negated scan code (Down is 80, so -80), which keeps
// it apart from character codes. Ctrl-Break and Ctrl-C both give -3. A rejected key gives 0 and
// one beep.
TEST_F(KeyboardTest, FilteredReaderAcceptsByKind) {
    struct Case {
        const char* name;
        uint16_t word;
        int16_t kind;
        int16_t result;
        bool beeps;
    };
    static constexpr Case cases[] = {
        {"Ctrl-A is no class", key_ctrl_a, 0, 0, true},
        {"down arrow", key_down, 0, -80, false},
        {"Esc", key_esc, 0, 27, false},
        {"F10", 0x4400, 0, -68, false},
        {"Ctrl-Break", 0x0000, 0, -3, false},
        {"Ctrl-C", 0x2E03, 0, -3, false},
        {"punctuation", 0x0C2D, 0, '-', false},
        {"tab is white space", 0x0F09, 0, 9, false},
        {"code 200 is no class", 0x00C8, 0, 0, true},
        {"letter in kind 2", 0x2D78, 2, 0, true},
        {"digit in kind 2", 0x0837, 2, 55, false},
        {"blank in kind 2", key_space, 2, 32, false},
        {"Enter in kind 2", key_enter, 2, 13, false},
        {"backspace in kind 1", 0x0E08, 1, 8, false},
        {"digit in kind 1", 0x0837, 1, 0, true},
        {"letter in kind 1", 0x1E61, 1, 'a', false},
        {"Esc in kind 1", key_esc, 1, 0, true},
        {"anything in kind 5", 0x00C8, 5, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.speaker.clear();
        pc_key_press(c.word);
        EXPECT_EQ(kbd_get_filtered(c.kind), c.result);
        EXPECT_EQ(beeps(), c.beeps ? 1u : 0u);
        // A rejected key is taken off the queue too; left there, it would be read again by the
        // next case.
        EXPECT_EQ(kbd_ready(), 0);
    }
}

TEST_F(KeyboardTest, FilteredReaderWaitsReleasingTheTimeSlice) {
    script({key_word_for_char('7')});
    EXPECT_EQ(kbd_get_filtered(2), 55);
    EXPECT_EQ(host.screens_at_wait.size(), 1u);  // the wait went through idle
}

// With no key the poll returns -1 and leaves the code alone. It returns 1 for Down with a positive
// 80, where kbd_get_filtered gives -80. A rejected key returns 0 just as a character does, so a
// caller must also test for code 0.
TEST_F(KeyboardTest, PollReadsNothingWhenNoKeyWaits) {
    int16_t code = 99;
    EXPECT_EQ(kbd_poll_filtered(code), -1);
    EXPECT_EQ(code, 99);
    EXPECT_TRUE(host.screens_at_wait.empty());

    pc_key_press(key_down);
    EXPECT_EQ(kbd_poll_filtered(code), 1);
    EXPECT_EQ(code, 80);
    pc_key_press(key_word_for_char('a'));
    EXPECT_EQ(kbd_poll_filtered(code), 0);
    EXPECT_EQ(code, 'a');
    pc_key_press(key_ctrl_a);
    EXPECT_EQ(kbd_poll_filtered(code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(beeps(), 1u);
}

TEST_F(KeyboardTest, BeepIs500HertzOnTheSpeaker) {
    kbd_beep();
    ASSERT_EQ(host.tones().size(), 1u);
    // The timer's divisor: its input clock of about 1193182 Hz divided by 500 is 2386.
    EXPECT_EQ(host.tones()[0], 2386);
    EXPECT_EQ(pc.port61 & 3, 0);  // off again
}

}  // namespace
