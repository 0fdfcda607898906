// Faults in the middle of a run: nothing already written may be lost.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/tavrek_run.h"

namespace fs = std::filesystem;

namespace {

KeyboardRun two_history_run() {
    KeyboardRun run;
    run.history = {{"5", "1.2"}, {"3", "0.9"}};
    for (int p = 0; p < 12; ++p) run.plotted.push_back({std::to_string(3 + p % 4), "1.1"});
    return run;
}

KeyboardRun first_periods(KeyboardRun run, size_t count) {
    run.plotted.resize(count);
    return run;
}

bool ends_on_whole_line(const std::string& text) { return text.empty() || text.back() == '\n'; }

// The "truei defct exptc" columns without the simulated defects: what a
// replay must repeat (its seed comes from the clock).
std::string entered_columns(const std::string& line) {
    return line.substr(0, 6) + "|" + line.substr(14, 6);
}

// The history and plotted period lines of an output file, entered columns only.
std::vector<std::string> entered_periods(const std::vector<std::string>& out) {
    std::vector<std::string> periods;
    bool in_periods = false;
    for (const std::string& line : out) {
        if (line.rfind(" truei  defct  exptc", 0) == 0) {
            in_periods = true;
            continue;
        }
        if (in_periods && line.size() >= 20 && line[6] == ' ' && line[0] != '\0' &&
            line.find("...") == std::string::npos && line.find('%') == std::string::npos &&
            line.find("Cycles") == std::string::npos)
            periods.push_back(entered_columns(line));
        if (line.empty()) in_periods = false;
    }
    return periods;
}

}  // namespace

// ---------------------------------------------------------------- SIGKILL

class Killed : public TavrekRun {
  protected:
    // Replays `scenario` in a folder of its own; returns the replay's
    // output lines, checking that it ran to its end.
    std::vector<std::string> replay(const std::string& scenario) {
        const std::string dir = make_dir("replay");
        std::ofstream(dir + "/part.sim", std::ios::binary) << scenario;
        const int status = wait_for(start(dir, batch_replay_script()));
        EXPECT_EQ(status, 0) << read(dir + "/stderr.txt");
        return lines(dir + "/part.out");
    }
};

TEST_F(Killed, InTheMiddleOfTheChartEveryFileEndsOnAWholeLineAndTheScenarioReplays) {
    const KeyboardRun run = two_history_run();
    make_hold("hold1");
    make_hold("hold2");
    // Held at the seventh period's prompt, after six periods are written.
    const pid_t pid = start(script_to_chart(first_periods(run, 6)) +
                            "snapshot hold1\nsnapshot hold2\n" + "line 4\nline 1\n");
    ASSERT_TRUE(release("hold1"));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_EQ(wait_for(pid), 128 + SIGKILL);

    const std::string sim = read("tavrek.sim"), out = read("tavrek.out"), win = read("tavrek.win");
    EXPECT_TRUE(ends_on_whole_line(sim));
    EXPECT_TRUE(ends_on_whole_line(out));
    EXPECT_TRUE(ends_on_whole_line(win));
    EXPECT_EQ(lines("tavrek.sim").size(), 7u + 2 * 2 + 2 * 6);
    EXPECT_EQ(lines("tavrek.win").size(), 11u + 2 + 6);
    const std::vector<std::string> killed = entered_periods(lines("tavrek.out"));
    ASSERT_EQ(killed.size(), 2u + 6);

    // The partial transcript replays: the same periods, then the defaults.
    const std::vector<std::string> replayed = entered_periods(replay(sim));
    ASSERT_EQ(replayed.size(), 2u + 12);
    for (size_t i = 0; i < killed.size(); ++i) EXPECT_EQ(replayed[i], killed[i]) << "period " << i;
}

