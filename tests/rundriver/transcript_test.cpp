// The program's own text as the host's lines: window output cut at its line
// ends, the prompt a key wait finds, answers as the run took them (typed or
// batch), an overwritten progress line left out, the chart strip's rows, and
// an interrupt's question in the middle of a field.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pc/keys.h"
#include "pc/pc.h"
#include "rundriver/rundriver.h"
#include "scenario/answers.h"
#include "tests/support/fake_host.h"
#include "textwin/textwin.h"

namespace {

using Line = FakeHost::Line;
// Key words as the PC keyboard gives them, the scan code in the high byte and the character in the
// low one: 0x1C0D is scan code 0x1C with a carriage return, 0x0D.
constexpr uint16_t enter = 0x1C0D, backspace = 0x0E08, space = 0x3920;
uint16_t ch(char c) { return key_word_for_char(static_cast<uint8_t>(c)); }

class Transcript : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_power_on(&host);
        textwin_reset_for_tests();
        rundriver_reset_for_tests();
        win_init();
        window = win_open(0, 0, 23, 78, 7, 1, 1, 7, 1, " Parameters ", 7, 1, "", 7, 1);
        ASSERT_NE(window, nullptr);
    }
    // The host is a member and dies with the fixture, while pc is global: its pointer has to be
    // cleared here or it would dangle into the next test.
    void TearDown() override {
        textwin_reset_for_tests();
        rundriver_reset_for_tests();
        pc.host = nullptr;
    }
    FakeHost host;
    TextWindow* window = nullptr;
    char line[answer_line_size] = {};
};

TEST_F(Transcript, PromptsAnswersAndMessagesComeAsLinesInOrder) {
    // The first field takes w, x, backspace and Enter, so its answer is the edited "w" and not the
    // keys typed. The second takes a bare Enter and is said as an empty answer. The space is left
    // for kbd_read.
    host.keys = {ch('w'), ch('x'), backspace, enter, enter, space};
    win_printf(window, 1, "\n\n\tChoose between 2 Moving Average Methodologies... ");
    win_printf(window, 1, "\n\tWhich (W or Q) is your choice ? [%c] : ", 'W');
    edit_field(window, line, FieldKind::Any, nullptr, 3);
    win_printf(window, 1, "\n\tMoving Average Type: TELSAR = Single-Shift Window.\n");
    win_printf(window, 1, "\n\n\tEnter Window Width (6 is typical) : ");
    edit_field(window, line, FieldKind::Integer, nullptr, 2);
    // The last text has no newline after it. It is still expected as a line of its own, ahead of
    // the prompt written to the second window, and not joined to it.
    win_printf(window, 1, "\n\tWindow Width = %2d.\n\n\tThe end of a window's text", 6);
    TextWindow* below = win_open(12, 3, 4, 72, 1, 7, 1, 1, 7, "", 1, 7, "", 1, 7);
    win_printf(below, 1, "\tPress Other Key to Continue...");
    kbd_read();
    const std::vector<Line> want = {
        {TextLine::Text, "Parameters"},
        {TextLine::Text, "Choose between 2 Moving Average Methodologies..."},
        {TextLine::Prompt, "Which (W or Q) is your choice ? [W] :"},
        {TextLine::Answer, "w"},
        {TextLine::Text, "Moving Average Type: TELSAR = Single-Shift Window."},
        {TextLine::Prompt, "Enter Window Width (6 is typical) :"},
        {TextLine::Answer, ""},
        {TextLine::Text, "Window Width =  6."},
        {TextLine::Text, "The end of a window's text"},
        {TextLine::Prompt, "Press Other Key to Continue..."},
    };
    EXPECT_EQ(host.text_lines, want);
}

TEST_F(Transcript, BatchAnswersAreSaidAsTheFileGaveThem) {
    FILE* batch = std::tmpfile();
    ASSERT_NE(batch, nullptr);
    // One line ends in CR LF and the next is empty. The first is expected whole, its remark
    // included, although the field's length is 2, but without the line end; the second is expected
    // as an empty answer, not skipped.
    std::fputs("Q       ...Moving Aaverage Type\r\n\n", batch);
    // A stream written and then read needs a repositioning in between; without it the reads would
    // be undefined.
    std::rewind(batch);
    win_printf(window, 1, "\n\tWhich (W or Q) is your choice ? [W] : ");
    read_answer(batch, window, line, FieldKind::CharSet, "qQwW", 2);
    read_answer_on_chart(batch, line, FieldKind::CharSet, "qQ.1234567890", 10);
    std::fclose(batch);
    const std::vector<Line> want = {
        {TextLine::Text, "Parameters"},
        {TextLine::Prompt, "Which (W or Q) is your choice ? [W] :"},
        {TextLine::Answer, "Q       ...Moving Aaverage Type"},
        {TextLine::Answer, ""},
    };
    EXPECT_EQ(host.text_lines, want);
}

