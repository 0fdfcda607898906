// tavrek-rate against the trainer itself: the trainer's analysis file of a
// whole run, rated again, gives the run's own output-file values and chart;
// bad inputs are refused with their line and write nothing.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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

// stdout to `stdout_to` when given, the files of stdout and stderr in
// `files` when given.
RateResult run_rate(const std::string& dir, const std::vector<std::string>& args,
                    const std::string& stdout_to = "", const std::string& files = "") {
    // With files left empty, the captured tavrek-rate-stdout.txt and tavrek-rate-stderr.txt land
    // in dir itself. Tests that list the folder afterwards have to leave those names out.
    return run_program(TAVREK_RATE_BINARY, dir, args, stdout_to, files);
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the text is on disk before a program is started on it. Binary mode and the string's own
// length keep CR LF and embedded zero bytes as they are.
void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A newline at the end of the text adds no empty last line, so the size can be compared directly
// with a count of rows plus headers.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits at white space, so a table row keeps its column numbers only while its label is a single
// word.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// Strips leading spaces only, which suits the right-aligned columns cut out of the .out lines. A
// column of nothing but spaces becomes an empty string.
std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a);
}

// The table's period lines: those after the column header.
std::vector<std::vector<std::string>> table_rows(const std::string& out) {
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string> lines = split_lines(out);
    // Finds the line that starts with "label ". Everything after it is taken as a period row, so
    // the row counts checked below hold only if the notes are printed before the header. Without a
    // header the result is empty, just as for a table with no rows.
    size_t i = 0;
    while (i < lines.size() && lines[i].rfind("label ", 0) != 0) ++i;
    for (++i; i < lines.size(); ++i) rows.push_back(words(lines[i]));
    return rows;
}

// A whole-run scenario of the trainer.
struct WholeRunCase {
    // 'Q' rates by QMP and 'W' by TELSAR, the same letters that --method takes.
    char method;
    int width;
    // At most 11, the number of history entries that scenario_of has to give.
    int history;
    std::string factor;  // "1": expectancies; below: sample sizes
    int periods;         // plotted periods before the end; below 12 a quit follows
    bool parameter_file;
    bool quiet_end = false;  // the last periods have next to no defects
    // Month 11 expects more than 999, and the factor, which the header
    // rounds, is given again with --factor.
    bool capped_month = false;
};

// Expectancies with a shift of level, a period expected to have nothing and
// indices on both sides of 1; given as sample sizes when the factor is below 1.
KeyboardRun scenario_of(const WholeRunCase& c) {
    KeyboardRun run;
    run.method = c.method;
    // The seed follows from the case, so a rerun simulates the same defects: width 6 with 3
    // history periods gives 17 + 18 + 3 = 38.
    run.seed = std::to_string(17 + c.width * 3 + c.history);
    run.width = std::to_string(c.width);
    run.factor = c.factor;
    run.speed = "0";
    const double factor = std::stod(c.factor);
    // Turns an expectancy into the value typed in, so that typed value times factor gives the
    // expectancy back: 5 at factor 0.05 is entered as 100. At factor 1 the two are the same.
    auto entered = [&](double expectancy) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", expectancy / factor);
        return std::string(text);
    };
    const double history_e[] = {5, 8, 3, 12, 6, 9, 4, 10, 7, 15, 2};
    const char* history_t[] = {"1", "1.3", "0.8", "1", "2", "1", "0.6", "1.2", "1", "0.9", "1.5"};
    for (int k = 0; k < c.history; ++k)
        run.history.push_back({entered(history_e[k]), history_t[k]});
    // The fourth period expects nothing and so has no true index in the list below. Both arrays
    // hold 12 entries, the most that periods may ask for.
    const double plotted_e[] = {4, 10, 20, 0, 4, 8, 12, 30, 6, 4, 50, 40};
    const char* plotted_t[] = {"1", "0.5", "2", "", "1", "1", "1.5", "1.5", "0.8", "1", "3", "0.3"};
    // A quiet end changes the seventh period onwards to an expectancy of 3 at index 0.1, about 0.3
    // defects a period. It is tested first, so it would win over the capped month, which is k = 10
    // and needs at least 11 periods.
    for (int k = 0; k < c.periods; ++k) {
        // Windows without a defect find no change of level: TELSAR then
        // takes the floor that the earlier periods left.
        if (c.quiet_end && k >= 6) run.plotted.push_back({entered(3), "0.1"});
        else if (c.capped_month && k == 10) run.plotted.push_back({entered(1200), "0.8"});
        else run.plotted.push_back({entered(plotted_e[k]), plotted_t[k]});
    }
    return run;
}

// The .out's plotted-period lines: those after the method's column header.
std::vector<std::string> out_period_lines(const std::vector<std::string>& out, size_t count) {
    // Returns fewer than count lines when the file ends early, and none when the header is not
    // found. The caller therefore checks the size before it indexes the lines.
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i].rfind(" truei  defct  exptc  q95", 0) == 0)
            return std::vector<std::string>(
                out.begin() + static_cast<std::ptrdiff_t>(i + 1),
                out.begin() + static_cast<std::ptrdiff_t>(std::min(out.size(), i + 1 + count)));
    return {};
}

// Pixels are stored row by row from the top, three bytes each, so pixel (x, y) starts at (y *
// width + x) * 3.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Uses EXPECT because an ASSERT cannot return from a function with a result. After a failed read
// the test goes on, and its size checks have to stop it before pixels are compared.
Picture load(const std::string& path) {
    Picture p;
    std::string error;
    EXPECT_TRUE(png_read_rgb(path, p.width, p.height, p.rgb, error)) << path << ": " << error;
    return p;
}

