// tavrek-study's own logic with a stand-in for the trainer's entry: the
// expansion of a study file, its errors, the records, resume, parts and
// merge, and the plot.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "study/design.h"
#include "study/progress.h"
#include "study/records.h"
#include "study/run.h"
#include "study/study_main.h"
#include "tests/study/fake_entry.h"
#include "tests/support/png_read.h"
#include "tests/support/temp_dir.h"

namespace {

// Drives study_main inside the test process, with fake_run_scenario or a wrapper of it in place of
// the trainer, and checks the files, the status and the messages it leaves. The study() helper
// builds the command line, spit writes the input into a temporary folder and slurp reads the
// tables back for comparison byte by byte. Expansion, the tally of cycles and the progress line
// are also called directly, without a command line. Tests of resuming fork a child to be killed,
// or count runs through fake_runs.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so a study
// started next reads the whole text.
void spit(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The arguments are taken by value because argv needs writable characters. The program name has to
// go in before the pointers are collected: an insert afterwards would move the strings they point
// to.
int study(std::vector<std::string> args, ScenarioRunner runner = fake_run_scenario) {
    args.insert(args.begin(), "tavrek-study");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return study_main(static_cast<int>(argv.size()), argv.data(), runner);
}

// A newline at the end adds no empty line, while a last line without one still counts, so a record
// cut short shows up as a line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Two methods, two widths, two step sizes and three seeds: 24 scenarios. Full history is width - 1
// periods, so width 2 has one.
const char step_study[] =
    "# a step of the true index at month 7\n"
    "method = [\"Q\", \"W\"]\n"
    "width = [2, 6]\n"
    "expectancy = 4.5\n"
    "history = \"full\"\n"
    "seeds = { count = 3, base = 11 }\n"
    "[step]\n"
    "size = [1.5, 3]\n"
    "month = 7\n";

// EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. After a
// failure the caller still gets the design and should check its size before indexing.
StudyDesign expand(const std::string& text) {
    StudyDesign d;
    std::string error;
    EXPECT_TRUE(expand_study_text("s.toml", text, d, error)) << error;
    return d;
}

TEST(StudyExpansion, WritesTheTranscriptsLinesWithTheSeedInPlaceOfTheClock) {
    const StudyDesign d = expand(step_study);
    // The size is asserted first because the lines below index into the list. With three seeds
    // innermost, index 2 is the third seed (13) and index 3 the first scenario of the second step
    // size.
    ASSERT_EQ(d.scenarios.size(), 2u * 2 * 2 * 3);
    // Seeds innermost, then the step sizes, widths, methods.
    const StudyScenario& first = d.scenarios[0];
    EXPECT_EQ(first.seed, 11);
    EXPECT_EQ(d.scenarios[2].seed, 13);
    EXPECT_EQ(d.scenarios[3].step_size, 3.0);
    const std::vector<std::string> sim = split_lines(first.sim);
    // Seven header lines, then two lines each for one history period and twelve months: 33.
    ASSERT_EQ(sim.size(), 7u + 2 * (1 + 12));
    EXPECT_EQ(sim[0], "Q       ...Moving Aaverage Type, QMP or TELSAR");
    EXPECT_EQ(sim[1], "P       ...Distribution, Gamma or Poisson");
    EXPECT_EQ(sim[2], "11       ...Startup SEED");
    EXPECT_EQ(sim[3], "2       ...Window Width");
    EXPECT_EQ(sim[4], "1.000   ...Expectancy Factor");
    EXPECT_EQ(sim[5], "1.0     ...Audible Signaling");
    EXPECT_EQ(sim[6], "1       ...History Periods");
    EXPECT_EQ(sim[7], "  4.50");
    EXPECT_EQ(sim[8], "  1.00");
    EXPECT_EQ(sim[9 + 2 * 5 + 1], "  1.00");  // month 6
    EXPECT_EQ(sim[9 + 2 * 6 + 1], "  1.50");  // month 7: the step
    EXPECT_EQ(sim.back(), "  1.50");
    EXPECT_EQ(d.scenarios.back().sim.substr(0, 1), "W");
    // A study without a [qmp] table leaves the parameter text empty.
    EXPECT_TRUE(first.qmp_params.empty());
}

TEST(StudyExpansion, SampleSizesZeroMonthsAndConstants) {
    // The expectancies are sample sizes here: 19980 at the factor 0.05 is 999, the highest value
    // accepted after the factor.
    const StudyDesign d = expand(
        "method = \"Q\"\nfactor = 0.05\n"
        "expectancy = [[100, 0, 40, 40, 40, 40, 40, 40, 40, 40, 40, 19980]]\n"
        "true_index = 1.2\n[qmp]\nc1 = [0.3, 0.5]\nc5 = 2\n");
    ASSERT_EQ(d.scenarios.size(), 2u);
    // The second scenario is the one with c1 = 0.5; the seed, width and history are left to their
    // defaults.
    const std::vector<std::string> sim = split_lines(d.scenarios[1].sim);
    EXPECT_EQ(sim[4], "0.050   ...Expectancy Factor");
    EXPECT_EQ(sim[7], "100.00");
    EXPECT_EQ(sim[8], "  1.20");
    EXPECT_EQ(sim[9], "  0.00");  // no expectancy: no true index line
    EXPECT_EQ(sim[10], " 40.00");
    EXPECT_EQ(sim.back(), "  1.20");
    // A number too wide for the six columns widens its line and is not cut.
    EXPECT_EQ(sim[sim.size() - 2], "19980.00");
    // Twelve months would take 24 lines; the zero month saves one, which leaves 30 with the
    // header.
    EXPECT_EQ(sim.size(), 7u + 2 * 12 - 1);
    // Constants the study does not name are written with their default values, so c5 = 2 still
    // lands on the fifth line.
    EXPECT_EQ(d.scenarios[0].qmp_params, "0.3\n0.4\n0\n0.55\n2\n0\n1.0\n");
    EXPECT_EQ(d.scenarios[1].params.qmp_c1, 0.5);
    EXPECT_TRUE(d.scenarios[1].telsar_params.empty());
}

// The message may stop early, as it is looked up inside the error text; it has to follow the
// file's path directly.
struct BadInput {
    const char* text;
    const char* message;  // what the error says after "bad.toml "
};

TEST(StudyInput, RefusesWhatCannotBeUsedWithItsLineAndWritesNothing) {
    // Several cases sit just past a limit. Ten seeds from 32760 would end at 32769, above 32767;
    // width 3 allows a history of 2, not 4; 1200 at the default factor of 1 exceeds 999. The true
    // index of 3 with a step of 3 is reported at the [step] line, not at the line of the index.
    const BadInput cases[] = {
        {"width = 13\n", "line 1: width expected a whole number from 1 to 12"},
        {"\nwidth = [1, \"two\"]\n", "line 2: width expected a whole number"},
        {"method = \"X\"\n", "line 1: method expected \"Q\" or \"W\""},
        {"widht = 3\n", "line 1: unknown key 'widht'"},
        {"factor = 0.0505\n",
         "line 1: factor expected a number from 0.001 to 1 with at most 3 decimals"},
        {"expectancy = [[1, 2, 3]]\n", "line 1: expectancy expected 12 months in a list, found 3"},
        {"expectancy = 4.567\n", "line 1: expectancy expected a number of 0 or more"},
        {"width = 3\nhistory = 4\n", "line 2: history expected at most width - 1 (2 for width 3)"},
        {"true_index = 3\n[step]\nsize = 3\nmonth = 2\n", "line 2: the true index after the step"},
        {"[step]\nsize = 2\n", "line 1: [step] expected both size and month"},
        {"seeds = [0]\n", "line 1: seeds expected a whole number from 1 to 32767"},
        {"[seeds]\ncount = 10\nbase = 32760\n", "line 1: [seeds] expected count and base"},
        {"[telsar]\nc5 = 1\n", "line 2: [telsar] has no constant 'c5'"},
        {"width = [1,\n", "line 1: Error while parsing array"},
        {"expectancy = 900\nfactor = 1\n[step]\nsize = 1\nmonth = 1\nx = 1\n",
         "line 6: [step] has no key 'x'"},
        {"expectancy = 1200\n",
         "line 1: expectancy expected at most 999 after the factor, found 1200 x 1"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.text);
        // A new folder for each case, so an out.csv found below can only come from this run.
        TempDir dir("study");
        const std::string file = dir.file("bad.toml");
        spit(file, c.text);
        testing::internal::CaptureStderr();
        const int status = study({file, "--out", dir.file("out.csv")});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 2);
        EXPECT_NE(err.find(file + " " + c.message), std::string::npos) << err;
        // The input is refused before the table is created, so a mistake leaves no empty file
        // behind.
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv")));
    }
}

TEST(StudyInput, RefusesABadCommandLineWithStatusTwo) {
    TempDir dir("study");
    spit(dir.file("s.toml"), "width = 3\n");
    // Parts are numbered from 1, so both 0/3 and 4/3 are refused. The last case names the study
    // file as its own output, which would otherwise overwrite it.
    const std::vector<std::vector<std::string>> cases = {
        {dir.file("s.toml"), "--shard", "0/3"},
        {dir.file("s.toml"), "--shard", "4/3"},
        {dir.file("s.toml"), "--shard", "1"},
        {dir.file("s.toml"), "--cycles", "0"},
        {dir.file("s.toml"), "--cycles", "250001"},
        {dir.file("s.toml"), "--jobs", "x"},
        {dir.file("missing.toml")},
        {"--frobnicate"},
        {dir.path().string()},
        {dir.file("s.toml"), "--out", dir.file("s.toml")},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        // Captured to keep the expected messages out of the test log; the text itself is not
        // checked.
        testing::internal::CaptureStderr();
        EXPECT_EQ(study(args), 2);
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(slurp(dir.file("s.toml")), "width = 3\n");
    // One entry, s.toml itself: none of the refused commands wrote anything into the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Feeds four hand-made cycles to the tally, then combines it with hand-made counts in
// scenario_rows, so that each figure in the table can be worked out on paper.
TEST(StudyRecords, CountsTunesAndTheDelayToTheFirstBadMonth) {
    CycleTally t;
    t.step_month = 7;
    PeriodBox boxes[plotted_period_slots];
    // The fields are true index, low end, high end and rated. A tune is judged against 1.0 and not
    // against the true index: a box wholly above 1.0 is bad, one wholly below is good.
    for (PeriodBox& b : boxes) b = {1.0, 0.8, 1.3, true};  // contains 1.0: no tune
    tally_cycle(&t, 0, boxes, plotted_period_slots);       // the chart: not counted
    boxes[8] = {2.0, 1.2, 2.5, true};                      // month 9: bad, 2 months after
    boxes[0] = {1.0, 0.5, 0.9, true};  // month 1: good, true index below the box
    tally_cycle(&t, 1, boxes, plotted_period_slots);
    // The low end is back under 1.0, so month 9 no longer signals. Month 1 is left as it was and
    // stays good in all three counted cycles.
    boxes[8] = {2.0, 0.9, 2.5, true};
    boxes[6] = {2.0, 1.1, 1.5, true};  // month 7: bad at once; true index over the box
    tally_cycle(&t, 2, boxes, plotted_period_slots);
    boxes[6] = {2.0, 0.9, 2.5, true};
    tally_cycle(&t, 3, boxes, plotted_period_slots);  // no signal after the step
    EXPECT_EQ(t.cycles, 3);
    EXPECT_EQ(t.period_good[0], 3);
    EXPECT_EQ(t.period_bad[8], 1);
    EXPECT_EQ(t.period_bad[6], 1);
    // The delay is the month of the first bad tune less the step month: 9 - 7 = 2 for cycle 1 and
    // 0 for cycle 2. Cycle 3 had no bad tune and goes to the extra cell past the last possible
    // delay.
    EXPECT_EQ(t.delay[2], 1);
    EXPECT_EQ(t.delay[0], 1);
    EXPECT_EQ(t.delay[plotted_period_slots], 1);

    StudyScenario sc;
    sc.name = "s1";
    sc.seed = 5;
    sc.from_study_file = true;
    sc.step_month = 7;
    sc.step_size = 2.0;
    ScenarioRunResult r;
    r.scenario.method = 'W';
    r.plotted_entered = 12;
    r.cycles_done = 3;
    for (int k = 0; k < 12; ++k) {
        r.periods.expectancy[k] = 4.0;
        // Index 6 is month 7, where the step of 2.0 sets in.
        r.periods.true_index[k] = k >= 6 ? 2.0 : 1.0;
        r.cycle_coverage.period_total[k] = 3;
    }
    // Three counted cycles of twelve months. These counts must match the boxes above, as nothing
    // here derives one from the other.
    r.cycle_coverage.total = 36;
    r.cycle_coverage.above = 3;  // month 1 in every cycle
    r.cycle_coverage.period_above[0] = 3;
    // Month 7 in cycle 2, whose box from 1.1 to 1.5 lies under the true index of 2.0.
    r.cycle_coverage.below = 1;
    r.cycle_coverage.period_below[6] = 1;
    const std::vector<std::string> rows = split_lines(scenario_rows(4, sc, r, t, 3));
    ASSERT_EQ(rows.size(), 13u);
    const std::string& all = rows.back();
    EXPECT_EQ(row_field(all, "scenario"), "4");
    EXPECT_EQ(row_field(all, "period"), "all");
    // A value shared by the twelve months is shown in the row for all of them; one that differs is
    // left blank.
    EXPECT_EQ(row_field(all, "expectancy"), "4");
    EXPECT_EQ(row_field(all, "true_index"), "");  // varies over the months
    EXPECT_EQ(row_field(all, "step_size"), "2");
    EXPECT_EQ(row_field(all, "step_month"), "7");
    EXPECT_EQ(row_field(all, "telsar_c4"), "0.35");
    EXPECT_EQ(row_field(all, "qmp_c1"), "");
    // Only the cycles that signalled enter the mean and median: 0 and 2 give 1. The third cycle is
    // reported as detect_none, one in three.
    EXPECT_EQ(row_field(all, "detect_mean"), "1");
    EXPECT_EQ(row_field(all, "detect_median"), "1");
    // Exact equality holds only if the table prints enough digits to read back as the same double;
    // rounding in the output would break it.
    EXPECT_EQ(std::stod(row_field(all, "detect_none")), 100.0 / 3);
    EXPECT_EQ(std::stod(row_field(all, "above")), 100.0 * 3 / 36);
    // Each cycle had exactly one box above, so the cycles do not vary and the error is zero. It is
    // taken from the spread between cycles, not from the 36 boxes as if they were independent.
    EXPECT_EQ(std::stod(row_field(all, "above_se")), 0.0);  // one a cycle, every cycle
    EXPECT_EQ(std::stod(row_field(all, "good_month")), 100.0 * 3 / 36);
    EXPECT_EQ(std::stod(row_field(rows[0], "above")), 100.0);
    EXPECT_EQ(std::stod(row_field(rows[0], "good_month")), 100.0);
    EXPECT_EQ(row_field(rows[0], "true_index"), "1");
    // The delay belongs to a whole cycle, so the rows of single months leave it blank.
    EXPECT_EQ(row_field(rows[0], "detect_mean"), "");
    // A single month is a plain share: one of three is 33.3%, and sqrt(33.3 * 66.7 / 3) gives
    // about 27.2.
    EXPECT_NEAR(std::stod(row_field(rows[6], "below_se")), std::sqrt(100.0 / 3 * (200.0 / 3) / 3),
                1e-12);
}

// Two methods, two widths, two step sizes and three seeds: 24 scenarios, the number that the line
// counts and the resume test rely on.
const char small_study[] =
    "method = [\"Q\", \"W\"]\nwidth = [3, 6]\nexpectancy = 3\n"
    "[step]\nsize = [1, 2]\nmonth = 7\n[seeds]\ncount = 3\nbase = 1\n";

TEST(StudyParts, MergedPartsAreByteForByteTheOneRun) {
    TempDir dir("study");
    spit(dir.file("s.toml"), small_study);
    ASSERT_EQ(
        study({dir.file("s.toml"), "--cycles", "20", "--jobs", "3", "--out", dir.file("one.csv")}),
        0);
    const std::string one = slurp(dir.file("one.csv"));
    // Six head lines and 24 records of 13 rows: 318 lines.
    ASSERT_EQ(split_lines(one).size(), 6u + 24 * 13);
    EXPECT_EQ(one.find("# shard"), std::string::npos);
    // Seven does not divide 24, so that round has parts of unequal size. The parts also run with
    // two jobs against three for the whole, so the order in which jobs finish must not show in the
    // table.
    for (int n : {1, 2, 3, 7}) {
        SCOPED_TRACE(n);
        std::vector<std::string> args = {"merge", "--out", dir.file("merged.csv")};
        for (int k = n; k >= 1; --k) {  // any order
            const std::string part = dir.file("p" + std::to_string(k) + ".csv");
            ASSERT_EQ(study({dir.file("s.toml"), "--cycles", "20", "--jobs", "2", "--shard",
                             std::to_string(k) + "/" + std::to_string(n), "--out", part}),
                      0);
            args.push_back(part);
        }
        // A part draws no plot; the merge does, and its plot must equal that of the single run.
        EXPECT_FALSE(std::filesystem::exists(dir.file("p1.svg")));
        ASSERT_EQ(study(args), 0);
        EXPECT_EQ(slurp(dir.file("merged.csv")), one);
        EXPECT_EQ(slurp(dir.file("merged.svg")), slurp(dir.file("one.svg")));
        // Removed because a study takes up a table it finds at --out; the next round uses the same
        // names for other parts.
        for (int k = 1; k <= n; ++k)
            std::filesystem::remove(dir.file("p" + std::to_string(k) + ".csv"));
    }
}

TEST(StudyParts, MergeRefusesAnIncompleteOrMixedSet) {
    TempDir dir("study");
    spit(dir.file("s.toml"), small_study);
    for (int k = 1; k <= 3; ++k)
        ASSERT_EQ(study({dir.file("s.toml"), "--cycles", "5", "--shard", std::to_string(k) + "/3",
                         "--out", dir.file("p" + std::to_string(k) + ".csv")}),
                  0);
    // The third part again but with 6 cycles, so it has the right number and the wrong settings.
    ASSERT_EQ(study({dir.file("s.toml"), "--cycles", "6", "--shard", "3/3", "--out",
                     dir.file("other.csv")}),
              0);
    const std::string p2 = slurp(dir.file("p2.csv"));
    // Cutting 40 bytes leaves the last record incomplete, as a stopped run would.
    spit(dir.file("cut.csv"), p2.substr(0, p2.size() - 40));
    struct Case {
        std::vector<std::string> parts;
        const char* message;
    };
    const Case cases[] = {
        {{"p1.csv", "p2.csv"}, "part 3/3 is missing"},
        {{"p1.csv", "p2.csv", "p2.csv"}, "is given twice"},
        {{"p1.csv", "p2.csv", "other.csv"}, "another study or of other settings"},
        {{"p1.csv", "cut.csv", "p3.csv"}, "is not finished"},
        {{"s.toml"}, "not a part of a study"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"merge", "--out", dir.file("m.csv")};
        for (const std::string& p : c.parts) args.push_back(dir.file(p));
        testing::internal::CaptureStderr();
        EXPECT_EQ(study(args), 2);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos);
        // A refused merge must not leave a table that could pass for a finished one.
        EXPECT_FALSE(std::filesystem::exists(dir.file("m.csv")));
    }
}

// At 30 ms a scenario, 24 scenarios on two jobs take at least 360 ms, which gives the parent time
// to see some records and kill the child before the last.
ScenarioRunResult slow_fake(const ScenarioRunInput& in) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return fake_run_scenario(in);
}

TEST(StudyResume, AStudyKilledAndStartedAgainEndsWithTheSameTable) {
    TempDir dir("study");
    spit(dir.file("s.toml"), small_study);
    const std::string out = dir.file("k.csv");
    ASSERT_EQ(study({dir.file("s.toml"), "--cycles", "10", "--out", dir.file("clean.csv")}), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither goes on with the remaining tests nor flushes
    // buffers copied from the parent.
    if (child == 0)
        _exit(
            study({dir.file("s.toml"), "--cycles", "10", "--jobs", "2", "--out", out}, slow_fake));
    // Kill it once some records, not all, are written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    size_t rows = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // Before the child has created the table, slurp returns an empty text and the count is 0.
        rows = split_lines(slurp(out)).size();
        if (rows > 6 + 3 * 13) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // SIGKILL cannot be caught, so the child gets no chance to finish a record or tidy up.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it could be killed";
    // And a record cut short, as a stop in the middle of a write would leave.
    { std::ofstream(out, std::ios::app) << "24,s024,W,P,6,1,0,12,3,1,"; }
    // The child counted its runs in its own copy of the memory, so this counter holds only the
    // runs of the parent.
    const int before = fake_runs.load();
    ASSERT_EQ(study({dir.file("s.toml"), "--cycles", "10", "--out", out}), 0);
    // Fewer than 24 new runs shows that finished records were kept; the comparison after it shows
    // that the cut one was replaced and not doubled.
    EXPECT_LT(fake_runs.load() - before, 24);  // what was written is not run again
    EXPECT_EQ(slurp(out), slurp(dir.file("clean.csv")));
    // Started once more, it has nothing left to run and keeps the table.
    const int after = fake_runs.load();
    ASSERT_EQ(study({dir.file("s.toml"), "--cycles", "10", "--out", out}), 0);
    EXPECT_EQ(fake_runs.load(), after);
    EXPECT_EQ(slurp(out), slurp(dir.file("clean.csv")));
    // Other settings do not mix with what is there.
    testing::internal::CaptureStderr();
    // Only the cycles differ, 11 against 10. The refusal must come before the first write, as the
    // table is compared once more afterwards.
    EXPECT_EQ(study({dir.file("s.toml"), "--cycles", "11", "--out", out}), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("holds another study"),
              std::string::npos);
    EXPECT_EQ(slurp(out), slurp(dir.file("clean.csv")));
}

// Only the status of s003 is changed; its numbers stay plausible, so the study has to go by the
// status to reject it.
ScenarioRunResult losing_fake(const ScenarioRunInput& in) {
    ScenarioRunResult r = fake_run_scenario(in);
    if (in.name == "s003") r.status = 5;
    return r;
}

// One job makes the order certain: scenarios 1 and 2 are recorded, 3 fails and 4 is not recorded.
// Running again with the plain fake must then fill the gap and give the same bytes as an
// undisturbed study.
TEST(StudyResume, ARunThatLostItsFilesStopsTheStudyWithoutARecordOfIt) {
    TempDir dir("study");
    spit(dir.file("s.toml"), small_study);
    testing::internal::CaptureStderr();
    EXPECT_EQ(
        study({dir.file("s.toml"), "--cycles", "5", "--jobs", "1", "--out", dir.file("o.csv")},
              losing_fake),
        1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("scenario 3 (s003) lost its run files"),
              std::string::npos);
    const std::string kept = slurp(dir.file("o.csv"));
    EXPECT_NE(kept.find("\n2,s002,"), std::string::npos);
    EXPECT_EQ(kept.find("\n3,s003,"), std::string::npos);
    EXPECT_EQ(kept.find("\n4,s004,"), std::string::npos);
    ASSERT_EQ(study({dir.file("s.toml"), "--cycles", "5", "--out", dir.file("o.csv")}), 0);
    ASSERT_EQ(study({dir.file("s.toml"), "--cycles", "5", "--out", dir.file("clean.csv")}), 0);
    EXPECT_EQ(slurp(dir.file("o.csv")), slurp(dir.file("clean.csv")));
}

TEST(StudyScenarioFiles, TakeTheirFoldersParameterFilesAndFindTheirStep) {
    TempDir dir("study");
    std::filesystem::create_directories(dir.path() / "a");
    std::string sim = "Q\nP\n0\n6\n1\n1\n0\n";
    // Four months at 1 and eight at 2.5, with no history in the header, so the step is found at
    // month 5.
    for (int k = 0; k < 12; ++k) sim += k < 4 ? "5\n1\n" : "5\n2.5\n";
    spit(dir.file("a/step.sim"), sim);
    // Only the first two constants are given; the row still shows 0.55 for c4, its default.
    spit(dir.file("a/QMP-PARM.SET"), "0.3\n0.5\n");
    // A header without periods, which the fake entry ends with status 1. The study still succeeds
    // and writes 13 rows for it.
    spit(dir.file("flat.sim"), "W\nG\n17\n4\n1\n1\n2\n");
    spit(dir.file("odd name,x.sim"), "W\n");
    ASSERT_EQ(study({dir.file("a/step.sim"), dir.file("odd name,x.sim"), dir.file("flat.sim"),
                     "--cycles", "10", "--out", dir.file("o.csv")}),
              0);
    const std::vector<std::string> rows = split_lines(slurp(dir.file("o.csv")));
    ASSERT_EQ(rows.size(), 6u + 3 * 13);
    // After the six head lines and the 13 rows of the first scenario. Records stand in the order
    // of the arguments, not in the order of their names.
    EXPECT_EQ(row_field(rows[6 + 13], "name"), "odd_name");
    const std::string& step = rows[6 + 12];
    EXPECT_EQ(row_field(step, "name"), "step");
    EXPECT_EQ(row_field(step, "qmp_c1"), "0.3");
    EXPECT_EQ(row_field(step, "qmp_c2"), "0.5");
    EXPECT_EQ(row_field(step, "qmp_c4"), "0.55");
    EXPECT_EQ(row_field(step, "step_month"), "5");
    EXPECT_EQ(row_field(step, "step_size"), "2.5");
    EXPECT_EQ(row_field(step, "seed"), "1");  // 0: the clock, set to its number
    EXPECT_NE(row_field(step, "detect_none"), "");
    const std::string& flat = rows.back();
    EXPECT_EQ(row_field(flat, "seed"), "17");
    EXPECT_EQ(row_field(flat, "distribution"), "G");
    EXPECT_EQ(row_field(flat, "history"), "2");
    // With no step in the file, the step and detection columns are blank, not zero.
    EXPECT_EQ(row_field(flat, "step_month"), "");
    EXPECT_EQ(row_field(flat, "detect_none"), "");
}

TEST(StudyExpand, WritesEachScenarioInAFolderOfItsOwn) {
    TempDir dir("study");
    spit(dir.file("s.toml"), "method = [\"Q\", \"W\"]\n[telsar]\nc4 = 0.5\n");
    ASSERT_EQ(study({dir.file("s.toml"), "--expand", dir.file("x")}), 0);
    StudyDesign d;
    std::string error;
    ASSERT_TRUE(load_study({dir.file("s.toml")}, d, error)) << error;
    EXPECT_EQ(slurp(dir.file("x/s001/s001.sim")), d.scenarios[0].sim);
    // s001 uses the "Q" method, and no [qmp] constants are set, so it gets no parameter file.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x/s001/QMP-PARM.SET")));
    // The five constants in order, with only the fourth changed and the others at their defaults.
    EXPECT_EQ(slurp(dir.file("x/s002/TELSPARM.SET")), "0.1\n0.1\n1\n0.5\n1.0\n");
    // The folder read back as scenario files is the same study.
    StudyDesign back;
    ASSERT_TRUE(load_study({dir.file("x/s001/s001.sim"), dir.file("x/s002/s002.sim")}, back, error))
        << error;
    // The parameter text must survive the trip through the folder unchanged, and be parsed back
    // into the same constants.
    EXPECT_EQ(back.scenarios[1].telsar_params, d.scenarios[1].telsar_params);
    EXPECT_EQ(back.scenarios[1].params.telsar_c4, 0.5);
}

TEST(StudyPlot, IsValidSvgAndAPngOfTheSameSize) {
    TempDir dir("study");
    spit(dir.file("s.toml"), small_study);
    ASSERT_EQ(study({dir.file("s.toml"), "--cycles", "5", "--out", dir.file("p.csv")}), 0);
    const std::string svg = slurp(dir.file("p.svg"));
    EXPECT_NE(svg.find("<!DOCTYPE svg PUBLIC"), std::string::npos);
    // The factors that vary, each as a row of steps.
    for (const char* f : {">method<", ">width<", ">step_size<", ">seed<"})
        EXPECT_NE(svg.find(f), std::string::npos) << f;
    // The study gives no history, so it does not vary and gets no row in the plot.
    EXPECT_EQ(svg.find(">history<"), std::string::npos);
    // The check against the DTD runs only where xmllint is installed; elsewhere the test goes on
    // without it.
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
        // With --nonet the DTD has to come from the local catalog, so the test does not depend on
        // a network.
        const std::string cmd =
            "XML_CATALOG_FILES=/etc/xml/catalog xmllint --noout --nonet --dtdvalid "
            "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd " +
            dir.file("p.svg") + " 2>" + dir.file("xmllint.txt");
        EXPECT_EQ(std::system(cmd.c_str()), 0) << slurp(dir.file("xmllint.txt"));
    }
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::string error;
    ASSERT_TRUE(png_read_rgb(dir.file("p.png"), width, height, rgb, error)) << error;
    // The size is read from the PNG and looked up in the SVG, so the test holds no fixed
    // dimensions and the plot may change size as long as both change together.
    EXPECT_NE(svg.find("width=\"" + std::to_string(width) + "\" height=\"" +
                       std::to_string(height) + "\""),
              std::string::npos);
}

// The rate loses its fraction, and 75 seconds show as 1:15.
TEST(StudyProgress, ShowsScenariosCyclesASecondAndTimeLeft) {
    EXPECT_EQ(progress_line(3, 12, 41234.4, 75, 80),
              "[########                           ] 3/12 scenarios  41234 cycles/s  1:15 left");
    // Before any scenario is done there is no estimate; NAN stands for that and must show as
    // dashes.
    EXPECT_NE(progress_line(0, 5, 0, NAN, 80).find("--:-- left"), std::string::npos);
    // From an hour on, hours are added and the minutes padded: 3725 = 3600 + 2 * 60 + 5 gives
    // 1:02:05.
    EXPECT_NE(progress_line(1, 5, 10, 3725, 60).find("1:02:05 left"), std::string::npos);
}

}  // namespace
