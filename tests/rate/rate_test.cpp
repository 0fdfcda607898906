// tavrek-rate against the trainer itself: the trainer's analysis file of a
// whole run, rated again, gives the run's own output-file values and chart;
// bad inputs are refused with their line and write nothing.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chart/period_chart.h"
#include "graphics/graphics.h"
#include "pc/pc.h"
#include "scenario/records.h"
#include "tests/support/png_read.h"
#include "tests/support/tavrek_run.h"

namespace {

namespace fs = std::filesystem;

using RateResult = ProgramResult;

RateResult run_rate(const std::string& dir, const std::vector<std::string>& args) {
    return run_program(TAVREK_RATE_BINARY, dir, args);
}

void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a);
}

// The table's period lines: after the two title lines, the blank and the
// column header.
std::vector<std::vector<std::string>> table_rows(const std::string& out) {
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string> lines = split_lines(out);
    for (size_t i = 4; i < lines.size(); ++i) rows.push_back(words(lines[i]));
    return rows;
}

// A whole-run scenario of the trainer.
struct WholeRunCase {
    char method;
    int width;
    int history;
    std::string factor;  // "1": expectancies; below: sample sizes
    int periods;         // plotted periods before the end; below 12 a quit follows
    bool parameter_file;
    bool quiet_end = false;  // the last periods have next to no defects
};

// Expectancies with a shift of level, a period expected to have nothing and
// indices on both sides of 1; given as sample sizes when the factor is below 1.
KeyboardRun scenario_of(const WholeRunCase& c) {
    KeyboardRun run;
    run.method = c.method;
    run.seed = std::to_string(17 + c.width * 3 + c.history);
    run.width = std::to_string(c.width);
    run.factor = c.factor;
    run.speed = "0";
    const double factor = std::stod(c.factor);
    auto entered = [&](double expectancy) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", expectancy / factor);
        return std::string(text);
    };
    const double history_e[] = {5, 8, 3, 12, 6, 9, 4, 10, 7, 15, 2};
    const char* history_t[] = {"1", "1.3", "0.8", "1", "2", "1", "0.6", "1.2", "1", "0.9", "1.5"};
    for (int k = 0; k < c.history; ++k)
        run.history.push_back({entered(history_e[k]), history_t[k]});
    const double plotted_e[] = {4, 10, 20, 0, 4, 8, 12, 30, 6, 4, 50, 40};
    const char* plotted_t[] = {"1", "0.5", "2", "", "1", "1", "1.5", "1.5", "0.8", "1", "3", "0.3"};
    for (int k = 0; k < c.periods; ++k) {
        // Windows without a defect find no change of level: TELSAR then
        // takes the floor that the earlier periods left.
        if (c.quiet_end && k >= 6) run.plotted.push_back({entered(3), "0.1"});
        else run.plotted.push_back({entered(plotted_e[k]), plotted_t[k]});
    }
    return run;
}

// The .out's plotted-period lines: those after the method's column header.
std::vector<std::string> out_period_lines(const std::vector<std::string>& out, size_t count) {
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i].rfind(" truei  defct  exptc  q95", 0) == 0)
            return std::vector<std::string>(
                out.begin() + static_cast<std::ptrdiff_t>(i + 1),
                out.begin() + static_cast<std::ptrdiff_t>(std::min(out.size(), i + 1 + count)));
    return {};
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

Picture load(const std::string& path) {
    Picture p;
    std::string error;
    EXPECT_TRUE(png_read_rgb(path, p.width, p.height, p.rgb, error)) << path << ": " << error;
    return p;
}

// The 8 x 8 cells, with a pixel to spare, where the chart put the true-index
// letters of these output-file lines; real data has none.
struct Box {
    int x0, y0, x1, y1;
};
std::vector<Box> true_index_letters(const std::vector<std::string>& out_lines) {
    pc_reset_for_tests();
    graphics_reset_for_tests();
    run_state_reset_for_tests();
    chart_reset_for_tests();
    draw_chart_frame(12);
    std::vector<Box> boxes;
    for (size_t k = 0; k < out_lines.size(); ++k) {
        if (out_lines[k][52] != 'X') continue;  // no letter on a period not rated
        const double t = std::stod(out_lines[k].substr(0, 6));
        int16_t dx = 0, dy = 0;
        gr_world_to_device(static_cast<int16_t>(100 * (k + 1)), chart_height(t), dx, dy);
        boxes.push_back({dx - 10, dy, dx - 1, dy + 9});
    }
    return boxes;
}