// Values 0 to 3 are written at one place, with no newline between them, and only the 3 that
// remains is expected. The padding after the number is dropped at the line's end, while the spaces
// inside "Overall % :     5.00" are kept.
TEST_F(Transcript, AProgressLineWrittenOverInPlaceIsSaidOnlyWhereItStays) {
    win_printf(window, 1, "\n\n\tCompleted Cycles = %ld", 0L);
    for (long cycles = 1; cycles <= 3; ++cycles) {
        win_set_cursor(2, 0);
        win_printf(window, 1, "\tCompleted Cycles = %ld          ", cycles);
    }
    win_printf(window, 1, "\n\n\t Overall %% :   %6.2lf", 5.0);
    win_printf(window, 1, "\n\n\tCompleted Cycles = %ld", 3L);
    win_set_cursor(7, 0);
    win_printf(window, 1, "\tCompleted Cycles = %ld          ", 4L);
    win_printf(window, 1, "\n\n\tSummary of TAVREK Results in %ld Cycles...", 4L);
    // Ends the summary line. Nothing waits for a key in this test, so no prompt would bring out a
    // line still open.
    win_printf(window, 1, "\n");
    const std::vector<Line> want = {
        {TextLine::Text, "Parameters"},
        {TextLine::Text, "Completed Cycles = 3"},
        {TextLine::Text, "Overall % :     5.00"},
        {TextLine::Text, "Completed Cycles = 4"},
        {TextLine::Text, "Summary of TAVREK Results in 4 Cycles..."},
    };
    EXPECT_EQ(host.text_lines, want);
}

TEST_F(Transcript, ChartRowsAreLinesAndTheOneWaitedAtIsThePrompt) {
    host.keys = {ch('4'), enter, space};
    gr_set_mode(4, 2, 0);
    // Drops what was said so far, the window's title included, so the list below holds chart rows
    // only.
    host.text_lines.clear();
    gr_write_row(1, 0, 2, "Quit = q");
    // The last row written before the field waits, so it is the prompt; "Quit = q", written before
    // it, stays plain text. The same holds for the range message before kbd_read.
    gr_write_row(0, 0, 3, "PERIOD 1: Defect Expectancy = ");
    edit_field_on_chart(line, FieldKind::CharSet, "qQ.1234567890", 10);
    gr_write_row(1, 0, 2, " 0.0 <= expectancy <= 999.0");
    kbd_read();
    gr_write_row(0, 0, 2, "    True Index  Above I ... 0 times");
    console_write("\nREMINDER(S) :\n");
    const std::vector<Line> want = {
        {TextLine::Text, "Quit = q"},
        {TextLine::Prompt, "PERIOD 1: Defect Expectancy ="},
        {TextLine::Answer, "4"},
        {TextLine::Prompt, "0.0 <= expectancy <= 999.0"},
        {TextLine::Text, "True Index  Above I ... 0 times"},
        {TextLine::Text, "REMINDER(S) :"},
    };
    EXPECT_EQ(host.text_lines, want);
}

// Plays the interrupt handler's part: it writes cells straight to the screen and takes one key of
// its own from the same queue the field reads.
void ask_while_interrupted() {
    gr_write_cells(" ESC = Quit; Other Key = Continue...   ", 2, 0, 8);
    kbd_read();
}

TEST_F(Transcript, AnInterruptsQuestionInAFieldIsSaidAndTheFieldGoesOn) {
    pc_interrupt_install(ask_while_interrupted);
    // The space answers the question and the rest belong to the field. If the question's key
    // leaked into the field, or took one of its digits, the answer would not be "12". The seed
    // prompt is expected once, not again after the question.
    host.keys = {space, ch('1'), ch('2'), enter};
    win_printf(window, 1, "\n\tInput Start-up Seed ( 0 => use System Clock ): ");
    pc_raise_interrupt(0x2E03);
    edit_field(window, line, FieldKind::Integer, nullptr, 6);
    const std::vector<Line> want = {
        {TextLine::Text, "Parameters"},
        {TextLine::Prompt, "Input Start-up Seed ( 0 => use System Clock ):"},
        {TextLine::Prompt, "ESC = Quit; Other Key = Continue..."},
        {TextLine::Answer, "12"},
    };
    EXPECT_EQ(host.text_lines, want);
    // The handler is global to the process, so it is taken out before another test can meet it.
    pc_interrupt_default();
}

}  // namespace