TEST_F(Killed, InTheMiddleOfTheCyclesEveryRecordIsWholeAndTheScenarioReplays) {
    KeyboardRun run = two_history_run();
    run.max_cycles = "250000";
    make_hold("hold1");
    make_hold("hold2");
    // Held at the 2500th key test of the cycles.
    const pid_t pid =
        start(script_to_chart(run) + "key Space\nkey Space\nline 250000\npoll 2500\n" +
              "snapshot hold1\nsnapshot hold2\nkey Space\nkey Space\n");
    ASSERT_TRUE(release("hold1"));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_EQ(wait_for(pid), 128 + SIGKILL);

    EXPECT_TRUE(ends_on_whole_line(read("tavrek.sim")));
    EXPECT_TRUE(ends_on_whole_line(read("tavrek.win")));
    EXPECT_EQ(lines("tavrek.sim").size(), 7u + 2 * 14);
    EXPECT_EQ(lines("tavrek.win").size(), 11u + 14);
    // The interim blocks of the output file end without a line feed (the next
    // block starts with one), so the last one must be whole instead.
    const std::vector<std::string> out = lines("tavrek.out");
    ASSERT_FALSE(out.empty());
    const std::string& last = out.back();
    EXPECT_EQ(last.rfind("At Cycles = ", 0), 0u) << last;
    EXPECT_NE(last.find(", Overall % : "), std::string::npos) << last;
    EXPECT_EQ(last.size(), std::string("At Cycles = 2000, Overall % : ").size() + 3 * 7 - 1)
        << last;

    const std::vector<std::string> replayed = entered_periods(replay(read("tavrek.sim")));
    const std::vector<std::string> killed = entered_periods(out);
    ASSERT_EQ(killed.size(), 2u + 12);
    EXPECT_EQ(replayed, killed);
}

// ---------------------------------------------------------------- replays

// A value the transcript records as 0.00 is a period without expectancy in
// the run too, so that its replay reads every later line as the same answer.
struct ReplayCase {
    const char* name;
    const char* factor;
    bool history;         // the value is the first history period's, else the third plotted one's
    const char* entered;  // typed
    bool rated;           // the period keeps an expectancy above 0
};

constexpr ReplayCase replay_cases[] = {
    {"PlottedExpectancy", "1", false, "0.004", false},
    {"HistoryExpectancy", "1", true, "0.004", false},
    {"PlottedSampleSize", "0.5", false, "0.004", false},
    {"HistorySampleSize", "0.5", true, "0.0049", false},
    {"SampleSizeRecordedAsOneHundredth", "0.001", false, "0.008", true},
};

void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

class Replays : public TavrekRun, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(Replays, ATinyValueReplaysAsTheSameScenario) {
    const ReplayCase& c = GetParam();
    KeyboardRun run = two_history_run();
    run.factor = c.factor;
    (c.history ? run.history[0] : run.plotted[2]) = {c.entered, "5"};
    ASSERT_EQ(run_script(keyboard_script(run)), 0) << err();

    const std::string replay_dir = make_dir("replay");
    std::ofstream(replay_dir + "/tavrek.sim", std::ios::binary) << read("tavrek.sim");
    ASSERT_EQ(wait_for(start(replay_dir, batch_replay_script())), 0)
        << read(replay_dir + "/stderr.txt");

    // Entered values, true indices, expectancies and which periods were rated.
    auto scenario_of = [this](const std::string& dir) {
        std::vector<std::string> rows = entered_periods(lines(dir + "/tavrek.out"));
        const std::vector<std::string> out = lines(dir + "/tavrek.out");
        // The symbol stands alone after the ratings, whose widths vary.
        for (const std::string& line : out) {
            if (line.size() < 53 || line[6] != ' ') continue;
            const size_t rated = line.find(" X ", 20), unrated = line.find(" N ", 20);
            if (rated != std::string::npos) rows.push_back("X");
            else if (unrated != std::string::npos) rows.push_back("N");
        }
        const std::vector<std::string> win = lines(dir + "/tavrek.win");
        for (size_t i = 11; i < win.size(); ++i) rows.push_back(win[i].substr(0, 6));
        return rows;
    };
    const std::vector<std::string> original = scenario_of(dir_), replayed = scenario_of(replay_dir);
    ASSERT_EQ(original.size(), (2u + 12) + 12 + (2 + 12)) << ::testing::PrintToString(original);
    EXPECT_EQ(replayed, original);
    const size_t row = c.history ? 0 : 2 + 2;
    EXPECT_EQ(original[row].substr(0, 6) == "  5.00", c.rated) << original[row];
    if (!c.history) {
        EXPECT_EQ(original[14 + 2], c.rated ? "X" : "N");
    }
}

