// End-to-end runs of the charting-parameter dialogue and the history
// periods: every clamping message, the values in force in the run files, and
// a period without expectancy in a transcript and its replay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tavrek_run.h"

namespace {

// Whole runs of the real program, from the run driver's side.
using EndToEnd = TavrekRun;

// Keyboard input, the default names, past the first quit point.
constexpr const char* to_dialogue = "key k\nline\nline\nline\nkey Space\n";

// Line `i` of a file, or "" past its end.
std::string at(const std::vector<std::string>& v, size_t i) { return i < v.size() ? v[i] : ""; }

// A text that has to appear somewhere in the named snapshot.
struct Shown {
    const char* snapshot;
    const char* text;
};

class Dialogue : public EndToEnd {
  protected:
    // Uses non-fatal checks, so one missing message does not hide the others; the trace names the
    // text that was being looked for.
    void expect_messages(const std::vector<Shown>& cases) const {
        for (const Shown& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_TRUE(shows(c.snapshot, c.text)) << "in snapshot " << c.snapshot;
        }
    }
};

// Answers follow the order of the questions: method, distribution, seed, width, factor, speed,
// history. The x is refused as a method, so the Enter after it takes the default W. The rest are
// pulled to a limit: 99999 becomes seed -32767, width 13 becomes 12, factor 0 becomes 0.001, speed
// 3 becomes 2.0 and history -1 becomes 0.
TEST_F(Dialogue, UpperLimitsAndARefusedLetter) {
    const RunResult r = run(std::string(to_dialogue) +
                            "line x\nsnapshot method\n"
                            "line G\nsnapshot distribution\n"
                            "line 99999\nsnapshot seed\n"
                            "type 13\nsnapshot width\n"  // a full field ends without Enter

                            "line 0\nsnapshot factor\n"
                            "line 3\nsnapshot speed\n"
                            "type -1\nsnapshot history\n"
                            "key q\n");
    // Fatal on purpose: after a failed run the snapshots and run files say nothing useful.
    ASSERT_EQ(r.status, 0) << r.errors;
    expect_messages({
        {"method", "Which (W or Q) is your choice ? [W] : "},
        {"method", "Moving Average Type: TELSAR = Single-Shift Window."},
        {"distribution", "Distribution Type: standardized Gamma."},
        {"seed", "Equivalent Integer Seed = -32767"},
        {"width", "Your Window Width will be 12...the maximum allowed here."},
        {"factor", "efactor = 0.001...enter Sample Sizes ...calculate Expectancy."},
        {"speed", "Audible Quality-Level Signaling SPEED [1.0] : 3"},
        {"speed", "Audible Signaling = 2.0."},
        {"history", "A negative number of History Periods is not allowed."},
        {"history", "Zero History...No earlier data are available."},
    });
    // Indexes count from 0, and at() gives "" past the end, so a short file shows up as a failed
    // comparison instead of an out-of-range access.
    const std::vector<std::string> out = lines("tavrek.out");
    EXPECT_EQ(at(out, 1), "W             ...Moving Average Type, QMP or TELSAR");
    EXPECT_EQ(at(out, 2), "G             ...Distribution, Gamma or Poisson");
    EXPECT_EQ(at(out, 5), "-32767        ...Actual Startup Seed");
    EXPECT_EQ(at(out, 6), "12            ...Window Width");
    EXPECT_EQ(at(out, 7), "0.001         ...Expectancy Factor");
    EXPECT_EQ(at(out, 8), " 0            ...History Periods");
    // No history: no history column header, only the plotted periods'.
    EXPECT_EQ(at(out, 9).substr(0, 27), " truei  defct  exptc  q95  ");
    // With zero periods the header at index 9 is the last line, which makes ten.
    EXPECT_EQ(out.size(), 10u);
    EXPECT_EQ(at(lines("tavrek.sim"), 5), "2.0     ...Audible Signaling");
}

// Seed 0 asks for the clock, width -3 becomes 6, factor 1.5 becomes 1 and speed 0 stays 0.0.
// History 9 is cut to the window width less one, 6 - 1 = 5, which sets how many periods must be
// answered next.
TEST_F(Dialogue, LowerLimitsAndTheClockSeed) {
    std::string script = std::string(to_dialogue) +
                         "line w\nline p\n"
                         "line 0\nsnapshot seed\n"
                         "type -3\nsnapshot width\n"
                         "line 1.5\nsnapshot factor\n"
                         "line 0\nsnapshot speed\n"
                         "line 9\nsnapshot history\n";
    // Two empty answers a period, one for the expectancy and one for the true index. A wrong count
    // would leave the script out of step with the questions.
    for (int k = 0; k < 5; ++k) script += "line\nline\n";  // five default periods
    script += "key q\n";
    const RunResult r = run(script);
    ASSERT_EQ(r.status, 0) << r.errors;
    expect_messages({
        {"seed", "Using Clock to get Seed..."},
        {"seed", "Equivalent Integer Seed = "},
        {"width", "Your Window Width will be 6; zero & negative are NOT allowed!"},
        {"factor", "efactor = 1...enter exact Defect Expectancy."},
        {"speed", "Audible Signaling = 0.0."},
        {"history", "More History than ( Window Size - 1 ) is useless."},
        {"history", "History Period 1 - Enter Expectancy : "},
    });
    const std::vector<std::string> out = lines("tavrek.out");
    ASSERT_EQ(out.size(), 16u);
    const int seed = std::stoi(at(out, 5));
    EXPECT_LT(seed, 0);  // from the clock, negative by construction
    EXPECT_EQ(at(out, 8), " 5            ...History Periods");
    for (size_t i = 10; i < 15; ++i) {
        SCOPED_TRACE(i);
        // Only the first and last columns are compared. The defects between them are simulated
        // from a clock seed and have no fixed value.
        EXPECT_TRUE(out[i].starts_with("  1.00 ") && out[i].ends_with("   1.00")) << out[i];
    }
    EXPECT_EQ(at(lines("tavrek.sim"), 5), "0.0     ...Audible Signaling");
}

TEST_F(Dialogue, AParameterFileSpeedOfZeroKeepsTheSignalOff) {
    // The file has to exist before the program starts. Its fifth line supplies the speed, shown as
    // [0.0] in the prompt, and the 1.5 typed later does not override it.
    write("TELSPARM.SET", "0.1\n0.1\n1.0\n0.35\n0   speed off\n");
    const RunResult r = run(std::string(to_dialogue) +
                            "line w\nline p\nline 5\nline\nline\n"
                            "line 1.5\nsnapshot speed\n"
                            "line\nkey q\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    expect_messages({
        {"speed", "Audible Quality-Level Signaling SPEED [0.0] : 1.5"},
        {"speed", "Audible Signaling = 0.0."},
    });
}

