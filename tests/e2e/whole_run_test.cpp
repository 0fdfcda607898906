// Whole runs of the program in the headless host, from the banner to the
// reminders: the run files line by line, the chart's counts, the cycles and
// the summary, quits, interrupts, screen prints and tunes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/png_read.h"
#include "tests/support/tavrek_run.h"

namespace {

// Each test builds a key script or a scenario file, plays it with run_in() in a directory of its
// own, and checks the exit status before it trusts the files left there. The run files are read as
// lines and counted against anchored patterns, while screens, notes and tones come from the
// snapshots under snap/. Where two runs should agree, as in the replay and the paste,
// lines_without() first drops the lines that name files or times. Tests that loop over cases give
// each case its own directory, so that no run meets the files of another.
class WholeRun : public TavrekRun {};

KeyboardRun varied_run(char method, char distribution) {
    return shifting_run(method, distribution);
}

// The search starts at a newline, so the very first line of the text is never replaced. For
// "a\nbcd\ne" and the start "b", at is 1 and end is 5, and the 3 characters "bcd" are replaced
// with both newlines kept. Without a match the text comes back unchanged.
std::string replace_first_line_starting(std::string text, const std::string& start,
                                        const std::string& replacement) {
    const size_t at = text.find("\n" + start);
    if (at == std::string::npos) return text;
    const size_t end = text.find('\n', at + 1);
    return text.replace(at + 1, end - at - 1, replacement);
}

std::vector<std::string> lines_without(std::vector<std::string> lines,
                                       const std::vector<std::string>& prefixes) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        bool skip = false;
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test. An empty prefix would match every line and drop them all.
        for (const std::string& p : prefixes) skip = skip || line.rfind(p, 0) == 0;
        if (!skip) kept.push_back(line);
    }
    return kept;
}

int count_matching(const std::vector<std::string>& lines, const std::string& pattern) {
    const std::regex re(pattern);
    int n = 0;
    // A search, not a full match: a pattern without ^ and $ is found anywhere in the line. A line
    // counts once, however often the pattern occurs in it.
    for (const std::string& line : lines) n += std::regex_search(line, re);
    return n;
}

TEST_F(WholeRun, KeyboardRunAndItsReplayAgreeToTheDigit) {
    struct Case {
        char method, distribution;
    };
    const Case cases[] = {{'Q', 'P'}, {'Q', 'G'}, {'W', 'P'}, {'W', 'G'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << c.distribution);
        const std::string dir = make_dir(std::string("replay-") + c.method + c.distribution);
        const KeyboardRun run = varied_run(c.method, c.distribution);
        const RunResult first = run_in(dir, keyboard_script(run));
        ASSERT_EQ(first.status, 0) << first.errors;

        // The transcript: header, history and plotted answers, no true index
        // for the period expected to have nothing.
        const std::vector<std::string> sim = read_lines(dir + "/tavrek.sim");
        // Seven header lines, two answers for each of 2 history periods and 12 plotted ones, less
        // the true index that the zero period does not ask: 7 + 4 + 24 - 1 = 34. A change to the
        // periods of shifting_run() changes this sum.
        ASSERT_EQ(sim.size(), 7u + 2 * 2 + 12 * 2 - 1);
        EXPECT_EQ(sim[0],
                  std::string(1, c.method) + "       ...Moving Aaverage Type, QMP or TELSAR");
        EXPECT_EQ(sim[2], "0       ...Use Clock to get Startup SEED");
        // Index 7 is the first line after the header, the first history expectancy. Answers are
        // written with two decimals, however they were typed.
        EXPECT_EQ(sim[7], "  4.00");
        for (const std::string& line : std::vector<std::string>(sim.begin() + 7, sim.end()))
            EXPECT_TRUE(std::regex_match(line, std::regex(R"( *-?\d+\.\d\d)"))) << line;

        // Replay it with the keyboard run's seed in place of the clock's.
        const std::string replay_dir = dir + "/replay";
        std::filesystem::create_directories(replay_dir);
        std::string transcript = read_file(dir + "/tavrek.sim");
        // The transcript asks for a seed from the clock, which would give the replay other random
        // numbers. If the line were not found the text would stay as it is, and the comparison
        // below would fail.
        transcript = replace_first_line_starting(transcript, "0       ...Use Clock",
                                                 run.seed + "       ...seed of the keyboard run");
        { std::ofstream(replay_dir + "/replay.sim") << transcript; }
        const RunResult second = run_in(replay_dir, batch_replay_script());
        ASSERT_EQ(second.status, 0) << second.errors;

        // One list serves both outputs: it holds the file names of the keyboard run as well as
        // those of the replay, besides the lines that depend on the time.
        const std::vector<std::string> skip = {"Date/Time Stamp", "tavrek.sim",
                                               "replay.sim",      "tavrek.win",
                                               "replay.win",      "Elapsed Simulation Time"};
        const auto out1 = lines_without(read_lines(dir + "/tavrek.out"), skip);
        const auto out2 = lines_without(read_lines(replay_dir + "/replay.out"), skip);
        // Guards the comparison below, since two empty or cut-off outputs would also be equal.
        ASSERT_GT(out1.size(), 40u);
        EXPECT_EQ(out1, out2);
        const auto win1 = lines_without(read_lines(dir + "/tavrek.win"), {"Batch Input File"});
        const auto win2 =
            lines_without(read_lines(replay_dir + "/replay.win"), {"Batch Input File"});
        EXPECT_EQ(win1, win2);
        EXPECT_FALSE(std::filesystem::exists(replay_dir + "/replay.sim.out"));
    }
}

