// The coverage table and plot that a whole run leaves beside its output
// file, read back by tests/e2e/check_coverage_files.py (Python's csv module,
// xmllint against the SVG 1.1 DTD) and compared with the summary.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/tavrek_run.h"

namespace {

// The command's exit status and what it wrote on both streams.
int run_command(const std::string& command, std::string& output) {
    // The command goes through the shell with its error stream joined to its output. The pipe is
    // read to its end before pclose collects the status, so a long report cannot block the
    // command. The result is -1 when the pipe cannot be opened or the command did not exit
    // normally.
    output.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    std::array<char, 4096> buffer{};
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        output.append(buffer.data(), n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Asks the shell whether it can find the tool, without starting the tool itself.
bool have_tool(const char* name) {
    std::string ignored;
    return run_command(std::string("command -v ") + name, ignored) == 0;
}

class CoverageFiles : public TavrekRun {
  protected:
    // The base class is set up before any skip, because googletest still calls TearDown after a
    // skipped SetUp. The skip itself keeps the test body from running.
    void SetUp() override {
        TavrekRun::SetUp();
        for (const char* tool : {"python3", "xmllint"})
            if (!have_tool(tool))
                GTEST_SKIP() << tool << " is missing (Debian: python3, "
                             << "libxml2-utils, w3c-sgml-lib)";
    }

    // The checker's verdict on the run folder's NAME.csv and NAME-coverage.svg.
    void check(const std::string& dir, const std::string& name) {
        // The checker's own output becomes the failure message, so a failing test shows what it
        // objected to.
        std::string output;
        const std::string command =
            std::string("python3 ") + TAVREK_COVERAGE_CHECK + " '" + dir + "' '" + name + "'";
        EXPECT_EQ(run_command(command, output), 0) << output;
    }
};

// A scenario with uneven expectancies and indices, so that the coverage files get varied rows. One
// plotted period has expectancy 0 and hence an empty index.
KeyboardRun varied_run() {
    KeyboardRun run;
    run.method = 'W';
    run.distribution = 'G';
    run.history = {{"4", "1"}, {"5", "1.2"}};
    run.plotted = {{"4", "1"},   {"10", "0.5"}, {"20", "2"},   {"0", ""},
                   {"4", "1"},   {"8", "1"},    {"12", "1.5"}, {"30", "1.5"},
                   {"6", "0.8"}, {"4", "1"},    {"50", "3"},   {"40", "0.3"}};
    run.speed = "0";
    run.factor = "0.7";  // expectancies of many digits
    return run;
}

// Must equal the opening of the generated scripts character for character: the tests cut off this
// many characters to put other file name answers in front. A mismatch would cut the script in the
// middle of a line.
const std::string default_names = "key k\nline\nline\nline\nkey Space\n";

TEST_F(CoverageFiles, EveryEndOfTheChartAndTheCyclesLeavesBoth) {
    struct Case {
        const char* name;  // of the case and its folder
        const char* base;  // of the run files     // of the run files
        std::string script;
        int status;
        const char* summary;  // the summary's title in the output file
    };
    KeyboardRun whole = varied_run();
    whole.max_cycles = "2000";
    KeyboardRun quit = varied_run();
    quit.method = 'Q';
    quit.distribution = 'P';
    // With only five plotted periods the script stops inside the chart, where the "line q" added
    // below answers the next question and quits.
    quit.plotted.resize(5);
    const std::string to_chart = script_to_chart(whole);
    // "named" types its own base name and runs to its maximum of 2000. "quit" leaves the chart
    // early, ends with status 1 and still runs 1000 cycles. "halted" allows 250000 cycles but has
    // a key stop them at 1234, so its summary must give the count reached, not the maximum.
    const Case cases[] = {
        {"named", "trial",
         "key k\nline trial\nline\nline\nkey Space\n" + to_chart.substr(default_names.size()) +
             script_after_chart(whole),
         0, "Summary of TAVREK Results in 2000 Cycles..."},
        {"quit", "tavrek",
         script_to_chart(quit) + "line q\nkey Space\nkey Space\nline 1000\nkey Space\n", 1,
         "Summary of TAVREK Results in 1000 Cycles..."},
        {"halted", "tavrek",
         to_chart + "key Space\nkey Space\nline 250000\npoll 1234\nkey Space\nkey Space\n", 0,
         "Summary of TAVREK Results in 1234 Cycles..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two cases use the base name tavrek; in a shared folder the second would meet the first
        // one's files and be asked about replacing them.
        const std::string dir = make_dir(c.name);
        const RunResult result = run_in(dir, c.script);
        ASSERT_EQ(result.status, c.status) << result.errors;
        const std::string base = c.base;
        EXPECT_EQ(result.errors, "tavrek: wrote " + base + ".csv and " + base + "-coverage.svg\n");
        ASSERT_NE(read_file(dir + "/" + base + ".out").find(c.summary), std::string::npos);
        check(dir, base);
    }
}

// The headless host's own lines (snapshots it could not write) left out.
std::string program_errors(const std::string& errors) {
    return without_lines_starting(errors, "headless:");
}

KeyboardRun short_run(const std::string& seed) {
    KeyboardRun run = varied_run();
    run.seed = seed;
    run.max_cycles = "100";
    return run;
}

TEST_F(CoverageFiles, ANewRunKeepsTheLastOnesFilesAsNumberedBackups) {
    ASSERT_EQ(run(keyboard_script(short_run("1"))).status, 0) << err();
    // Read now, because the second run puts new files under these names.
    const std::string table = read("tavrek.csv"), plot = read("tavrek-coverage.svg");
    // The three run files exist now: each is let be replaced.
    const std::string again = "key k\nline\nkey y\nline\nkey y\nline\nkey y\nkey Space\n" +
                              keyboard_script(short_run("2")).substr(default_names.size());
    const RunResult second = run(again);
    ASSERT_EQ(second.status, 0) << second.errors;
    EXPECT_EQ(second.errors,
              "tavrek: wrote tavrek.csv and tavrek-coverage.svg (the earlier ones kept as "
              "tavrek.csv.~1~, tavrek-coverage.svg.~1~)\n");
    EXPECT_EQ(read("tavrek.csv.~1~"), table);
    EXPECT_EQ(read("tavrek-coverage.svg.~1~"), plot);
    // The seeds 1 and 2 must give different tables; an equal one would mean that the old file was
    // still in place.
    EXPECT_NE(read("tavrek.csv"), table);
    check(dir_, "tavrek");
}

TEST_F(CoverageFiles, AFileSizeLimitLeavesTheEarlierPlotAsItWasAndEndsWithStatusFive) {
    const std::string script = keyboard_script(short_run("3"));
    const std::string reference = make_dir("reference");
    ASSERT_EQ(run_in(reference, script).status, 0);
    const std::string table = read(reference + "/tavrek.csv");
    const std::string plot = read(reference + "/tavrek-coverage.svg");
    const size_t largest_run_file = std::max(read(reference + "/tavrek.out").size(), table.size());
    // Room for the run files and the table, not for the plot.
    ASSERT_LT(largest_run_file + 1000, plot.size());
    const std::string earlier = "<svg>an earlier run's plot</svg>\n";
    write("tavrek-coverage.svg", earlier);
    const rlim_t limit = (largest_run_file + plot.size()) / 2;
    const int status = wait_for(start_tavrek(dir_, script, "snap", -1, [limit] {
        const rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
    }));
    EXPECT_EQ(status, 5) << err();
    EXPECT_EQ(program_errors(err()),
              "tavrek: wrote tavrek.csv\n"
              "tavrek: writing tavrek-coverage.svg failed: File too large; it was not written\n");
    EXPECT_EQ(read("tavrek.csv"), table);
    // Nothing of the plot is left, not even under its temporary name.
    EXPECT_EQ(read("tavrek-coverage.svg"), earlier);
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find("coverage.svg."), std::string::npos)
            << entry.path();
}

}  // namespace