// A sample-size scenario with the limits of the history periods; its second
// period has no expectancy, so it has no true index either.
constexpr const char* limits_script =
    "line w\nline p\nline 3\n"
    "line +\nsnapshot width\n"
    "line 0.5\nsnapshot factor\n"
    "line\nline 3\n"
    "line 3000\nline 0.05\nsnapshot period1\n"
    "line -3\nsnapshot period2\n"
    "line\nline 7\nsnapshot period3\n"
    "key q\n";

// With factor 0.5, a sample size of 3000 would mean an expectancy of 1500. That is cut to 999, and
// the sample size is restated as 999 / 0.5 = 1998. The second period's -3 becomes 0, so no true
// index is asked for. The third takes the default expectancy 1.00, a sample size of 2.00, and its
// index 7 becomes 6.
TEST_F(Dialogue, HistoryLimitsAndAPeriodWithoutExpectancy) {
    const RunResult r = run(std::string(to_dialogue) + limits_script);
    ASSERT_EQ(r.status, 0) << r.errors;
    expect_messages({
        {"width", "Window Width =  6."},
        {"factor", "efactor = 0.500...enter Sample Sizes ...calculate Expectancy."},
        {"period1", "History Period 1 - Enter Sample Size: 3000"},
        {"period1", "Expectancy > 999.0 not allowed."},
        {"period1", "Expectancy = 999.00"},
        {"period1", "True Index < 0.1 not allowed."},
        {"period2", "Negative expectancy not allowed."},
        {"period2", "True Level =   1.00, Simulated Defects =   0.00"},
        {"period3", "Expectancy =   1.00"},
        {"period3", "True Index > 6.0 not allowed."},
    });
    EXPECT_FALSE(shows("period2", "History Period 2 - Enter True Index"));

    const std::vector<std::string> sim = lines("tavrek.sim");
    // Sample size and true index alternate, except that the 0.00 of the second period has no index
    // after it. Three periods thus take five lines, which with the seven before them make 12.
    const std::vector<std::string> want_periods = {"1998.00", "  0.10", "  0.00", "  2.00",
                                                   "  6.00"};
    ASSERT_EQ(sim.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(sim.begin() + 7, sim.end()), want_periods);
    const std::vector<std::string> out = lines("tavrek.out");
    ASSERT_EQ(out.size(), 14u);
    EXPECT_TRUE(out[10].starts_with("  0.10 ") && out[10].ends_with(" 999.00")) << out[10];
    // Can be compared whole because a period with no expectancy has no random defects: its count
    // is 0.00.
    EXPECT_EQ(out[11], "  1.00   0.00   0.00");
    EXPECT_TRUE(out[12].starts_with("  6.00 ") && out[12].ends_with("   1.00")) << out[12];
    const std::vector<std::string> win = lines("tavrek.win");
    ASSERT_EQ(win.size(), 14u);
    EXPECT_TRUE(win[11].starts_with("1998.00 ")) << win[11];
    EXPECT_EQ(win[12], "  0.00   0.00");
    EXPECT_TRUE(win[13].starts_with("  2.00 ")) << win[13];

    // The replay reads the transcript line for line: the period without
    // expectancy takes no true-index line, so the third period gets its own.
    const std::vector<std::string> keyboard_out = out;
    // Under the new name the replay writes limits.out, so the two runs' files do not mix.
    std::rename(path("tavrek.sim").c_str(), path("limits.sim").c_str());
    const RunResult replay = run("key b\nkey Enter\nline\nline\nkey Space\nkey q\n", "replay");
    ASSERT_EQ(replay.status, 0) << replay.errors;
    const std::vector<std::string> batch_out = lines("limits.out");
    ASSERT_EQ(batch_out.size(), keyboard_out.size());
    for (size_t i = 10; i < 13; ++i) {
        SCOPED_TRACE(i);
        // Characters 7 to 13, which hold the simulated defects, are left out; the true index
        // before them and the expectancy after them must agree.
        EXPECT_EQ(batch_out[i].substr(0, 7), keyboard_out[i].substr(0, 7));
        EXPECT_EQ(batch_out[i].substr(14), keyboard_out[i].substr(14));
    }
}