INSTANTIATE_TEST_SUITE_P(Values, Replays, ::testing::ValuesIn(replay_cases),
                         [](const ::testing::TestParamInfo<ReplayCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// ---------------------------------------------------------------- SIGTERM, SIGHUP

class Terminated : public TavrekRun, public ::testing::WithParamInterface<int> {};

TEST_P(Terminated, AtAKeyWaitEndsWithStatusOneAndTheFilesOfAnEscape) {
    const KeyboardRun run = first_periods(two_history_run(), 3);
    const std::string rest = "line 4\nline 1\n" + script_after_chart(two_history_run());

    // The same point left by the interrupt handler's Escape, for reference.
    const std::string escaped = make_dir("escape");
    ASSERT_EQ(wait_for(start(escaped, script_to_chart(run) + "interrupt\nkey Escape\n" + rest)), 1);

    make_hold("hold1");
    make_hold("hold2");
    const pid_t pid = start(script_to_chart(run) + "snapshot hold1\nsnapshot hold2\n" + rest);
    ASSERT_TRUE(release("hold1"));
    ASSERT_EQ(kill(pid, GetParam()), 0);  // arrives in the key wait
    ASSERT_TRUE(release("hold2"));
    EXPECT_EQ(wait_for(pid), 1);
    EXPECT_EQ(err(), "");

    for (const char* file : {"tavrek.sim", "tavrek.win", "tavrek.out"}) {
        SCOPED_TRACE(file);
        std::vector<std::string> got = lines(file), want = lines(escaped + "/" + file);
        ASSERT_FALSE(got.empty());
        EXPECT_TRUE(ends_on_whole_line(read(file)));
        if (std::string(file) == "tavrek.out") got[0] = want[0] = "";  // the date stamp
        EXPECT_EQ(got, want);
    }
    EXPECT_EQ(entered_periods(lines("tavrek.out")).size(), 2u + 3);
}

INSTANTIATE_TEST_SUITE_P(Signals, Terminated, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                             return std::string(param_info.param == SIGTERM ? "SIGTERM" : "SIGHUP");
                         });

TEST_F(TavrekRun, SigtermInTheCyclesEndsWithStatusOneAndWholeRecords) {
    KeyboardRun run = two_history_run();
    make_hold("hold1");
    make_hold("hold2");
    const pid_t pid =
        start(script_to_chart(run) + "key Space\nkey Space\nline 250000\npoll 1500\n" +
              "snapshot hold1\nsnapshot hold2\nkey Space\nkey Space\n");
    ASSERT_TRUE(release("hold1"));
    ASSERT_EQ(kill(pid, SIGTERM), 0);  // arrives in a key test of the cycles
    ASSERT_TRUE(release("hold2"));
    EXPECT_EQ(wait_for(pid), 1);
    EXPECT_EQ(err(), "");
    EXPECT_EQ(lines("tavrek.sim").size(), 7u + 2 * 14);
    EXPECT_EQ(lines("tavrek.win").size(), 11u + 14);
    const std::vector<std::string> out = lines("tavrek.out");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().rfind("At Cycles = ", 0), 0u) << out.back();
    EXPECT_EQ(out.back().size(), std::string("At Cycles = 1000, Overall % : ").size() + 3 * 7 - 1);
}

// ---------------------------------------------------------------- unwritable run files

struct UnwritableCase {
    const char* name;
    const char* file;         // the run file that cannot be written
    bool link;                // true: a symbolic link to /dev/full, else a folder of that name
    const char* screen;       // what the screen says
    const char* stderr_text;  // what the exit reports
};

// A link is never followed: it is a name that cannot be created.
constexpr UnwritableCase unwritable_cases[] = {
    {"ScenarioIsAFolder", "tavrek.sim", false, "Cannot open default Keyboard file : tavrek.sim.",
     "tavrek: creating tavrek.sim failed: Is a directory\n"},
    {"OutputIsAFolder", "tavrek.out", false, "Cannot write to Output filename : tavrek.out",
     "tavrek: creating tavrek.out failed: Is a directory\n"},
    {"AnalysisIsAFolder", "tavrek.win", false, "Cannot write to Data Save filename : tavrek.win",
     "tavrek: creating tavrek.win failed: Is a directory\n"},
    {"ScenarioIsALink", "tavrek.sim", true, "Cannot open default Keyboard file : tavrek.sim.",
     "tavrek: creating tavrek.sim failed: it is a symbolic link, which is not followed\n"},
    {"AnalysisIsALink", "tavrek.win", true, "Cannot write to Data Save filename : tavrek.win",
     "tavrek: creating tavrek.win failed: it is a symbolic link, which is not followed\n"},
};

void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }

class Unwritable : public TavrekRun, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(Unwritable, TheRunGoesOnAndTheOtherFilesAreWhole) {
    const UnwritableCase& c = GetParam();
    if (c.link) fs::create_symlink("/dev/full", path(c.file));
    else fs::create_directory(path(c.file));
    // An existing name asks before it is overwritten; a folder is no file.
    std::string script = "key k\nline\n";
    if (c.link && std::string(c.file) == "tavrek.sim") script += "key y\n";
    script += "line\nline\n";
    if (c.link && std::string(c.file) == "tavrek.win") script += "key y\n";
    script += "snapshot names\nkey Space\n";
    const KeyboardRun run = two_history_run();
    script +=
        script_to_chart(run).substr(std::string("key k\nline\nline\nline\nkey Space\n").size());
    script += script_after_chart(run);