class RateTest : public TavrekRun {};

TEST_F(RateTest, WholeRunsAreRatedAgainToTheDigitAndDrawnAlike) {
    const WholeRunCase cases[] = {
        {'Q', 1, 0, "1", 12, false},      {'W', 1, 0, "1", 12, false},
        {'Q', 6, 3, "1", 12, true},       {'W', 6, 5, "1", 12, true},
        {'Q', 12, 11, "1", 12, false},    {'W', 12, 7, "1", 12, false},
        {'W', 6, 2, "0.05", 12, false},   {'Q', 6, 1, "1", 7, false},
        {'W', 12, 4, "0.05", 5, true},    {'W', 2, 1, "1", 12, false, true},
        {'W', 6, 0, "1", 12, true, true},
    };
    int index = 0;
    for (const WholeRunCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.method << " width " << c.width << " history " << c.history << " factor "
                     << c.factor << " periods " << c.periods);
        const std::string dir = make_dir("case" + std::to_string(index++));
        if (c.parameter_file) {
            if (c.method == 'Q') put(dir + "/QMP-PARM.SET", "0.5\n0.6\n0\n0.45\n3.1\n0\n0\n");
            else put(dir + "/TELSPARM.SET", "0.2\n0.15\n1.2\n0.3\n0\n");
        }
        const KeyboardRun run = scenario_of(c);
        std::string script = script_to_chart(run);
        if (c.periods == 12) script += script_after_chart(run);
        else script += "line q\nsnapshot chart\nkey Space\nkey Space\nline 100\nkey Space\n";
        const RunResult trainer = run_in(dir, script);
        ASSERT_EQ(trainer.status, c.periods == 12 ? 0 : 1) << trainer.errors;

        const RateResult rated = run_rate(dir, {"--method", std::string(1, c.method), "--chart",
                                                "rated.png", "--csv", "rated.csv", "tavrek.win"});
        ASSERT_EQ(rated.status, 0) << rated.err;
        EXPECT_EQ(rated.err, "");
        const auto rows = table_rows(rated.out);
        const auto out = out_period_lines(read_lines(dir + "/tavrek.out"), rows.size());
        ASSERT_EQ(rows.size(), static_cast<size_t>(c.periods)) << rated.out;
        ASSERT_EQ(out.size(), rows.size());
        for (size_t k = 0; k < rows.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "period " << k + 1 << ": " << out[k]);
            const std::vector<std::string>& row = rows[k];
            ASSERT_EQ(row.size(), c.method == 'Q' ? 9u : 10u);
            auto field = [&](size_t at) {
                const std::string v = trimmed(out[k].substr(at, 6));
                return v == "-1.000" ? std::string("-") : v;
            };
            EXPECT_EQ(row[1], trimmed(out[k].substr(14, 6))) << "expectancy";
            EXPECT_EQ(row[2], trimmed(out[k].substr(7, 6))) << "defects";
            EXPECT_EQ(row[6], field(21)) << "q95";
            EXPECT_EQ(row[5], field(27)) << "q5";
            EXPECT_EQ(row[4], field(33)) << "best";
            EXPECT_EQ(row[7], field(39)) << "pavg";
            EXPECT_EQ(row[3], field(45)) << "indx";
            const bool rated_period = out[k][52] == 'X';
            EXPECT_EQ(row[8] == "not_rated", !rated_period);
            if (c.method == 'W' && rated_period) {
                EXPECT_EQ(row[9], words(out[k]).back());
            }
        }
        EXPECT_EQ(split_lines(read_file(dir + "/rated.csv")).size(), rows.size() + 1);

        // The chart: the trainer's own end-of-display picture below the
        // prompt strip, but for the true-index letters.
        const Picture mine = load(dir + "/rated.png");
        const Picture theirs = load(dir + "/snap/chart.png");
        ASSERT_EQ(mine.width, 320);
        ASSERT_EQ(mine.height, 200);
        ASSERT_EQ(theirs.rgb.size(), mine.rgb.size());
        const std::vector<Box> letters = true_index_letters(out);
        int outside = 0, inside = 0;
        for (int y = 25; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const size_t at = (static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 3;
                if (std::equal(&mine.rgb[at], &mine.rgb[at + 3], &theirs.rgb[at])) continue;
                bool in_letter = false;
                for (const Box& b : letters)
                    in_letter = in_letter || (x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1);
                (in_letter ? inside : outside)++;
            }
        EXPECT_EQ(outside, 0) << "pixels that differ outside the true-index letters";
        EXPECT_GT(inside, 0) << "the trainer's letters are there";
        PngFileInfo shown;
        std::string error;
        ASSERT_TRUE(png_read_info(dir + "/rated-4x3.png", shown, error)) << error;
        EXPECT_EQ(shown.width, 1280);
        EXPECT_EQ(shown.height, 960);
    }
}