TEST_F(Dialogue, BatchAnswersThatAreNanOrInfinityKeepTheDefaults) {
    // The lines answer, in order, method, distribution, seed, width, factor, speed, number of
    // periods, then expectancy and true index of the one period. Only W, P and the 1 are usable;
    // width falls back to 6 and factor, expectancy and index to 1.
    write("odd.sim",
          "W\nP\nnan\ninf\nnan   ...Expectancy Factor\n-inf\n1\n"
          "nan\ninfinity\n");
    const RunResult r = run("key b\nkey Enter\nline\nline\nkey Space\nsnapshot quit2\nkey q\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    expect_messages({
        {"quit2", "Expectancy =   1.00"},
        {"quit2", "True Level =   1.00"},
    });
    const std::vector<std::string> out = lines("odd.out");
    EXPECT_EQ(at(out, 6), " 6            ...Window Width");
    EXPECT_EQ(at(out, 7), "1.000         ...Expectancy Factor");
    EXPECT_EQ(at(out, 8), " 1            ...History Periods");
    EXPECT_TRUE(at(out, 10).starts_with("  1.00 ")) << at(out, 10);
    EXPECT_TRUE(at(out, 10).ends_with("   1.00")) << at(out, 10);
    EXPECT_TRUE(at(lines("odd.win"), 11).starts_with("  1.00 ")) << at(lines("odd.win"), 11);
}

TEST_F(Dialogue, ABatchFileOfAnyBytesIsReadAsLines) {
    std::string junk = "q\n";
    // The explicit lengths here and below keep NUL bytes in the string. The run of 7s is longer
    // than one batch read returns, so it serves as several answers.
    junk += std::string("\0\0\x01\xff", 4) + "\n";
    junk += std::string(4000, '7') + "\n";
    junk += std::string("\r\n\x1b[2J\n", 7);
    // No line feed follows these NULs, so the 12 added next belongs to the same line.
    junk += std::string(1000, '\0');
    junk += "12\n-5\n0.3333333333333333333333333\n99999999999999999999999\n2\n";
    junk += "\x80\x81\x82 no final line feed";
    write("junk.sim", junk);
    const RunResult r = run("key b\nkey Enter\nline\nline\nkey Space\nkey q\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<std::string> out = lines("junk.out");
    // A lower bound, since the number of period lines depends on what the junk yields as the
    // history answer.
    ASSERT_GE(out.size(), 10u);
    EXPECT_EQ(out[1], "Q             ...Moving Average Type, QMP or TELSAR");
    // Whatever was read, the period count must still print as digits or blanks in its two columns.
    EXPECT_EQ(out[8].substr(0, 2).find_first_not_of(" 0123456789"), std::string::npos) << out[8];
}

}  // namespace