TEST_F(WholeRun, CyclesWriteInterimBlocksAndTheSummary) {
    const std::string dir = make_dir("cycles");
    KeyboardRun run = varied_run('W', 'P');
    run.max_cycles = "5000";
    const RunResult result = run_in(dir, keyboard_script(run));
    ASSERT_EQ(result.status, 0) << result.errors;

    const std::vector<std::string> out = read_lines(dir + "/tavrek.out");
    // Anchored at both ends, so neither the summary's own overall line, which starts with a space,
    // nor a block with a missing column is counted.
    const std::string block =
        R"(^At Cycles = (\d+), Overall % : +\d+\.\d\d +\d+\.\d\d +\d+\.\d\d$)";
    EXPECT_EQ(count_matching(out, block), 4);
    // Four blocks in all and one for each of these numbers: none is repeated or skipped. The comma
    // ends the number, so 1000 cannot match a longer one.
    for (const char* n : {"1000", "2000", "3000", "4000"})
        EXPECT_EQ(count_matching(out, std::string("^At Cycles = ") + n + ","), 1) << n;
    EXPECT_EQ(count_matching(out, "^At Cycles = 5000"), 0) << "the maximum stops before a block";
    EXPECT_EQ(count_matching(out, R"(^Summary of TAVREK Results in 5000 Cycles\.\.\.$)"), 1);
    // Five columns of two decimals and nothing else on the line. The overall line has three
    // columns after its label, and the precision line has three decimals, so neither adds to the
    // 12.
    EXPECT_EQ(count_matching(out, R"(^ +\d+\.\d\d +\d+\.\d\d +\d+\.\d\d +\d+\.\d\d +\d+\.\d\d$)"),
              12)
        << "the summary's 12 period rows";
    EXPECT_EQ(count_matching(out, R"(^ Overall % :   +\d+\.\d\d +\d+\.\d\d +\d+\.\d\d$)"), 1);
    EXPECT_EQ(count_matching(out, R"(^ Precision \+/- +\d+\.\d\d\d +\d+\.\d\d\d +\d+\.\d\d\d$)"),
              1);
    // The period expected to have nothing is never rated: always within.
    EXPECT_EQ(count_matching(out, R"(^   0\.00   1\.00   0\.00 100\.00   0\.00$)"), 1);

    const std::string screen = read_file(dir + "/snap/exit.txt");
    EXPECT_NE(screen.find("REMINDER(S) :"), std::string::npos);
    EXPECT_NE(screen.find("TAVREK created a Simulation Scenario file...tavrek.sim"),
              std::string::npos);
    EXPECT_NE(screen.find("TAVREK created an Output File named... tavrek.out"), std::string::npos);
    EXPECT_NE(screen.find("        You can invoke TAVREK and specify tavrek.sim"),
              std::string::npos)
        << "the console expands tabs";
}

