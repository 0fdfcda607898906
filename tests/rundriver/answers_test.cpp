// The answer readers: the keyboard field editor on the emulated PC, batch
// lines from a scenario file of any content, the answer conversions and the
// base-name rule of the run files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/keys.h"
#include "pc/pc.h"
#include "rundriver/rundriver.h"
#include "scenario/answers.h"
#include "textwin/textwin.h"

namespace {

// Key words as the BIOS delivers them.
uint16_t ch(char c) { return key_word_for_char(static_cast<uint8_t>(c)); }
// The high byte is the keyboard scan code and the low byte the character: 0x1C0D is scan code 0x1C
// with carriage return 0x0D. The del and f1 words have a zero low byte, so the high byte alone
// tells them apart.
constexpr uint16_t enter = 0x1C0D;
constexpr uint16_t esc = 0x011B;
constexpr uint16_t backspace = 0x0E08;
constexpr uint16_t del = 0x5300;
constexpr uint16_t f1 = 0x3B00;
constexpr uint16_t ctrl_u = 0x1615;

class FieldEditor : public ::testing::Test {
  protected:
    // The resets come first because the emulated PC and the window layer hold state outside the
    // fixture; the window must then be opened on that fresh state.
    void SetUp() override {
        pc_reset_for_tests();
        textwin_reset_for_tests();
        rundriver_reset_for_tests();
        win_init();
        window_ = win_open(5, 10, 3, 30, 1, 7, 1, 1, 7, "", 1, 7, "", 1, 7);
        ASSERT_NE(window_, nullptr);
    }
    // Keys are queued before the editor runs, so a key list has to bring its field to an end by
    // itself, through Enter, Escape or a full field.
    void press(const std::vector<uint16_t>& keys) {
        for (uint16_t k : keys) pc_key_press(k);
    }
    // The text of the window's first interior row.
    std::string first_row() {
        std::string s;
        // A text cell takes two bytes, character first and attribute second, hence the factor 2.
        // The window opens at row 5, column 10, so inside the border the text begins at row 6,
        // column 11: for c = 0 the offset is (480 + 11) * 2 = 982.
        for (int c = 0; c < 30; ++c)
            s += static_cast<char>(
                mem_read8(video_segment_color, static_cast<uint16_t>((6 * 80 + 11 + c) * 2)));
        return s;
    }
    TextWindow* window_ = nullptr;
    // Shared by the edits of one test, so an answer of "" also proves that the editor cleared what
    // the previous edit left here.
    char line_[answer_line_size] = {};
};

TEST_F(FieldEditor, KeysGiveTheAnswersOfTheirField) {
    struct Case {
        const char* name;
        FieldKind kind;
        const char* set;
        int16_t length;
        std::vector<uint16_t> keys;
        const char* answer;
    };
    // Refused keys are dropped without ending the field, so the keys after them still count. The
    // character-set case needs no Enter: x is refused, then q and w fill the length of 2.
    const Case cases[] = {
        {"seed takes -123",
         FieldKind::Integer,
         nullptr,
         6,
         {ch('-'), ch('1'), ch('2'), ch('3'), enter},
         "-123"},
        {"seed refuses a point and letters",
         FieldKind::Integer,
         nullptr,
         6,
         {ch('1'), ch('.'), ch('a'), ch('2'), enter},
         "12"},
        {"real takes a point",
         FieldKind::Real,
         nullptr,
         8,
         {ch('+'), ch('0'), ch('.'), ch('5'), enter},
         "+0.5"},
        {"escape keeps what was typed", FieldKind::Any, nullptr, 9, {ch('1'), ch('2'), esc}, "12"},
        {"ctrl-u erases the field",
         FieldKind::Any,
         nullptr,
         9,
         {ch('a'), ch('b'), ch('c'), ctrl_u, enter},
         ""},
        {"backspace drops one",
         FieldKind::Any,
         nullptr,
         9,
         {ch('1'), ch('2'), backspace, ch('3'), enter},
         "13"},
        {"delete acts as backspace",
         FieldKind::Any,
         nullptr,
         9,
         {ch('1'), ch('2'), del, enter},
         "1"},
        {"backspace on an empty field",
         FieldKind::Any,
         nullptr,
         9,
         {backspace, ch('x'), enter},
         "x"},
        {"function keys are ignored", FieldKind::Any, nullptr, 9, {f1, ch('x'), enter}, "x"},
        {"upper case stores capitals",
         FieldKind::Upper,
         nullptr,
         4,
         {ch('a'), ch('B'), ch('1'), enter},
         "AB"},
        {"letters only", FieldKind::Letters, nullptr, 4, {ch('a'), ch('1'), ch('b'), enter}, "ab"},
        {"character set", FieldKind::CharSet, "qQwW", 2, {ch('x'), ch('q'), ch('w')}, "qw"},
        {"a kind outside 1..6 accepts nothing",
         static_cast<FieldKind>(7),
         nullptr,
         4,
         {ch('a'), ch('1'), enter},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        press(c.keys);
        edit_field(window_, line_, c.kind, c.set, c.length);
        EXPECT_STREQ(line_, c.answer);
        // A leftover key would be read by the next case as its own input, so the buffer has to be
        // empty here.
        EXPECT_TRUE(pc_key_buffer_empty());
    }
}

// With a length of 1 the n completes the answer, and the editor returns without waiting for or
// consuming the Enter behind it.
TEST_F(FieldEditor, AFullFieldEndsWithoutEnter) {
    press({ch('n'), enter});
    edit_field(window_, line_, FieldKind::CharSet, "yYnN", 1);
    EXPECT_STREQ(line_, "n");
    EXPECT_FALSE(pc_key_buffer_empty());  // the Enter is left for the next question
    EXPECT_EQ(kbd_read(), enter);
}

// The second edit begins where the first left the cursor, after "abc". Ctrl-U must therefore blank
// the x and y but leave the earlier text on the row alone.
TEST_F(FieldEditor, EchoShowsTheFieldAndErasesIt) {
    press({ch('a'), ch('b'), ch('c')});
    edit_field(window_, line_, FieldKind::Any, nullptr, 3);
    EXPECT_EQ(first_row().substr(0, 4), "abc ");
    press({ch('x'), ch('y'), ctrl_u, enter});
    edit_field(window_, line_, FieldKind::Any, nullptr, 9);
    EXPECT_EQ(first_row().substr(0, 6), "abc   ");
}

TEST(BatchLine, ReadsAnyContentAsLines) {
    std::string text = "6       ...Window Width\n";
    // Longer than one read can return: the 300 characters come back as 255 without a line feed,
    // then as the remaining 45 with it.
    text += std::string(300, 'x') + "\n";
    // The explicit length 5 keeps the bytes after the NUL, which a plain C string would lose. The
    // space stops the 2 from being taken into the octal escape.
    text += std::string("1\0 2\n", 5);
    text += "\x01\xff\x7f\n";
    text += "tail without line feed";
    FILE* f = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(f, nullptr);
    char line[answer_line_size];
    EXPECT_STREQ(read_batch_line(f, line), "6       ...Window Width\n");
    EXPECT_EQ(std::string(read_batch_line(f, line)), std::string(255, 'x'));
    EXPECT_EQ(std::string(read_batch_line(f, line)), std::string(45, 'x') + "\n");
    EXPECT_STREQ(read_batch_line(f, line), "1");  // a NUL ends the answer's text
    // The read before this one showed just "1", yet it consumed its line up to the line feed;
    // otherwise " 2" would turn up here.
    EXPECT_STREQ(read_batch_line(f, line), "\x01\xff\x7f\n");
    EXPECT_STREQ(read_batch_line(f, line), "tail without line feed");
    // The end of the file gives an empty line, however often it is read, and so does a null file
    // below.
    EXPECT_STREQ(read_batch_line(f, line), "");
    EXPECT_STREQ(read_batch_line(f, line), "");
    std::fclose(f);
    EXPECT_STREQ(read_batch_line(nullptr, line), "");
}

TEST(AnswerConversion, RealsRefuseNanAndInfinities) {
    struct Case {
        const char* text;
        bool converts;
        double value;
    };
    // Text after a number is ignored, while a lone sign or no number at all does not convert.
    // 1e999 overflows a double to infinity and is refused like a written one.
    static constexpr Case cases[] = {
        {"  2.5xyz", true, 2.5}, {".5", true, 0.5},         {"-3", true, -3.0},
        {"+", false, 0.0},       {"nan", false, 0.0},       {"NAN\n", false, 0.0},
        {"inf", false, 0.0},     {"-infinity", false, 0.0}, {"1e999", false, 0.0},
        {"abc", false, 0.0},     {"", false, 0.0},          {"-0", true, 0.0},
        {"-0.00\n", true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The 42 is a marker: a refused answer must leave the caller's value, and so its default,
        // untouched.
        double v = 42.0;
        EXPECT_EQ(answer_to_double(c.text, v), c.converts);
        EXPECT_EQ(v, c.converts ? c.value : 42.0);
        // The comparison above cannot see the sign, since -0.0 == 0.0 is true, so it is checked
        // separately.
        EXPECT_FALSE(std::signbit(v) && v == 0.0);  // -0 would print as -0.00
    }
}

TEST(AnswerConversion, IntegersSaturateAtTheirRange) {
    struct Case {
        const char* text;
        bool converts;
        int32_t value;
    };
    // Out-of-range numbers still convert, but to the nearest limit: 99999999999 becomes
    // 2147483647. A fraction is cut, not rounded, so 2.9 gives 2.
    static constexpr Case cases[] = {
        {"6       ...Window Width\n", true, 6},
        {" -17", true, -17},
        {"2.9", true, 2},
        {"+", false, 0},
        {"x1", false, 0},
        {"99999999999", true, INT32_MAX},
        {"-99999999999", true, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t v = 42;
        EXPECT_EQ(answer_to_int(c.text, v), c.converts);
        EXPECT_EQ(v, c.converts ? c.value : 42);
    }
}

// A line ending alone counts as no answer, but a single blank before it is already content.
TEST(AnswerConversion, EmptyAnswers) {
    EXPECT_TRUE(answer_is_empty(""));
    EXPECT_TRUE(answer_is_empty("\n"));
    EXPECT_TRUE(answer_is_empty("\r\n"));
    EXPECT_FALSE(answer_is_empty(" \n"));
}

TEST(BaseName, StaysAPlainNameInTheCurrentDirectory) {
    struct Case {
        const char* answer;
        const char* base;
    };
    // Leading blanks are skipped, then the name runs up to a dot, blank, slash, backslash or
    // control character, or to eight characters. "../etc/x" starts with a dot and so gives an
    // empty name, which cannot lead out of the directory.
    static constexpr Case cases[] = {
        {"trial.abc", "trial"},
        {"verylongname", "verylong"},
        {".x", ""},
        {"  run2 x", "run2"},
        {"../etc/x", ""},
        {"a/b", "a"},
        {"a\\b", "a"},
        {"x\x01y", "x"},
        {"tab\tx", "tab"},
        {"del\x7fx", "del"},
        {"", ""},
        {"case", "case"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // One more than the longest base name, for the terminating NUL.
        char out[base_name_length + 1];
        base_name_of(c.answer, out);
        EXPECT_STREQ(out, c.base);
    }
}

}  // namespace