// The 8 x 8 cells, with a pixel to spare, where the chart put the true-index
// letters of these output-file lines; real data has none.
struct Box {
    // Both corners belong to the box; the pixel test compares with <= on either side.
    int x0, y0, x1, y1;
};
// Works out the letter positions with the chart's own code instead of fixed numbers. It resets the
// graphics, run and chart state of the test process and draws an empty 12-period frame first, and
// only then asks gr_world_to_device where each true index falls.
std::vector<Box> true_index_letters(const std::vector<std::string>& out_lines) {
    pc_reset_for_tests();
    graphics_reset_for_tests();
    run_state_reset_for_tests();
    chart_reset_for_tests();
    draw_chart_frame(12);
    std::vector<Box> boxes;
    for (size_t k = 0; k < out_lines.size(); ++k) {
        // Column 52 of a .out line carries an X for a rated period, so the lines passed in must be
        // at least 53 characters long.
        if (out_lines[k][52] != 'X') continue;  // no letter on a period not rated
        const double t = std::stod(out_lines[k].substr(0, 6));
        // Periods stand 100 world units apart, the first at 100. The height comes from the true
        // index in the first six columns of the line.
        int16_t dx = 0, dy = 0;
        gr_world_to_device(static_cast<int16_t>(100 * (k + 1)), chart_height(t), dx, dy);
        // The box is 10 x 10 pixels and ends just left of the period's point: for dx = 50 and dy =
        // 60 it covers x 40 to 49 and y 60 to 69.
        boxes.push_back({dx - 10, dy, dx - 1, dy + 9});
    }
    return boxes;
}

class RateTest : public TavrekRun {};

TEST_F(RateTest, WholeRunsAreRatedAgainToTheDigitAndDrawnAlike) {
    // Pairs both methods with narrow and full windows, no history up to 11 periods, values entered
    // as sample sizes, runs that stop early, and parameter files. The last case uses a factor of
    // four decimals, which the three decimals of the file's header cannot hold.
    const WholeRunCase cases[] = {
        {'Q', 1, 0, "1", 12, false},      {'W', 1, 0, "1", 12, false},
        {'Q', 6, 3, "1", 12, true},       {'W', 6, 5, "1", 12, true},
        {'Q', 12, 11, "1", 12, false},    {'W', 12, 7, "1", 12, false},
        {'W', 6, 2, "0.05", 12, false},   {'Q', 6, 1, "1", 7, false},
        {'W', 12, 4, "0.05", 5, true},    {'W', 2, 1, "1", 12, false, true},
        {'W', 6, 0, "1", 12, true, true}, {'W', 6, 2, "0.0125", 12, false, false, true},
    };
    int index = 0;
    for (const WholeRunCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.method << " width " << c.width << " history " << c.history << " factor "
                     << c.factor << " periods " << c.periods);
        // Every case gets a folder of its own, because the trainer leaves its files under the same
        // names each time: tavrek.win, tavrek.out and snap/chart.png.
        const std::string dir = make_dir("case" + std::to_string(index++));
        // The file lies in the folder where both programs run, so the trainer and tavrek-rate find
        // the same values without an option. Its name depends on the method.
        if (c.parameter_file) {
            if (c.method == 'Q') put(dir + "/QMP-PARM.SET", "0.5\n0.6\n0\n0.45\n3.1\n0\n0\n");
            else put(dir + "/TELSPARM.SET", "0.2\n0.15\n1.2\n0.3\n0\n");
        }
        const KeyboardRun run = scenario_of(c);
        std::string script = script_to_chart(run);
        // A run of 12 periods is played to its end and exits with 0. A shorter one is quit by
        // hand, with the picture taken after the q, and exits with 1.
        if (c.periods == 12) script += script_after_chart(run);
        else script += "line q\nsnapshot chart\nkey Space\nkey Space\nline 100\nkey Space\n";
        // The trainer has to run first: tavrek-rate reads the tavrek.win it leaves, and the checks
        // below read its tavrek.out and its picture.
        const RunResult trainer = run_in(dir, script);
        ASSERT_EQ(trainer.status, c.periods == 12 ? 0 : 1) << trainer.errors;

        std::vector<std::string> args = {
            "--method",  std::string(1, c.method), "--chart", "rated.png", "--csv", "rated.csv",
            "tavrek.win"};
        // 1038.96 comes from a sample size of 999 / 0.0125 = 79920 multiplied by the rounded
        // 0.013.
        if (c.capped_month) {
            // The header's 0.013 lifts the capped month to 1038.96: held at
            // 999 as the trainer holds it, and said.
            const RateResult rounded = run_rate(dir, args);
            ASSERT_EQ(rounded.status, 0) << rounded.err;
            EXPECT_NE(rounded.out.find("\nNote: an analysis file keeps the expectancy factor to 3 "
                                       "decimals and each entered value and count to 2"),
                      std::string::npos)
                << rounded.out;
            EXPECT_NE(rounded.out.find("\nNote: 1 period held at expectancy 999"),
                      std::string::npos);
            // Row 10 is the eleventh month, counted from 0, and field 1 is its expectancy.
            EXPECT_EQ(table_rows(rounded.out).at(10).at(1), "999.00");
            // From here on the case runs with its exact factor, so the digits can be compared with
            // the trainer's like those of the other cases.
            args.insert(args.begin(), {"--factor", c.factor});
        }
        const RateResult rated = run_rate(dir, args);
        ASSERT_EQ(rated.status, 0) << rated.err;
        EXPECT_EQ(rated.err, "");
        // Both sides are true or both false: the note is missing exactly in the capped case, the
        // one that now passes --factor.
        EXPECT_EQ(rated.out.find("Note: an analysis file") == std::string::npos, c.capped_month)
            << "the note stands where no --factor was given";
        const auto rows = table_rows(rated.out);
        // The row count is passed on, so a run that was quit after 7 periods is compared with 7
        // lines. The sizes are asserted before any line is indexed.
        const auto out = out_period_lines(read_lines(dir + "/tavrek.out"), rows.size());
        ASSERT_EQ(rows.size(), static_cast<size_t>(c.periods)) << rated.out;
        ASSERT_EQ(out.size(), rows.size());
        for (size_t k = 0; k < rows.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "period " << k + 1 << ": " << out[k]);
            const std::vector<std::string>& row = rows[k];
            // A QMP row has nine fields and a TELSAR row ten. The tenth is compared below with the
            // last word of the trainer's line.
            ASSERT_EQ(row.size(), c.method == 'Q' ? 9u : 10u);
            // Cuts a six-character column out of the trainer's line. The .out file writes -1.000
            // where the table shows a dash, so one is turned into the other before comparing.
            auto field = [&](size_t at) {
                const std::string v = trimmed(out[k].substr(at, 6));
                return v == "-1.000" ? std::string("-") : v;
            };
            EXPECT_EQ(row[1], trimmed(out[k].substr(14, 6))) << "expectancy";
            EXPECT_EQ(row[2], trimmed(out[k].substr(7, 6))) << "defects";
            // The two layouts order the quantiles differently: the .out line goes from q95 to
            // best, the table from best to q95. The pairs are therefore matched by position and
            // not read in sequence.
            EXPECT_EQ(row[6], field(21)) << "q95";
            EXPECT_EQ(row[5], field(27)) << "q5";
            EXPECT_EQ(row[4], field(33)) << "best";
            EXPECT_EQ(row[7], field(39)) << "pavg";
            EXPECT_EQ(row[3], field(45)) << "indx";
            // The X that marks a rated period must agree with the table's ninth field, which says
            // not_rated for the others.
            const bool rated_period = out[k][52] == 'X';
            EXPECT_EQ(row[8] == "not_rated", !rated_period);
            if (c.method == 'W' && rated_period) {
                EXPECT_EQ(row[9], words(out[k]).back());
            }
        }
        // One header line and then one line for each period.
        EXPECT_EQ(split_lines(read_file(dir + "/rated.csv")).size(), rows.size() + 1);

        // The chart: the trainer's own end-of-display picture below the
        // prompt strip, but for the true-index letters.
        const Picture mine = load(dir + "/rated.png");
        const Picture theirs = load(dir + "/snap/chart.png");
        ASSERT_EQ(mine.width, 320);
        ASSERT_EQ(mine.height, 200);
        // Equal sizes make it valid to use one offset for both pictures in the loop.
        ASSERT_EQ(theirs.rgb.size(), mine.rgb.size());
        const std::vector<Box> letters = true_index_letters(out);
        int outside = 0, inside = 0;
        // Starts at row 25, below the prompt strip, where the trainer's screen shows text that a
        // rated chart has no reason to carry.
        for (int y = 25; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const size_t at = (static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 3;
                if (std::equal(&mine.rgb[at], &mine.rgb[at + 3], &theirs.rgb[at])) continue;
                // A differing pixel is excused when it lies in one of the letter boxes; otherwise
                // it counts against the chart.
                bool in_letter = false;
                for (const Box& b : letters)
                    in_letter = in_letter || (x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1);
                (in_letter ? inside : outside)++;
            }
        EXPECT_EQ(outside, 0) << "pixels that differ outside the true-index letters";
        // Shows that the boxes really cover the letters. With none of them hit, the exception made
        // above would be untested.
        EXPECT_GT(inside, 0) << "the trainer's letters are there";
        PngFileInfo shown;
        std::string error;
        // The second picture's name is formed from the --chart name, with -4x3 put before the
        // extension.
        ASSERT_TRUE(png_read_info(dir + "/rated-4x3.png", shown, error)) << error;
        EXPECT_EQ(shown.width, 1280);
        EXPECT_EQ(shown.height, 960);
    }
}