TEST_F(WholeRun, QuitDuringTheChartCountsThePeriodsBefore) {
    const std::string dir = make_dir("quit");
    KeyboardRun run = varied_run('Q', 'P');
    // With four periods left, script_to_chart() stops at the prompt of the fifth, where "line q"
    // is the answer that quits.
    run.plotted.resize(4);
    std::string script = script_to_chart(run);
    script += "line q\nsnapshot counts\nkey Space\nkey Space\nline 100\nkey Space\n";
    const RunResult result = run_in(dir, script);
    // A quit ends with status 1 even though the cycles are run and the summary is written
    // afterwards.
    ASSERT_EQ(result.status, 1) << result.errors;

    const std::vector<std::string> win = read_lines(dir + "/tavrek.win");
    const std::vector<std::string> sim = read_lines(dir + "/tavrek.sim");
    ASSERT_FALSE(win.empty());
    ASSERT_FALSE(sim.empty());
    // The word closes both the window file and the transcript, so a replay of this transcript
    // would meet the quit at the same place.
    EXPECT_EQ(win.back(), "quit");
    EXPECT_EQ(sim.back(), "quit");
    const std::vector<std::string> out = read_lines(dir + "/tavrek.out");
    // The two patterns exclude each other, so a sum of 1 means one such line with a count from 0
    // to 4. The total below then ties it to the other two counts.
    EXPECT_EQ(count_matching(out, R"(^     True Index  Above I \.\.\. 0 times $)") +
                  count_matching(out, R"(^     True Index  Above I \.\.\. [1-4] times $)"),
              1);
    // Above + within + below = the 4 periods entered (the zero period included).
    const std::regex count_re(R"(I \.\.\. (\d+) times)");
    int total = 0;
    for (const std::string& line : out) {
        std::smatch m;
        // The line for each of the three counts has the same ending, so one pattern collects them
        // all and the first group holds the number.
        if (std::regex_search(line, m, count_re)) total += std::stoi(m[1]);
    }
    EXPECT_EQ(total, 4);
    EXPECT_EQ(count_matching(out, R"(^ +\d+\.\d\d +\d+\.\d\d +\d+\.\d\d +\d+\.\d\d +\d+\.\d\d$)"),
              12)
        << "the summary still lists all 12 periods";
    // Twelve rows less the 4 entered leave 8. The second column tells them from the zero period
    // that was entered: that one shows 1.00 there, as in the cycles test above, and these show
    // 0.00.
    EXPECT_EQ(count_matching(out, R"(^   0\.00   0\.00   0\.00 100\.00   0\.00$)"), 8)
        << "periods never entered";
}

TEST_F(WholeRun, ChartWithoutRatedPeriods) {
    for (const char distribution : {'P', 'G'}) {
        SCOPED_TRACE(distribution);
        const std::string dir = make_dir(std::string("unrated-") + distribution);
        KeyboardRun run;
        run.distribution = distribution;
        // An expectancy of 0 asks no true index, so the second answer is empty. None of the twelve
        // periods is rated, and the counts put them all within.
        run.plotted = periods(12, "0", "");
        const RunResult result = run_in(dir, keyboard_script(run));
        ASSERT_EQ(result.status, 0) << result.errors;
        const std::string counts = read_file(dir + "/snap/counts.txt");
        EXPECT_NE(counts.find("True Index  Above I ... 0 times"), std::string::npos) << counts;
        EXPECT_NE(counts.find("True Index Within I ... 12 times"), std::string::npos);
        EXPECT_NE(counts.find("True Index  Below I ... 0 times"), std::string::npos);
        // Gamma counts of a zero mean are refused with a message on the
        // console, over whatever the screen shows.
        EXPECT_EQ(read_file(dir + "/snap/end.txt").find("call to GAMSUM; non-positive SHAPE.") !=
                      std::string::npos,
                  distribution == 'G');
        const std::vector<std::string> win = read_lines(dir + "/tavrek.win");
        // The refused Gamma count shows up as -1.00 in the window file, where Poisson gives a
        // plain 0.00.
        const std::string defects = distribution == 'P' ? "  0.00   0.00" : "  0.00  -1.00";
        EXPECT_EQ(count_matching(win, "^" + defects + "$"), 12);
        const std::vector<std::string> out = read_lines(dir + "/tavrek.out");
        // The columns touch because -1.000 fills its field; only the positive value has a space
        // before it.
        EXPECT_EQ(count_matching(out, R"(-1\.000-1\.000-1\.000 1\.000-1\.000 N  -1\.000 -1\.000)"),
                  12)
            << "unrated lines repeat the starting average";
    }
}