const char* const analysis_file =
    "I\nYear-to-Date\n12\n1 2 3 4 5 6 7 8 9 0 A B\nKORVA Simulation Scenario\n"
    "Batch Input File = hand.win\nEquivalent Nonconformances\nand Equivalent Expectancies\n"
    "6       ...Window Width\n0.050   ...Expectancy Factor\n2       ...History Periods\n"
    "100.00   5.00\n160.00  11.00\n 80.00   3.00\n200.00   4.00\n400.00  31.00\n"
    "  0.00   0.00\n 80.00   5.00\n160.00   9.00\n240.00  17.00\nquit\n";

TEST_F(RateTest, ACsvOfTheSameMonthsGivesTheSameTable) {
    write("hand.win", analysis_file);
    write("same.csv",
          "label,sample_size,defects\nH1,100,5\nH2,160,11\n1,80,3\n2,200,4\n3,400,31\n"
          "4,0,0\n5,80,5\n\"6\",160,9\n7,240,17\n");
    for (const char* method : {"Q", "W"}) {
        SCOPED_TRACE(method);
        const RateResult win = run_rate(dir_, {"--method", method, "--csv", "win.csv", "hand.win"});
        const RateResult csv = run_rate(dir_, {"--method", method, "--factor", "0.05", "--history",
                                               "2", "--csv=csv.csv", "same.csv"});
        ASSERT_EQ(win.status, 0) << win.err;
        ASSERT_EQ(csv.status, 0) << csv.err;
        auto without_title = [](const std::string& out) {
            std::vector<std::string> lines = split_lines(out);
            lines.erase(lines.begin());  // names the input
            return lines;
        };
        EXPECT_EQ(without_title(win.out), without_title(csv.out));
        EXPECT_EQ(table_rows(win.out).size(), 7u);
        EXPECT_EQ(read("win.csv"), read("csv.csv"));
        EXPECT_NE(win.out.find("expectancy factor 0.050, 2 history periods: hand.win"),
                  std::string::npos)
            << win.out;
    }
}

TEST_F(RateTest, TheMethodsParameterFileIsReadAsTheTrainerReadsIt) {
    write("hand.win", analysis_file);
    const RateResult defaults = run_rate(dir_, {"hand.win"});
    fs::create_directories(path("set"));
    write("set/TELSPARM.SET", "0.3   pseudo-expectancy\n0.2\n1.5\n0.2\n1\n");
    const RateResult named = run_rate(dir_, {"--params", "set/TELSPARM.SET", "hand.win"});
    write("TELSPARM.SET", read("set/TELSPARM.SET"));
    const RateResult found = run_rate(dir_, {"hand.win"});
    ASSERT_EQ(defaults.status, 0) << defaults.err;
    ASSERT_EQ(named.status, 0) << named.err;
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_NE(defaults.out.find("Method parameters: built-in values (no TELSPARM.SET)"),
              std::string::npos);
    EXPECT_NE(named.out.find("Method parameters: set/TELSPARM.SET"), std::string::npos);
    EXPECT_NE(table_rows(named.out), table_rows(defaults.out));
    EXPECT_EQ(table_rows(named.out), table_rows(found.out));
}