// Eleven header lines, two history periods, seven months and the closing quit. The first column
// holds sample sizes: 100.00 at factor 0.050 is an expectancy of 5. Other tests search this text
// for exact pieces, such as " 80.00   3.00", and cut or replace there, so its spacing must stay as
// it is.
const char* const analysis_file =
    "I\nYear-to-Date\n12\n1 2 3 4 5 6 7 8 9 0 A B\nKORVA Simulation Scenario\n"
    "Batch Input File = hand.win\nEquivalent Nonconformances\nand Equivalent Expectancies\n"
    "6       ...Window Width\n0.050   ...Expectancy Factor\n2       ...History Periods\n"
    "100.00   5.00\n160.00  11.00\n 80.00   3.00\n200.00   4.00\n400.00  31.00\n"
    "  0.00   0.00\n 80.00   5.00\n160.00   9.00\n240.00  17.00\nquit\n";

TEST_F(RateTest, ACsvOfTheSameMonthsGivesTheSameTable) {
    write("hand.win", analysis_file);
    // Holds the same nine periods as the analysis file. One label is quoted, which must make no
    // difference to the result.
    write("same.csv",
          "label,sample_size,defects\nH1,100,5\nH2,160,11\n1,80,3\n2,200,4\n3,400,31\n"
          "4,0,0\n5,80,5\n\"6\",160,9\n7,240,17\n");
    for (const char* method : {"Q", "W"}) {
        SCOPED_TRACE(method);
        const RateResult win = run_rate(dir_, {"--method", method, "--csv", "win.csv", "hand.win"});
        // A CSV has no header for the factor or the history, so both are given as options. The
        // width is left to its default, which has to serve for the 6 of the analysis file.
        // --csv=csv.csv tries the spelling with an equals sign.
        const RateResult csv = run_rate(dir_, {"--method", method, "--factor", "0.05", "--history",
                                               "2", "--csv=csv.csv", "same.csv"});
        ASSERT_EQ(win.status, 0) << win.err;
        ASSERT_EQ(csv.status, 0) << csv.err;
        // Less the first line, which names the input, and the analysis
        // file's note on its decimals.
        auto without_title = [](const std::string& out) {
            // The title line differs by the input's name, and only the analysis file brings a
            // note. Everything else has to match line for line.
            std::vector<std::string> lines = split_lines(out);
            lines.erase(lines.begin());
            std::erase_if(lines, [](const std::string& l) { return l.rfind("Note: ", 0) == 0; });
            return lines;
        };
        EXPECT_EQ(without_title(win.out), without_title(csv.out));
        EXPECT_NE(win.out.find("\nNote: an analysis file keeps"), std::string::npos);
        EXPECT_EQ(csv.out.find("\nNote: "), std::string::npos);
        // Nine periods less the two of history.
        EXPECT_EQ(table_rows(win.out).size(), 7u);
        EXPECT_EQ(read("win.csv"), read("csv.csv"));
        EXPECT_NE(win.out.find("expectancy factor 0.050, 2 history periods: hand.win"),
                  std::string::npos)
            << win.out;
    }
}