    EXPECT_EQ(run_script(script), 0) << err();
    // The coverage table and plot go beside the output file, when there is one.
    const bool output = std::string(c.file) != "tavrek.out";
    const std::string written = output ? "tavrek: wrote tavrek.csv and tavrek-coverage.svg\n" : "";
    EXPECT_EQ(err(), written + c.stderr_text);
    EXPECT_EQ(exists("tavrek.csv"), output);
    EXPECT_EQ(exists("tavrek-coverage.svg"), output);
    EXPECT_TRUE(shows("names", c.screen)) << read("snap/names.txt");
    EXPECT_TRUE(shows("end", "Overall"));
    const std::string file = c.file;
    if (file != "tavrek.sim") {
        EXPECT_EQ(lines("tavrek.sim").size(), 7u + 2 * 14);
    }
    if (file != "tavrek.win") {
        EXPECT_EQ(lines("tavrek.win").size(), 11u + 14);
    }
    if (file != "tavrek.out") {
        const std::vector<std::string> out = lines("tavrek.out");
        ASSERT_FALSE(out.empty());
        EXPECT_NE(out.back().find("Precision"), std::string::npos) << out.back();
    }
    // The reminders name only the files that were made; a link is left alone.
    if (c.link) {
        EXPECT_EQ(fs::read_symlink(path(c.file)), "/dev/full");
    }
    const char* reminder = file == "tavrek.out"   ? "TAVREK created an Output File"
                           : file == "tavrek.win" ? "TAVREK created a Moving Average analysis file"
                                                  : "TAVREK created a Simulation Scenario file";
    EXPECT_FALSE(shows("exit", reminder)) << read("snap/exit.txt");
}