TEST_F(RateTest, ALongRecordIsTabledWholeAndChartedByItsLastTwelveMonths) {
    std::string csv = "label,expectancy,defects\n";
    const int defects[] = {3, 5, 2, 4, 6, 9, 4, 4, 1, 7, 3, 5, 8, 2, 4, 4, 6, 3, 2, 5};
    for (int k = 0; k < 20; ++k)
        csv += "m" + std::to_string(k + 1) + ",4," + std::to_string(defects[k]) + "\n";
    write("long.csv", csv);
    // QMP keeps no state from period to period: the last twelve of the whole
    // record are the twelve rated after eight periods of history.
    const RateResult all = run_rate(dir_, {"--method", "Q", "--chart", "all.png", "long.csv"});
    const RateResult last =
        run_rate(dir_, {"--method", "Q", "--history", "8", "--chart", "last.png", "long.csv"});
    ASSERT_EQ(all.status, 0) << all.err;
    ASSERT_EQ(last.status, 0) << last.err;
    const auto rows = table_rows(all.out);
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows.front()[0], "m1");
    EXPECT_EQ(std::vector(rows.end() - 12, rows.end()), table_rows(last.out));
    EXPECT_EQ(read("all.png"), read("last.png"));
    EXPECT_EQ(read("all-4x3.png"), read("last-4x3.png"));
}