TEST_F(RateTest, TheMethodsParameterFileIsReadAsTheTrainerReadsIt) {
    write("hand.win", analysis_file);
    // Has to run before TELSPARM.SET is put into the folder, since it stands for the built-in
    // values. No --method is given, and the TELSAR file is the one that gets named.
    const RateResult defaults = run_rate(dir_, {"hand.win"});
    fs::create_directories(path("set"));
    // The words after the first number must not disturb the reading. The file starts out in a
    // subfolder, so the next run can reach it only through --params.
    write("set/TELSPARM.SET", "0.3   pseudo-expectancy\n0.2\n1.5\n0.2\n1\n");
    const RateResult named = run_rate(dir_, {"--params", "set/TELSPARM.SET", "hand.win"});
    // Copies the same bytes into the working folder, where the last run has to find them without
    // an option.
    write("TELSPARM.SET", read("set/TELSPARM.SET"));
    const RateResult found = run_rate(dir_, {"hand.win"});
    ASSERT_EQ(defaults.status, 0) << defaults.err;
    ASSERT_EQ(named.status, 0) << named.err;
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_NE(defaults.out.find("Method parameters: built-in values (no TELSPARM.SET)"),
              std::string::npos);
    EXPECT_NE(named.out.find("Method parameters: set/TELSPARM.SET"), std::string::npos);
    // The values must change the table. Otherwise the equality below would also hold if both runs
    // ignored the file.
    EXPECT_NE(table_rows(named.out), table_rows(defaults.out));
    EXPECT_EQ(table_rows(named.out), table_rows(found.out));
}

TEST_F(RateTest, ALongRecordIsTabledWholeAndChartedByItsLastTwelveMonths) {
    std::string csv = "label,expectancy,defects\n";
    // Twenty counts at a steady expectancy of 4. With 8 of them as history, 12 are left to rate.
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
    // Compares m9 to m20, labels included. The parentheses matter: they build a vector from the
    // range, where braces would make one that holds the two iterators.
    EXPECT_EQ(std::vector(rows.end() - 12, rows.end()), table_rows(last.out));
    // A picture holds twelve periods, so the twenty-month run has to draw the same months as the
    // other and give the same bytes.
    EXPECT_EQ(read("all.png"), read("last.png"));
    EXPECT_EQ(read("all-4x3.png"), read("last-4x3.png"));
}

TEST_F(RateTest, TwoYearsAreChartedTwelveMonthsAPicture) {
    // TELSAR carries its variance floor from month to month: the first
    // picture is the chart of the first twelve months alone.
    std::string first_year = "label,expectancy,defects\n", both = first_year;
    // Two years of counts, twelve to a line. The second year differs from the first, so the two
    // pictures cannot pass for each other.
    const int defects[] = {3, 5, 2, 4, 6, 9, 4, 4, 1,  7, 3,  5,
                           8, 2, 4, 4, 6, 3, 2, 5, 12, 9, 11, 7};
    for (int k = 0; k < 24; ++k) {
        const std::string row =
            "m" + std::to_string(k + 1) + ",4," + std::to_string(defects[k]) + "\n";
        both += row;
        // The first twelve rows go into both files, so the short file is an exact beginning of the
        // long one.
        if (k < 12) first_year += row;
    }
    // Separate folders keep the pictures of the two runs apart and let both inputs have the same
    // name.
    const std::string two = make_dir("two"), one = make_dir("one");
    put(two + "/months.csv", both);
    put(one + "/months.csv", first_year);
    const RateResult all = run_rate(two, {"--chart", "all.png", "months.csv"});
    const RateResult alone = run_rate(one, {"--chart", "first.png", "months.csv"});
    ASSERT_EQ(all.status, 0) << all.err;
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(table_rows(all.out).size(), 24u);
    // 24 months fill two pictures. Each comes under its number and as a 4:3 copy, beside the pair
    // without a number.
    for (const char* name :
         {"all.png", "all-4x3.png", "all-1.png", "all-1-4x3.png", "all-2.png", "all-2-4x3.png"})
        EXPECT_TRUE(fs::is_regular_file(two + "/" + name)) << name;
    // Exactly 24 months must not start a third, empty picture.
    EXPECT_FALSE(fs::exists(two + "/all-3.png"));
    EXPECT_EQ(read_file(two + "/all-1.png"), read_file(one + "/first.png"));
    EXPECT_EQ(read_file(two + "/all-1-4x3.png"), read_file(one + "/first-4x3.png"));
    EXPECT_EQ(read_file(two + "/all-2.png"), read_file(two + "/all.png")) << "the last twelve";
    // Guards the comparisons above, which would prove little if both years gave the same picture.
    EXPECT_NE(read_file(two + "/all-2.png"), read_file(two + "/all-1.png"));
    // Twelve months or fewer keep the one picture of before.
    EXPECT_FALSE(fs::exists(one + "/first-1.png"));
}

TEST_F(RateTest, AByteOrderMarkIsReadAsNothing) {
    const std::string csv = "label,expectancy,defects\nJan,4,3\nFeb,5,9\nMar,3,1\n";
    // Both input forms are tried, since the form is told from the start of the file, and that is
    // where the mark stands.
    for (const std::string& text : {csv, std::string(analysis_file)}) {
        const std::string plain = make_dir("plain"), marked = make_dir("marked");
        put(plain + "/in.txt", text);
        // These three bytes are the byte order mark in UTF-8. The input has the same name in both
        // folders, because the table's first line names it and the outputs are compared whole.
        put(marked + "/in.txt", "\xEF\xBB\xBF" + text);
        const RateResult a = run_rate(plain, {"--csv", "out.csv", "in.txt"});
        const RateResult b = run_rate(marked, {"--csv", "out.csv", "in.txt"});
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(a.out, b.out);
        EXPECT_EQ(read_file(plain + "/out.csv"), read_file(marked + "/out.csv"));
    }
}