INSTANTIATE_TEST_SUITE_P(Files, Unwritable, ::testing::ValuesIn(unwritable_cases),
                         [](const ::testing::TestParamInfo<UnwritableCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST_F(TavrekRun, AReadOnlyFolderRunsWithoutFiles) {
    // Permissions do not stop root: the program then runs as nobody.
    const int user = geteuid() == 0 ? 65534 : -1;
    fs::permissions(path("snap"), fs::perms::all);
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    if (user < 0 && access(dir_.c_str(), W_OK) == 0) GTEST_SKIP() << "the folder stays writable";
    const KeyboardRun run = two_history_run();
    const std::string script =
        "key k\nline\nline\nline\nsnapshot names\nkey Space\n" +
        script_to_chart(run).substr(std::string("key k\nline\nline\nline\nkey Space\n").size()) +
        script_after_chart(run);
    const int status = wait_for(start(dir_, script, user));
    ASSERT_NE(status, 125) << "cannot run as user " << user;
    EXPECT_EQ(status, 0) << err();
    EXPECT_EQ(err(),
              "tavrek: creating tavrek.sim failed: Permission denied\n"
              "tavrek: creating tavrek.out failed: Permission denied\n"
              "tavrek: creating tavrek.win failed: Permission denied\n");
    EXPECT_TRUE(shows("names", "Cannot open default Keyboard file : tavrek.sim."));
    EXPECT_TRUE(shows("names", "Cannot write to Output filename : tavrek.out"));
    EXPECT_TRUE(shows("names", "Cannot write to Data Save filename : tavrek.win"));
    EXPECT_TRUE(shows("end", "Overall"));
    EXPECT_FALSE(shows("exit", "TAVREK created"));
    for (const char* file : {"tavrek.sim", "tavrek.out", "tavrek.win"})
        EXPECT_FALSE(fs::exists(path(file))) << file;
}

// ---------------------------------------------------------------- a crowded folder

TEST_F(TavrekRun, ThePickerListsTwentyOfHundredsOfOddNamesAndOpensTheChosenOne) {
    const std::string scenario = "Q\nP\n0\n6\n1\n1\n0\n";
    const std::vector<std::string> odd = {"A B.sim",         "UPPER.SIM",     "Mixed.Sim",
                                          "caf\xC3\xA9.sim", "ninechars.sim", "\xFF\xFE.sim"};
    for (const std::string& name : odd) std::ofstream(path(name)) << scenario;
    for (int i = 0; i < 400; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "zrun%03d.sim", i);
        std::ofstream(path(name)) << scenario;
    }
    fs::create_directory(path("folder.sim"));  // no file: never listed
    std::string downs, ups;
    for (int i = 0; i < 30; ++i) downs += "key Down\n";
    for (int i = 0; i < 30; ++i) ups += "key Up\n";
    // The bar stops at the 20th name however far it is moved; the first name
    // is then opened by the name the folder lists.
    const int status = run_script("key b\nsnapshot picker\n" + downs + "snapshot bottom\n" + ups +
                                  "snapshot top\nkey Enter\nline\nline\nsnapshot names\nkey q\n");
    ASSERT_EQ(status, 0) << err();
    EXPECT_TRUE(shows("picker", "FileNames"));
    // A name is cut at a blank, a point or 8 characters.
    for (const char* name :
         {"\u2551A        \u2551", "Mixed", "UPPER", "caf", "ninechar", "zrun000"})
        EXPECT_TRUE(shows("picker", name)) << name;
    EXPECT_FALSE(shows("picker", "folder"));
    EXPECT_FALSE(shows("picker", "ninechars"));  // at most 8 characters of a name
    // By name, the 20 listed end at zrun014.
    EXPECT_TRUE(shows("bottom", "zrun014")) << read("snap/bottom.txt");
    EXPECT_FALSE(shows("bottom", "zrun015"));
    EXPECT_TRUE(shows("top", "\u2551A        \u2551")) << read("snap/top.txt");
    EXPECT_TRUE(shows("names", "The Batch Input file is to be: A.sim")) << read("snap/names.txt");
    EXPECT_TRUE(shows("names", "Specify filename for Detailed TAVREK Output [A] :"));
    EXPECT_TRUE(fs::exists(path("A.out")));
}

// ---------------------------------------------------------------- every exit

struct ExitCase {
    const char* name;
    int plotted;       // periods answered before the exit
    const char* exit;  // the script's end
    int status;
    bool summary;          // the run ends in the summary
    const char* last_win;  // the analysis file's last line ("" : any)
};

constexpr ExitCase exit_cases[] = {
    {"FirstQuitPoint", -1, "", 0, false, ""},
    {"SecondQuitPoint", 0, "", 0, false, ""},
    {"QuitOnTheChart", 4, "line q\nkey Space\nkey Space\nline 100\nkey Space\n", 1, true, "quit"},
    {"EscapeInTheInterruptHandler", 4, "interrupt\nkey Escape\n", 1, false, ""},
    {"ScriptExhaustedOnTheChart", 4, "", 3, false, ""},
    {"WholeRun", 12, "key Space\nkey Space\nline 100\nkey Space\n", 0, true, ""},
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class Exits : public TavrekRun, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(Exits, EveryRunFileIsClosedOnAWholeLine) {
    const ExitCase& c = GetParam();
    std::string script;
    if (c.plotted < 0) {
        script = "key k\nline\nline\nline\nkey q\n";
    } else {
        script = script_to_chart(first_periods(two_history_run(), size_t(c.plotted)));
        if (c.plotted == 0) script.replace(script.rfind("key Space\n"), 10, "key q\n");
        script += c.exit;
    }
    EXPECT_EQ(run_script(script), c.status) << err();
    // No file failed; the summary names its table and plot, which no other exit writes.
    std::string errors = err();
    const std::string written = "tavrek: wrote tavrek.csv and tavrek-coverage.svg\n";
    const size_t at = errors.find(written);
    EXPECT_EQ(at != std::string::npos, c.summary) << errors;
    if (at != std::string::npos) errors.erase(at, written.size());
    EXPECT_EQ(errors.find("tavrek:"), std::string::npos) << errors;
    EXPECT_EQ(exists("tavrek.csv"), c.summary);
    for (const char* file : {"tavrek.sim", "tavrek.win"}) {
        EXPECT_TRUE(ends_on_whole_line(read(file))) << file;
    }
    const std::vector<std::string> out = lines("tavrek.out");
    if (c.summary) {
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back().rfind(" Precision +/-", 0), 0u) << out.back();
    } else {
        EXPECT_TRUE(ends_on_whole_line(read("tavrek.out")));
    }
    if (c.plotted > 0 && !c.summary) {
        EXPECT_EQ(entered_periods(out).size(), 2u + size_t(c.plotted));
    }
    if (*c.last_win) {
        ASSERT_FALSE(lines("tavrek.win").empty());
        EXPECT_EQ(lines("tavrek.win").back(), c.last_win);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Exits, ::testing::ValuesIn(exit_cases),
                         [](const ::testing::TestParamInfo<ExitCase>& param_info) {
                             return std::string(param_info.param.name);
                         });