TEST_F(RateTest, BadInputIsRefusedWithItsLineAndNothingIsWritten) {
    std::string truncated = analysis_file;
    truncated.resize(truncated.find("Equivalent Nonconformances"));
    std::string wide = analysis_file;
    wide.replace(wide.find("6       ...Window"), 1, "13");
    std::string garbled = analysis_file;
    garbled.replace(garbled.find(" 80.00   3.00"), 13, " 80.00  three");
    struct Case {
        const char* name;
        std::string content;  // written to input.csv; "" writes none
        std::vector<std::string> args;
        std::string message;
    };
    const std::string in = "input.csv";
    const Case cases[] = {
        {"missing file", "", {in}, "cannot read input.csv: No such file or directory"},
        {"non-number",
         "label,expectancy,defects\nJan,4,3\nFeb,four,2\n",
         {in},
         "input.csv line 3: expected a number for expectancy, found 'four'"},
        {"non-number count",
         "label,expectancy,defects\nJan,4,3x\n",
         {in},
         "input.csv line 2: expected a number for defects, found '3x'"},
        {"negative count",
         "label,expectancy,defects\nJan,4,-2\n",
         {in},
         "input.csv line 2: expected a defect count of 0 or more, found -2"},
        {"expectancy above 999",
         "label,expectancy,defects\nJan,4,1\nFeb,1000,2\n",
         {in},
         "input.csv line 3: expected an expectancy of 0 to 999, found 1000"},
        {"sample size above 999 expected",
         "label,sample_size,defects\nJan,3000,2\n",
         {"--factor", "0.5", in},
         "input.csv line 2: expected an expectancy of 0 to 999, found 1500 (3000 times the "
         "factor 0.5)"},
        {"negative expectancy",
         "label,expectancy,defects\nJan,-1,2\n",
         {in},
         "input.csv line 2: expected an expectancy of 0 or more, found -1"},
        {"no period",
         "label,expectancy,defects\n",
         {in},
         "input.csv line 2: expected a period to rate after the 0 history period(s)"},
        {"only history",
         "label,expectancy,defects\nJan,4,1\nFeb,4,2\n",
         {"--history", "2", in},
         "input.csv line 4: expected a period to rate after the 2 history period(s)"},
        {"fields",
         "label,expectancy,defects\nJan,4,3,1\n",
         {in},
         "input.csv line 2: expected 3 fields (label, expectancy, defects), found 4"},
        {"header",
         "month,count\nJan,3\n",
         {in},
         "input.csv line 1: expected the header label,expectancy,defects or "
         "label,sample_size,defects, found 'month,count'"},
        {"sample size without factor",
         "label,sample_size,defects\nJan,100,2\n",
         {in},
         "input.csv line 1: a sample_size column needs --factor"},
        {"neither form", "hello\n", {in}, "input.csv line 1: expected \"I\" (an analysis file)"},
        {"short analysis file",
         truncated,
         {in},
         "input.csv line 7: expected the 11 header lines of an analysis file"},
        {"analysis width",
         wide,
         {in},
         "input.csv line 9: expected the window width, 1 to 12, found '13       ...Window "
         "Width'"},
        {"analysis period",
         garbled,
         {in},
         "input.csv line 14: expected two numbers, the entered value and the defects, found "
         "'80.00  three'"},
        {"unknown option",
         "label,expectancy,defects\nJan,4,1\n",
         {"--colour", "red", in},
         "unknown option '--colour'"},
        {"width",
         "label,expectancy,defects\nJan,4,1\n",
         {"--width", "13", in},
         "--width expects a whole number from 1 to 12, found '13'"},
        {"method",
         "label,expectancy,defects\nJan,4,1\n",
         {"--method", "X", in},
         "--method expects Q (QMP) or W (TELSAR), found 'X'"},
        {"factor",
         "label,sample_size,defects\nJan,4,1\n",
         {"--factor", "2", in},
         "--factor expects a number above 0 and at most 1, found '2'"},
        {"no value",
         "label,expectancy,defects\nJan,4,1\n",
         {in, "--chart"},
         "option --chart needs a value"},
        {"no input",
         "label,expectancy,defects\nJan,4,1\n",
         {"--width", "4"},
         "no INPUT file given"},
        {"parameter file",
         "label,expectancy,defects\nJan,4,1\n",
         {"--params", "nope.set", in},
         "cannot read the parameter file nope.set: No such file or directory"},
        {"output over input",
         "label,expectancy,defects\nJan,4,1\n",
         {"--csv", in, in},
         "the output input.csv would replace an input file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = make_dir("bad");
        if (!c.content.empty()) put(dir + "/" + in, c.content);
        std::vector<std::string> args = c.args;
        if (std::string(c.name) != "no value")
            args.insert(args.begin(), {"--csv", "out.csv", "--chart", "out.png"});
        const RateResult r = run_rate(dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("tavrek-rate: " + c.message, 0), 0u) << r.err;
        // One line; a fault of the command line adds where to look.
        const bool command_line = c.message.find("line ") == std::string::npos &&
                                  c.message.find(" read ") == std::string::npos &&
                                  c.message.find("output") == std::string::npos;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), command_line ? 2 : 1);
        if (command_line) {
            EXPECT_NE(r.err.find("\nTry 'tavrek-rate --help'.\n"), std::string::npos);
        }
        for (const char* name : {"out.csv", "out.png", "out-4x3.png"})
            EXPECT_FALSE(fs::exists(dir + "/" + name)) << name;
        if (!c.content.empty()) {
            EXPECT_EQ(read_file(dir + "/" + in), c.content);
        }
    }
}

TEST_F(RateTest, HelpNamesEveryOption) {
    const RateResult r = run_rate(dir_, {"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option :
         {"--method Q|W", "--width N", "--factor F", "--history N", "--params FILE",
          "--csv OUT.csv", "--chart OUT.png", "label,expectancy,defects", "label,sample_size"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST_F(RateTest, AnOutputThatCannotBeWrittenIsReportedAfterTheTable) {
    write("months.csv", "label,expectancy,defects\nJan,4,3\nFeb,5,9\n");
    const RateResult r = run_rate(
        dir_, {"--csv", "no/such/dir/out.csv", "--chart", "no/such/dir/out.png", "months.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(table_rows(r.out).size(), 2u) << "the table comes first";
    EXPECT_NE(r.err.find("tavrek-rate: cannot write no/such/dir/out.csv: No such file"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("tavrek-rate: cannot write the chart no/such/dir/out.png"),
              std::string::npos)
        << r.err;
}

}  // namespace