TEST_F(RateTest, AnAnalysisFileLeftBeforeItsFirstMonthGivesAnEmptyTable) {
    std::string quit_early = analysis_file;
    // Drops everything from the first month on and puts quit there, which leaves the header and
    // the two history periods.
    quit_early.replace(quit_early.find(" 80.00   3.00"), std::string::npos, "quit\n");
    write("early.win", quit_early);
    const RateResult r = run_rate(dir_, {"--csv", "out.csv", "--chart", "out.png", "early.win"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // table_rows gives an empty result for a missing header as well, so the header is looked for
    // separately before the table is called empty.
    EXPECT_NE(r.out.find("\nlabel "), std::string::npos) << r.out;
    EXPECT_TRUE(table_rows(r.out).empty()) << r.out;
    // The CSV keeps its header line even with no period below it.
    EXPECT_EQ(split_lines(read("out.csv")).size(), 1u);
    EXPECT_TRUE(exists("out.png"));
}

TEST_F(RateTest, HostileLabelsAreEscapedInTheTableAndKeptInTheCsv) {
    struct Case {
        std::string label;  // as the CSV field holds it
        std::string shown;  // the table's label field
    };
    const Case cases[] = {
        {"\x1B]0;owned\x07\x1B[2J", "\\x1B]0;owned\\x07\\x1B[2J"},
        {"tab\there", "tab\\x09here"},
        {"c1\xC2\x9B"
         "31m",
         "c1\\u009B31m"},
        {"zero\xE2\x80\x8Bwidth\xEF\xBB\xBF", "zero\\u200Bwidth\\uFEFF"},
        {"bad\xFF\xC3", "bad\\xFF\\xC3"},
        {"Gr\xC3\xBCn \xE2\x82\xAC", "Gr\xC3\xBCn \xE2\x82\xAC"},
        {std::string(200000, 'L'), std::string(21, 'L') + "..."},
        {"back\\slash", "back\\\\slash"},
    };
    std::string csv = "label,expectancy,defects\n";
    for (const Case& c : cases) {
        std::string quoted = "\"";
        // Doubles a quote inside the label, as a quoted CSV field requires, so that a label with
        // one can be added to the cases.
        for (char ch : c.label) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        csv += quoted + "\",4,3\n";
    }
    write("labels.csv", csv);
    const RateResult r = run_rate(dir_, {"--csv", "out.csv", "labels.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Newline is the only control byte allowed in the output. The cast is needed because bytes
    // from 0x80 up would be negative where char is signed, and so would count as below 0x20.
    EXPECT_FALSE(std::any_of(r.out.begin(), r.out.end(), [](char ch) {
        return (static_cast<unsigned char>(ch) < 0x20 && ch != '\n') || ch == 0x7F;
    })) << "no byte a terminal acts on";
    // The 200000-character label must widen neither its own row nor the others.
    EXPECT_LT(r.out.size(), 2000u) << "rows are not padded to the longest label";
    const std::vector<std::string> table = split_lines(r.out);
    const std::vector<std::string> out_csv = split_lines(read("out.csv"));
    // Four lines come before the rows, the column header being the last of them, table[3].
    ASSERT_EQ(table.size(), 4 + std::size(cases));
    ASSERT_EQ(out_csv.size(), 1 + std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        const std::string& row = table[4 + k];
        EXPECT_EQ(row.substr(0, cases[k].shown.size()), cases[k].shown);
        // Counts the bytes that do not continue a UTF-8 character, which is the number of
        // characters: the 9 bytes of the label with the umlaut and the euro sign make 6.
        auto cells = [](const std::string& t) {
            return std::count_if(t.begin(), t.end(), [](char ch) { return (ch & 0xC0) != 0x80; });
        };
        // The value 4.00 and the heading expectancy must end in the same column. The 5 takes in
        // the leading space and the four characters of the number, the 10 the length of the
        // heading.
        EXPECT_EQ(cells(row.substr(0, row.find(" 4.00 ") + 5)),
                  cells(table[3].substr(0, table[3].find("expectancy") + 10)))
            << "the columns in line";
        // Searches from the right for the known values, so a comma inside a label would not cut it
        // short.
        std::string field = out_csv[1 + k].substr(0, out_csv[1 + k].rfind(",4,3,"));
        // Takes off the outer quotes but does not turn doubled quotes back into single ones, which
        // is enough while no label in the list contains a quote.
        if (field.front() == '"') field = field.substr(1, field.size() - 2);
        EXPECT_EQ(field, cases[k].label);
    }
}

TEST_F(RateTest, BadInputIsRefusedWithItsLineAndNothingIsWritten) {
    std::string truncated = analysis_file;
    // Keeps the first six header lines, so the message has to name the seventh as the one that
    // fails.
    truncated.resize(truncated.find("Equivalent Nonconformances"));
    std::string wide = analysis_file;
    wide.replace(wide.find("6       ...Window"), 1, "13");
    std::string garbled = analysis_file;
    // Replaces 13 characters by 13, so only the defects turn into a word and the rest of the file
    // stays in place.
    garbled.replace(garbled.find(" 80.00   3.00"), 13, " 80.00  three");
    std::string tiny_factor = analysis_file;
    tiny_factor.replace(tiny_factor.find("0.050   ...Exp"), 5, "0.000");
    // The label alone fills 1 MiB, so the header and the other fields push the file over the
    // limit.
    std::string huge = "label,expectancy,defects\n" + std::string(1 << 20, 'x') + ",4,1\n";
    std::string many = "label,expectancy,defects\n";
    for (int k = 0; k <= 10000; ++k) many += "m,4,1\n";
    struct Case {
        const char* name;
        std::string content;  // written to input.csv; "" writes none
        std::vector<std::string> args;
        // Compared as the beginning of what follows "tavrek-rate: ", so an entry may stop before
        // the end of the real message, as the one for the analysis factor does.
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
         "--factor expects a number from 0.001 to 1, the trainer's range, found '2'"},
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
        {"factor below the trainer's",
         "label,sample_size,defects\nJan,4,1\n",
         {"--factor", "0.0005", in},
         "--factor expects a number from 0.001 to 1, the trainer's range, found '0.0005'"},
        {"subnormal factor",
         "label,sample_size,defects\nJan,4,1\n",
         {"--factor", "1e-310", in},
         "--factor expects a number from 0.001 to 1"},
        {"analysis factor",
         tiny_factor,
         {in},
         "input.csv line 10: expected the expectancy factor, 0.001 to 1, found '0.000"},
        {"invisible header bytes",
         "label,expect\xC2\xA0"
         "ancy,defects\r\nJan,4,1\n",
         {in},
         "input.csv line 1: expected the header label,expectancy,defects or "
         "label,sample_size,defects, found 'label,expect\\u00A0ancy,defects'"},
        {"UTF-16",
         std::string("\xFF\xFEl\0a\0", 6),
         {in},
         "input.csv line 1: expected an analysis file or a CSV, found text in UTF-16; save it as "
         "CSV (UTF-8)"},
        {"too big", huge, {in}, "cannot read input.csv: larger than the 1 MiB (1048576 bytes)"},
        {"too many periods",
         many,
         {in},
         "input.csv line 10002: more than 10000 periods, the most that tavrek-rate rates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = make_dir("bad");
        if (!c.content.empty()) put(dir + "/" + in, c.content);
        std::vector<std::string> args = c.args;
        // Names two outputs in front of the case's own options, to show that neither is written. A
        // case that gives --csv itself comes later on the command line, and its value must be the
        // one that counts. The "no value" case stays bare, ending in a lone --chart.
        if (std::string(c.name) != "no value")
            args.insert(args.begin(), {"--csv", "out.csv", "--chart", "out.png"});
        const RateResult r = run_rate(dir, args);
        // Refused input or options end with 2. A run that made its table but could not write an
        // output ends with 1.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("tavrek-rate: " + c.message, 0), 0u) << r.err;
        // One line; a fault of the command line adds where to look.
        const bool command_line = c.message.find("line ") == std::string::npos &&
                                  c.message.find(" read ") == std::string::npos &&
                                  c.message.find("output") == std::string::npos;
        // Messages about the command line are told from the others by their wording: no "line ", "
        // read " or "output" in them. A new case has to fit that rule, or the expected number of
        // lines will be wrong.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), command_line ? 2 : 1);
        if (command_line) {
            EXPECT_NE(r.err.find("\nTry 'tavrek-rate --help'.\n"), std::string::npos);
        }
        for (const char* name : {"out.csv", "out.png", "out-4x3.png"})
            EXPECT_FALSE(fs::exists(dir + "/" + name)) << name;
        if (!c.content.empty()) {
            // Matters most where --csv names the input itself: the refusal has to come before the
            // file is opened for writing.
            EXPECT_EQ(read_file(dir + "/" + in), c.content);
        }
    }
}

TEST_F(RateTest, HelpNamesEveryOption) {
    // Help is asked for without an input file and must still succeed, with its text on stdout.
    const RateResult r = run_rate(dir_, {"--help"});
    EXPECT_EQ(r.status, 0);
    // Besides the options, the help has to explain the names of numbered pictures, both CSV
    // headers and words the table uses.
    for (const char* option :
         {"--method Q|W", "--width N", "--factor F", "--history N", "--params FILE",
          "--csv OUT.csv", "--chart OUT.png", "OUT-1.png", "label,expectancy,defects",
          "label,sample_size", "better", "worse", "cannot_tell", "Cpoint"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST_F(RateTest, AnOutputThatCannotBeWrittenIsReportedAfterTheTable) {
    write("months.csv", "label,expectancy,defects\nJan,4,3\nFeb,5,9\n");
    const RateResult r = run_rate(
        dir_, {"--csv", "no/such/dir/out.csv", "--chart", "no/such/dir/out.png", "months.csv"});
    // The input was good, so this is 1 and not the 2 of a refusal, and the table is still printed
    // in full.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(table_rows(r.out).size(), 2u) << "the table comes first";
    EXPECT_NE(r.err.find("tavrek-rate: cannot write no/such/dir/out.csv: No such file"),
              std::string::npos)
        << r.err;
    // The failed CSV must not end the run: the chart is tried as well and gets a message of its
    // own.
    EXPECT_NE(r.err.find("tavrek-rate: cannot write no/such/dir/out.png: No such file"),
              std::string::npos)
        << r.err;
}

}  // namespace

namespace {

const char* const months_csv = "label,expectancy,defects\nJan,4,3\nFeb,5,9\nMar,3,1\n";

// The names in a folder that tavrek-rate may have left behind.
std::vector<std::string> temporary_files(const std::string& dir) {
    // Looks at the folder itself and not below it. The leading dot of the prefix keeps the
    // captured tavrek-rate-stdout.txt and tavrek-rate-stderr.txt out of the result.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(".tavrek-rate-", 0) == 0)
            names.push_back(e.path().filename().string());
    return names;
}

}  // namespace

TEST_F(RateTest, AnOutputThatWouldLandOnAnotherFileIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // before the input, in.csv
        std::string message;
    };
    std::string year_and_a_month = "label,expectancy,defects\n";
    // Thirteen months, one more than a picture holds, so that x.png also brings x-1.png and
    // x-2.png. Twelve would make no numbered picture for the third case to collide with.
    for (int k = 1; k <= 13; ++k) year_and_a_month += std::to_string(k) + ",4,3\n";
    // The derived pictures count as outputs too. Comparing names as text would miss several of
    // these: another spelling of a path, a symbolic link and a hard link all lead to the same
    // file. The remaining cases are targets that are no regular file or a link that leads nowhere.
    const Case cases[] = {
        {"one name twice",
         {"--csv", "same.png", "--chart", "same.png"},
         "the outputs same.png and same.png are the same file"},
        {"the 4:3 copy by another spelling",
         {"--csv", "./x-4x3.png", "--chart", "x.png"},
         "the outputs ./x-4x3.png and x-4x3.png are the same file"},
        {"a numbered picture",
         {"--csv", "sub/../x-2.png", "--chart", "x.png"},
         "the outputs sub/../x-2.png and x-2.png are the same file"},
        {"the parameter file",
         {"--csv", "TELSPARM.SET"},
         "the output TELSPARM.SET would replace the parameter file TELSPARM.SET"},
        {"the named parameter file",
         {"--params", "set.txt", "--chart", "set.txt"},
         "the output set.txt would replace the parameter file set.txt"},
        {"a link to the input",
         {"--csv", "link.csv"},
         "the output link.csv would replace an input file"},
        {"a hard link of the input",
         {"--csv", "hard.csv"},
         "the output hard.csv would replace an input file"},
        {"a device",
         {"--chart", "/dev/full"},
         "cannot write /dev/full: not a regular file (a character device)"},
        {"a named pipe", {"--csv", "pipe"}, "cannot write pipe: not a regular file (a named pipe)"},
        {"a folder", {"--csv", "sub"}, "cannot write sub: not a regular file (a folder)"},
        {"a link to nothing",
         {"--csv", "dangling.csv"},
         "cannot write dangling.csv: a link to a missing file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same name is used in each round, so make_dir has to give an empty folder: mkfifo and
        // the links fail on names that are already there.
        const std::string dir = make_dir("same");
        put(dir + "/in.csv", year_and_a_month);
        // Lies in the folder under its default name, so the runs without --params read it and it
        // has to be protected like an input.
        put(dir + "/TELSPARM.SET", "0.2\n0.15\n1.2\n0.3\n0\n");
        put(dir + "/set.txt", "0.2\n0.15\n1.2\n0.3\n0\n");
        fs::create_directory(dir + "/sub");
        fs::create_symlink("in.csv", dir + "/link.csv");
        fs::create_hard_link(dir + "/in.csv", dir + "/hard.csv");
        fs::create_symlink("nowhere/x.csv", dir + "/dangling.csv");
        ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
        const auto before = fs::directory_iterator(dir);
        // Listed before the run, after all the setup, so that a later difference can come only
        // from the program.
        std::vector<std::string> names_before;
        for (const auto& e : before) names_before.push_back(e.path().filename().string());
        std::vector<std::string> args = c.args;
        args.push_back("in.csv");
        const RateResult r = run_rate(dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // The whole text is compared, so exactly one line is allowed, without the hint to --help
        // that other command-line faults add.
        EXPECT_EQ(r.err, "tavrek-rate: " + c.message + "\n");
        std::vector<std::string> names_after;
        // Leaves out the two capture files, which the test's own runner puts into the folder.
        // Directory order is not fixed, hence the sorting of both lists.
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename() != "tavrek-rate-stdout.txt" &&
                e.path().filename() != "tavrek-rate-stderr.txt")
                names_after.push_back(e.path().filename().string());
        std::sort(names_before.begin(), names_before.end());
        std::sort(names_after.begin(), names_after.end());
        EXPECT_EQ(names_after, names_before) << "nothing made";
        EXPECT_EQ(read_file(dir + "/in.csv"), year_and_a_month);
        EXPECT_EQ(read_file(dir + "/TELSPARM.SET"), "0.2\n0.15\n1.2\n0.3\n0\n");
        EXPECT_EQ(read_file(dir + "/set.txt"), "0.2\n0.15\n1.2\n0.3\n0\n");
        // Still a device, so no finished picture was renamed over it.
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}

TEST_F(RateTest, OutputsAreWrittenThroughLinksAndRenamedIntoPlaceWhole) {
    write("in.csv", months_csv);
    fs::create_directory(path("elsewhere"));
    write("elsewhere/report.csv", "old\n");
    // The relative target is resolved from the folder of the link, so it points to the file
    // written just above.
    fs::create_symlink("elsewhere/report.csv", path("report.csv"));
    write("chart.png", "not a picture");
    // A mode unlike the usual one for new files, so that a replaced file which did not take over
    // the old mode would show.
    fs::permissions(path("chart.png"), fs::perms(0640));
    const RateResult r = run_rate(dir_, {"--csv", "report.csv", "--chart", "chart.png", "in.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Renaming onto the link's own name would replace the link by a file. The new content has to
    // reach elsewhere/report.csv, which the next check reads directly.
    EXPECT_TRUE(fs::is_symlink(path("report.csv"))) << "the link stays";
    EXPECT_EQ(read("elsewhere/report.csv").rfind("label,expectancy,defects,", 0), 0u);
    EXPECT_EQ(fs::status(path("chart.png")).permissions() & fs::perms::all, fs::perms(0640));
    PngFileInfo info;
    std::string error;
    EXPECT_TRUE(png_read_info(path("chart.png"), info, error)) << error;
    // A temporary file could have been made beside the link or beside its target, so both folders
    // are looked at.
    EXPECT_TRUE(temporary_files(dir_).empty());
    EXPECT_TRUE(temporary_files(path("elsewhere")).empty());
}

TEST_F(RateTest, AnInputThatIsNotARegularFileIsRefusedWithoutWaiting) {
    write("in.csv", months_csv);
    // Opening a named pipe for reading waits until somebody writes to it, and nobody does here.
    // The kind of file must be found out first, or the run would hang.
    ASSERT_EQ(mkfifo(path("pipe.csv").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(path("TELSPARM.SET").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // TELSPARM.SET is a pipe in all of these runs. The first three complain of the input all the
    // same, so the input is checked before the parameter file, and the last complains only of the
    // file named by --params. /dev/zero would have no end to read to.
    const Case cases[] = {
        {{"pipe.csv"}, "cannot read pipe.csv: not a regular file (a named pipe)"},
        {{"/dev/zero"}, "cannot read /dev/zero: not a regular file (a character device)"},
        {{"."}, "cannot read .: not a regular file (a folder)"},
        {{"in.csv"},
         "cannot read the parameter file TELSPARM.SET: not a regular file (a named pipe)"},
        {{"--params", "/dev/null", "in.csv"},
         "cannot read the parameter file /dev/null: not a regular file (a character device)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const RateResult r = run_rate(dir_, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "tavrek-rate: " + c.message + "\n");
    }
}

TEST_F(RateTest, AWriteThatFailsIsReportedAndLeavesTheOldFiles) {
    write("in.csv", months_csv);
    // Opening /dev/full works, but a write to it fails for lack of space, so the fault shows only
    // once the table is sent.
    const RateResult full = run_rate(dir_, {"in.csv"}, "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(read("tavrek-rate-stderr.txt"),
              "tavrek-rate: cannot write the table to stdout: No space left on device\n");

    // A small file system, filled to its last block.
    const std::string disk = path("disk");
    fs::create_directory(disk);
    // The stdout check above needs no privileges and has already run when the rest is skipped
    // here.
    if (geteuid() != 0 || mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "a full disk needs a tmpfs of its own, and mounting one needs root: "
                     << std::strerror(errno);
    // Made only after the mount has succeeded, and unmounts on every way out of the test, a failed
    // ASSERT included. MNT_DETACH takes the file system out of the tree even if something still
    // uses it.
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    // The input and the old outputs have to be written before the disk is filled.
    put(disk + "/in.csv", months_csv);
    put(disk + "/report.csv", "the old report\n");
    put(disk + "/chart.png", "the old chart");
    {
        // Writes 4096-byte blocks until the stream fails. The braces close the file, and so flush
        // it, before the free space is measured.
        std::ofstream fill(disk + "/fill", std::ios::binary);
        const std::string block(4096, 'f');
        while (fill.write(block.data(), block.size())) {
        }
    }
    // Uses up what is left with small files, since even 512 bytes take a whole page on a tmpfs.
    // The limit of 64 ends the loop if the free space does not reach zero.
    for (int k = 0; fs::space(disk).available > 0 && k < 64; ++k)
        std::ofstream(disk + "/fill" + std::to_string(k)) << std::string(512, 'f');
    // The captures go to dir_, because the full disk would have no room for the table and the
    // messages that are checked next.
    const RateResult r =
        run_rate(disk, {"--csv", "report.csv", "--chart", "chart.png", "in.csv"}, "", dir_);
    EXPECT_EQ(table_rows(r.out).size(), 3u);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("tavrek-rate: cannot write report.csv: No space left on device\n"),
              std::string::npos)
        << r.err;
    // The first and the last place of the text differ only if it occurs at least twice, once for
    // each output.
    EXPECT_NE(r.err.find("tavrek-rate: cannot write "), r.err.rfind("tavrek-rate: cannot write "))
        << "the chart is reported too: " << r.err;
    // Old content can survive only if the new one is written elsewhere first and takes the name
    // once it is complete.
    EXPECT_EQ(read_file(disk + "/report.csv"), "the old report\n");
    EXPECT_EQ(read_file(disk + "/chart.png"), "the old chart");
    EXPECT_FALSE(fs::exists(disk + "/chart-4x3.png"));
    EXPECT_TRUE(temporary_files(disk).empty());
}

TEST_F(RateTest, ASignalThatEndsARunRemovesItsTemporaryFiles) {
    // Enough months that the chart is still being drawn when the signal
    // comes, however loaded the machine.
    std::string csv = "label,expectancy,defects\n";
    // 10000 is the most periods the program accepts. The expectancies run from 1 to 50 and the
    // defects from 0 to 59, all within its limits.
    for (int k = 0; k < 10000; ++k)
        csv += "m" + std::to_string(k + 1) + "," + std::to_string(k % 50 + 1) + "," +
               std::to_string(k % 60) + "\n";
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string dir = make_dir("signal");
        put(dir + "/months.csv", csv);
        put(dir + "/chart.png", "the old chart");
        bool seen = false;
        // The callback gets the pid of the running child and sends the signal from there. Its flag
        // seen is checked after the run.
        const RateResult r = run_program(
            TAVREK_RATE_BINARY, dir, {"--chart", "chart.png", "months.csv"}, "/dev/null", "",
            [&](pid_t pid) {
                const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
                siginfo_t ended{};
                // Waits while the child is alive and has made no temporary file, for two minutes
                // at most. WNOHANG makes the call return at once, with si_pid still 0 while the
                // child runs. WNOWAIT leaves an ended child to be collected by run_program, so its
                // exit status is not lost.
                while (!seen && std::chrono::steady_clock::now() < limit &&
                       waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) ==
                           0 &&
                       ended.si_pid == 0) {
                    seen = !temporary_files(dir).empty();
                    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                // Sent even when the wait ran out, so that the child does not draw on to its end.
                // A child that has already ended is not yet collected, so its pid cannot belong to
                // another process.
                kill(pid, sig);
            });
        // Without this, a signal that came before any file was made would let the checks for
        // leftovers pass for nothing.
        ASSERT_TRUE(seen) << "a temporary file while the chart is drawn";
        // For SIGTERM, number 15, this is 143.
        EXPECT_EQ(r.status, 128 + sig);
        EXPECT_TRUE(temporary_files(dir).empty());
        EXPECT_EQ(read_file(dir + "/chart.png"), "the old chart");
        // So many months would give numbered pictures, and none may appear from a run that was cut
        // short.
        EXPECT_FALSE(fs::exists(dir + "/chart-1.png"));
    }
}