TEST_F(WholeRun, PrintKeysSendTheirStreamsToThePrinter) {
    struct Case {
        const char* key;
        std::string starts;
        size_t size;  // 0: nothing printed
    };
    // The literals are split after \x1b because A is a hexadecimal digit and would otherwise be
    // read as part of the escape. The sizes come to 3 + 2 + 89300 + 1 = 89306 bytes for e and F8,
    // and 3 + 2 + 89400 + 5 + 1 = 89411 for G.
    const Case cases[] = {
        {"e",
         std::string("\x1b"
                     "A\x08\n\r\x1bZ\xf4\x06",
                     9),
         3 + 2 + 50 * 1786 + 1},
        {"F8",
         std::string("\x1b"
                     "A\x08\n\r\x1bZ\xf4\x06",
                     9),
         3 + 2 + 50 * 1786 + 1},
        {"G",
         std::string("\x1b"
                     "A\x08\n\r\x1bZ\xf4\x06",
                     9),
         3 + 2 + 50 * 1788 + 5 + 1},
        {"l", "\x1b*t100R", 0},
        {"o", "", 0},
        {"Space", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string dir = make_dir(std::string("print-") + c.key);
        KeyboardRun run;
        run.plotted = periods(12, "4", "1");
        run.speed = "0";
        // The key under test is the answer to the end-of-display prompt, so the chart is complete
        // when it is pressed.
        run.end_key = c.key;
        const RunResult result = run_in(dir, keyboard_script(run));
        ASSERT_EQ(result.status, 0) << result.errors;
        const std::string printed = read_file(dir + "/lpt1.prn");
        if (c.starts.empty()) {
            EXPECT_TRUE(printed.empty());
            // Of the two keys that print nothing, o leaves a note and Space leaves none. Wrapping
            // "o" in a std::string makes this compare text, not pointers.
            EXPECT_EQ(read_file(dir + "/snap/status.txt"),
                      c.key == std::string("o") ? "O prints nothing\n" : "");
            continue;
        }
        // Where the page went, for the window's title (the headless host
        // keeps the notes in status.txt).
        EXPECT_EQ(read_file(dir + "/snap/status.txt"), "page saved to lpt1-001.png\n");
        // If less was printed than expected, substr returns what there is and the comparison fails
        // without an exception.
        EXPECT_EQ(printed.substr(0, c.starts.size()), c.starts);
        // For l the table gives 0 along with a start, so its stream is checked by the opening
        // bytes alone.
        if (c.size != 0) {
            EXPECT_EQ(printed.size(), c.size);
        }
        // The counts are printed with the chart: they are on screen first.
        EXPECT_NE(read_file(dir + "/snap/counts.txt").find("Within I"), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(dir + "/lpt1-001.png")) << result.errors;
    }
}

TEST_F(WholeRun, ChartAnswersThatAreNotFiniteKeepTheirDefaults) {
    const std::string dir = make_dir("not-finite");
    // Seven header lines with no history periods, then two answers a period: "nan" and "inf" for
    // period 1, "-inf" and 2.00 for period 2, and 4.00 with 1.00 for the ten others.
    std::string sim =
        "Q       ...Moving Aaverage Type, QMP or TELSAR\n"
        "P       ...Distribution, Gamma or Poisson\n"
        "1       ...seed\n"
        "6       ...Window Width\n"
        "1.000   ...Expectancy Factor\n"
        "0       ...Audible Signaling\n"
        "0       ...History Periods\n"
        "nan\ninf\n-inf\n  2.00\n";
    for (int p = 0; p < 10; ++p) sim += "  4.00\n  1.00\n";
    { std::ofstream(dir + "/case.sim") << sim; }
    const RunResult result = run_in(dir, batch_replay_script());
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::vector<std::string> win = read_lines(dir + "/case.win");
    // "nan", "inf" and "-inf" convert to no number: the expectancies of
    // periods 1 and 2 and the true index of period 1 take their defaults.
    EXPECT_EQ(count_matching(win, R"(^  1\.00 +\d+\.\d\d$)"), 2) << read_file(dir + "/case.win");
    EXPECT_EQ(count_matching(win, R"(^  4\.00 +\d+\.\d\d$)"), 10);
    const std::vector<std::string> out = read_lines(dir + "/case.out");
    // The first number is the true index and the third the expectancy. Period 1 has both at the
    // default of 1.00; period 2, on the next line, keeps its own index of 2.00. The ten others
    // have 4.00 in third place and match neither pattern.
    EXPECT_EQ(count_matching(out, R"(^  1\.00 +\d+\.\d\d   1\.00 )"), 1);
    EXPECT_EQ(count_matching(out, R"(^  2\.00 +\d+\.\d\d   1\.00 )"), 1);
    EXPECT_EQ(count_matching(out, R"(nan|inf)"), 0);
}

// Compares the decoded pixels, so two files that merely compress differently are equal. The sizes
// count too, because a 2 x 3 and a 3 x 2 picture fill buffers of the same length. A snapshot that
// cannot be read gives false, so a missing one fails the test.
bool same_pixels(const std::string& a, const std::string& b) {
    int wa = 0, ha = 0, wb = 0, hb = 0;
    std::vector<uint8_t> pa, pb;
    std::string error;
    if (!png_read_rgb(a, wa, ha, pa, error) || !png_read_rgb(b, wb, hb, pb, error)) return false;
    return wa == wb && ha == hb && pa == pb;
}

TEST_F(WholeRun, InterruptDuringTheChart) {
    KeyboardRun run;
    run.plotted = periods(3, "4", "1");
    run.speed = "0";
    // Three periods leave the script at the prompt of the fourth, which is where both runs below
    // are interrupted.
    const std::string base = script_to_chart(run);

    const std::string dir = make_dir("interrupt-continue");
    const RunResult going_on = run_in(
        dir, base + "snapshot before\ninterrupt\nsnapshot during\nkey Space\nsnapshot after\n");
    EXPECT_EQ(going_on.status, 3) << "the script ends at the period prompt";
    EXPECT_NE(read_file(dir + "/snap/during.txt").find("ESC = Quit; Other Key = Continue..."),
              std::string::npos);
    EXPECT_TRUE(same_pixels(dir + "/snap/before.png", dir + "/snap/after.png"))
        << "the chart comes back exactly";
    EXPECT_NE(read_file(dir + "/snap/after.txt").find("PERIOD 4: Defect Expectancy ="),
              std::string::npos);

    // The same script in a fresh directory, this time with Esc at the interrupt's prompt. That
    // ends the program with status 1, and the script needs no answers for the cycles.
    const std::string quit_dir = make_dir("interrupt-escape");
    const RunResult quit = run_in(quit_dir, base + "interrupt\nkey Esc\n");
    EXPECT_EQ(quit.status, 1);
    const std::vector<std::string> out = read_lines(quit_dir + "/tavrek.out");
    EXPECT_EQ(count_matching(out, R"( X +-?\d+\.\d\d\d)"), 3) << "the periods completed";
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    std::string error;
    ASSERT_TRUE(png_read_rgb(quit_dir + "/snap/exit.png", w, h, rgb, error)) << error;
    EXPECT_EQ(w, 640) << "back in text mode";
}

TEST_F(WholeRun, TunesFollowTheSpeed) {
    // Period 1 lies wholly above standard quality, period 2 wholly below.
    const std::vector<uint32_t> high = {10, 10, 4, 8, 8, 4, 8, 4, 8, 4, 12};
    const std::vector<uint32_t> low = {2, 1, 1, 5, 1, 25};
    struct Case {
        const char* speed;
        std::vector<uint32_t> ticks;
        const char* notes;  // what the host heard of the verdicts, one a tune
    };
    std::vector<uint32_t> at_one = high;
    at_one.insert(at_one.end(), low.begin(), low.end());
    // Seventeen ticks of 1, one for each tone of the two tunes; braces in place of the parentheses
    // would make a vector of two elements.
    std::vector<uint32_t> at_tenth(11 + 6, 1);
    // At a tenth of the speed value the last tone's 25 ticks come to 2.5 and play as 2, and 12
    // comes to 1.2 and plays as 1. A tone of 4 would come to 0.4 but still lasts 1 tick.
    at_tenth.back() = 2;
    const char* both = "bad month (1)\ngood month (2)\n";
    const Case cases[] = {{"1", at_one, both}, {"0.1", at_tenth, both}, {"0", {}, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        const std::string dir = make_dir(std::string("tunes-") + c.speed);
        KeyboardRun run;
        run.speed = c.speed;
        // Periods without expectancy are not rated and play no tune, so only the two set below are
        // heard. Their means, 200 x 3 = 600 and 200 x 0.2 = 40, lie so far from 200 that chance
        // does not change the verdict.
        run.plotted = periods(12, "0", "");
        run.plotted[0] = {"200", "3"};
        run.plotted[1] = {"200", "0.2"};
        const RunResult result = run_in(dir, keyboard_script(run));
        ASSERT_EQ(result.status, 0) << result.errors;
        std::vector<uint32_t> ticks;
        for (const std::string& line : read_lines(dir + "/snap/tones.txt")) {
            unsigned f = 0, t = 0;
            // Tones whose first number is 500 are left out of the comparison, as are lines that do
            // not hold two numbers.
            if (std::sscanf(line.c_str(), "%u %u", &f, &t) == 2 && f != 500) ticks.push_back(t);
        }
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(read_file(dir + "/snap/quality.txt"), c.notes);
    }
}

// The answers up to the chart's end pasted at the first prompt, 200 keys
// and more, give the run that typing them one at each prompt gives.
TEST_F(WholeRun, APasteGivesTheRunOfTypedKeys) {
    KeyboardRun run = shifting_run('W', 'P');
    // Long answers of the same values, so that the paste runs far past the
    // PC's 15-key ring.
    auto padded = [](std::string v) {
        if (v.empty()) return v;
        if (v.find('.') == std::string::npos) v += '.';
        return v + std::string(v.size() < 8 ? 8 - v.size() : 0, '0');
    };
    for (auto& [e, t] : run.plotted) {
        e = padded(e);
        t = padded(t);
    }
    run.speed = "1";
    const std::string to_chart = script_to_chart(run);
    size_t keys = 0;  // a key a name after "key", a key a character and Enter after "line"
    std::istringstream lines(to_chart);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("key ", 0) == 0) keys += size_t(std::count(line.begin(), line.end(), ' '));
        if (line.rfind("line", 0) == 0) keys += (line.size() > 4 ? line.size() - 5 : 0) + 1;
    }
    // Checks the premise of the test: should the script shrink, the paste would no longer be long
    // enough to prove anything.
    ASSERT_GE(keys, 200u);

    const std::string typed = make_dir("typed"), pasted = make_dir("pasted");
    const RunResult one = run_in(typed, to_chart + script_after_chart(run));
    ASSERT_EQ(one.status, 0) << one.errors;
    // The block from "paste" to "end" holds the very lines that were typed in the first run; what
    // follows the chart is typed in both, so only the way the keys arrive differs.
    const RunResult two = run_in(pasted, "paste\n" + to_chart + "end\n" + script_after_chart(run));
    ASSERT_EQ(two.status, 0) << two.errors;
    const std::vector<std::string> skip = {"Date/Time Stamp", "Elapsed Simulation Time"};
    for (const char* file : {"tavrek.sim", "tavrek.out", "tavrek.win", "snap/chart.txt",
                             "snap/end.txt", "snap/tones.txt", "snap/quality.txt"}) {
        SCOPED_TRACE(file);
        const auto a = lines_without(read_lines(typed + "/" + file), skip);
        // Keeps a file that is empty or missing in the typed run from passing as equal to one that
        // is empty in the pasted run.
        ASSERT_GT(a.size(), 1u);
        EXPECT_EQ(a, lines_without(read_lines(pasted + "/" + file), skip));
    }
}

}  // namespace
