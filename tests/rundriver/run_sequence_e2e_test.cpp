// End-to-end runs of the real program in the headless host: the run sequence
// from the banner to the second quit point, its run files, and batch replay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tavrek_run.h"

namespace {

// Whole runs of the real program, from the run driver's side.
using EndToEnd = TavrekRun;

// The three file-name questions answered with their defaults.
constexpr const char* default_names = "line\nline\nline\n";

// A keyboard run to the second quit point: trial.sim, TELSAR would be the
// default; here QMP, Gamma, seed 17, width 4, factor 0.5, speed 1.5 and two
// history periods.
constexpr const char* keyboard_run =
    "key k\n"
    "line trial\nline\nline\n"
    "key Space\n"
    "line q\nline g\nline 17\nline 4\nline 0.5\nline 1.5\nline 2\n"
    "line 100\nline 1.2\n"
    "line 40\nline 0.8\n"
    "snapshot quit2\n"
    "key Alt+Q\n";

TEST_F(EndToEnd, KeyboardRunWritesItsTranscriptAndHeaders) {
    const RunResult r = run(keyboard_run);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(shows("quit2", "Press Other Key to Continue..."));

    const std::vector<std::string> sim = lines("trial.sim");
    const std::vector<std::string> want_sim = {
        "Q       ...Moving Aaverage Type, QMP or TELSAR",
        "G       ...Distribution, Gamma or Poisson",
        "0       ...Use Clock to get Startup SEED",
        "4       ...Window Width",
        "0.500   ...Expectancy Factor",
        "1.5     ...Audible Signaling",
        "2       ...History Periods",
        "100.00",
        "  1.20",
        " 40.00",
        "  0.80",
    };
    EXPECT_EQ(sim, want_sim);

    const std::vector<std::string> out = lines("trial.out");
    ASSERT_EQ(out.size(), 13u);
    EXPECT_TRUE(out[0].starts_with("Date/Time Stamp : "));
    EXPECT_EQ(out[0].size(), 18u + 24u) << out[0];
    const std::vector<std::string> want_header = {
        "Q             ...Moving Average Type, QMP or TELSAR",
        "G             ...Distribution, Gamma or Poisson",
        "trial.sim     ...Simulation Save-Input",
        "trial.win     ...Moving Average Analysis File",
        "   -17        ...Actual Startup Seed",
        " 4            ...Window Width",
        "0.500         ...Expectancy Factor",
        " 2            ...History Periods",
        " truei  defct  exptc",
    };
    EXPECT_EQ(std::vector<std::string>(out.begin() + 1, out.begin() + 10), want_header);
    EXPECT_TRUE(out[10].starts_with("  1.20 ")) << out[10];
    EXPECT_TRUE(out[10].ends_with("  50.00")) << out[10];
    EXPECT_TRUE(out[11].starts_with("  0.80 ")) << out[11];
    EXPECT_TRUE(out[11].ends_with("  20.00")) << out[11];
    EXPECT_EQ(out[12],
              " truei  defct  exptc  q95   q5    best  pavg  indx symb pvar   bvar   pfac");

    const std::vector<std::string> win = lines("trial.win");
    ASSERT_EQ(win.size(), 13u);
    const std::vector<std::string> want_win = {
        "I",
        "Year-to-Date",
        "12",
        "1 2 3 4 5 6 7 8 9 0 A B",
        "KORVA Simulation Scenario",
        "Batch Input File = trial.win",
        "Equivalent Nonconformances",
        "and Equivalent Expectancies",
        "4       ...Window Width",
        "0.500   ...Expectancy Factor",
        "2       ...History Periods",
    };
    EXPECT_EQ(std::vector<std::string>(win.begin(), win.begin() + 11), want_win);
    EXPECT_TRUE(win[11].starts_with("100.00 ")) << win[11];
    EXPECT_TRUE(win[12].starts_with(" 40.00 ")) << win[12];
}

// The columns of the history lines that the scenario fixes (not the
// simulated defects, which follow the clock seed of a replay).
std::vector<std::string> scenario_columns(const std::vector<std::string>& out) {
    std::vector<std::string> kept;
    for (size_t i = 1; i < out.size(); ++i) {
        if (out[i].find("Startup Seed") != std::string::npos) continue;
        std::string line = out[i];
        if (line.size() == 20 && line[0] == ' ' && line[6] == ' ') line.replace(7, 6, "DEFECT");
        kept.push_back(line);
    }
    return kept;
}

TEST_F(EndToEnd, BatchReplayOfTheTranscriptAsksNothingAndRepeatsTheScenario) {
    ASSERT_EQ(run(keyboard_run, "keyboard").status, 0);
    const std::vector<std::string> keyboard_out = lines("trial.out");
    const std::vector<std::string> keyboard_win = lines("trial.win");

    // The replay: B, pick the only scenario file, keep the offered names and
    // overwrite the files of the first run. The scenario answers all come
    // from the file; the keys left are the two quit points'.
    const RunResult r =
        run("key b\n"
            "snapshot picker\n"
            "key Enter\n"
            "snapshot names\n"
            "line\nkey y\n"
            "line\nkey y\n"
            "key Space\n"
            "snapshot quit2\n"
            "key q\n",
            "batch");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(shows("picker", "FileNames", "batch"));
    EXPECT_TRUE(shows("picker", "trial", "batch"));
    EXPECT_TRUE(shows("names", "The Batch Input file is to be: trial.sim", "batch"));
    EXPECT_TRUE(shows("names", "Specify filename for Detailed TAVREK Output [trial] :", "batch"));
    EXPECT_TRUE(shows("quit2", "Press Other Key to Continue...", "batch"));
    EXPECT_TRUE(shows("quit2", "True Level =   0.80", "batch"));

    // The transcript is the batch input now: it is read, not rewritten.
    EXPECT_EQ(lines("trial.sim").size(), 11u);
    const std::vector<std::string> batch_out = lines("trial.out");
    EXPECT_EQ(scenario_columns(batch_out), scenario_columns(keyboard_out));
    const std::vector<std::string> batch_win = lines("trial.win");
    ASSERT_EQ(batch_win.size(), keyboard_win.size());
    for (size_t i = 0; i < batch_win.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(batch_win[i].substr(0, 7), keyboard_win[i].substr(0, 7));
    }
}

// After the twelfth plotted period: the end of the chart (any key, no print),
// back to text, 100 cycles, and the exit key.
constexpr const char* after_the_chart = "key Space\nkey Space\nline 100\nkey Space\n";

TEST_F(EndToEnd, AWholeRunWritesThirtyFiveLinesAndItsReplayAsksNothing) {
    std::string keyboard =
        "key k\nline whole\nline\nline\nkey Space\n"
        "line w\nline p\nline 17\nline\nline\nline\nline 2\n"
        "line 5\nline 1.2\nline 3\nline 0.8\n"
        "key Space\n";
    for (int p = 1; p <= 12; ++p)
        keyboard += "line " + std::to_string(p + 2) + "\nline 1." + std::to_string(p) + "\n";
    keyboard += after_the_chart;
    ASSERT_EQ(run(keyboard, "keyboard").status, 0);
    const std::vector<std::string> sim = lines("whole.sim");
    ASSERT_EQ(sim.size(), 35u);
    EXPECT_EQ(sim[2], "0       ...Use Clock to get Startup SEED");
    EXPECT_EQ(sim[33], " 14.00");
    EXPECT_EQ(sim[34], "  1.12");
    const std::vector<std::string> keyboard_out = lines("whole.out");

    // Every scenario answer comes from the file; the keyboard answers only
    // the picker, the names, the quit points and the end of the run.
    const RunResult r = run(std::string("key b\nkey Enter\nline\nkey y\nline\nkey y\n"
                                        "key Space\nkey Space\n") +
                                after_the_chart,
                            "batch");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(lines("whole.sim"), sim);
    const std::vector<std::string> batch_out = lines("whole.out");
    // The history and plotted periods' true index and expectancy columns.
    for (size_t i = 10; i < 12 + 1 + 12; ++i) {
        SCOPED_TRACE(i);
        ASSERT_LT(i, batch_out.size());
        ASSERT_LT(i, keyboard_out.size());
        if (i == 12) continue;  // the plotted periods' column header
        EXPECT_EQ(batch_out[i].substr(0, 7), keyboard_out[i].substr(0, 7));
        EXPECT_EQ(batch_out[i].substr(14, 7), keyboard_out[i].substr(14, 7));
    }
}

TEST_F(EndToEnd, BThenEscapeInThePickerGivesAKeyboardRun) {
    write("one.sim", "W\n");
    const RunResult r = run(std::string("key b\nsnapshot picker\nkey Esc\nsnapshot names\n") +
                            default_names + "key q\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(shows("picker", "one"));
    EXPECT_TRUE(shows("picker", "Escape Key: Abandon BATCH Scenario Input."));
    EXPECT_TRUE(shows("names", "Batch Input of Simulation-Scenario Selected..."));
    EXPECT_TRUE(shows("names", "Specify filename to save Keyboard Scenario [tavrek] :"));
    EXPECT_TRUE(exists("tavrek.sim"));
    EXPECT_EQ(read("one.sim"), "W\n");
}

TEST_F(EndToEnd, QAtTheFirstQuitPointLeavesThreeEmptyFiles) {
    const RunResult r = run(std::string("key k\n") + default_names + "key Shift+Q\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    for (const char* name : {"tavrek.sim", "tavrek.out", "tavrek.win"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(exists(name));
        EXPECT_EQ(read(name), "");
    }
    const std::vector<std::string> last = screen("exit");
    ASSERT_EQ(last.size(), 25u);
    EXPECT_EQ(last[24].find_first_not_of(' '), std::string::npos) << last[24];
    // The line feed scrolled the screen up one line: the prompt of screen
    // row 22 is on row 21, the banner's bottom edge on row 23.
    EXPECT_NE(last[21].find("Press Q to QUIT now"), std::string::npos) << last[21];
}

TEST_F(EndToEnd, OnlyTheKAndBKeysChooseTheInput) {
    const RunResult r = run(std::string("key Enter\nkey q\nsnapshot retry\nkey Ctrl+K\n"
                                        "snapshot names\n") +
                            default_names + "key q\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(shows("retry", "Press either K  or  B  ...Try Again -->"));
    EXPECT_TRUE(shows("names", "Keyboard Input of Simulation-Scenario Selected..."));
}

TEST_F(EndToEnd, NoHostOrAnUnknownOneEndsWithStatusTwo) {
    RunResult r = run_bare("TAVREK_HOST=xyz");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors,
              "tavrek: TAVREK_HOST=xyz: unknown host (expected headless, sdl or terminal)\n");
    r = run_bare("");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("TAVREK_HOST=headless"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("TAVREK_SCRIPT"), std::string::npos) << r.errors;
}

}  // namespace
