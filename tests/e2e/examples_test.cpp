// The teaching scenarios in examples/: each replays in batch to the summary,
// reading every line of its file, with the method parameter files beside
// it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tavrek_run.h"

namespace fs = std::filesystem;

namespace {

class Examples : public TavrekRun {};

std::vector<fs::path> example_scenarios() {
    std::vector<fs::path> found;
    for (const fs::directory_entry& e : fs::directory_iterator(TAVREK_EXAMPLES_DIR))
        if (e.path().extension() == ".sim") found.push_back(e.path());
    return found;
}

TEST_F(Examples, EveryScenarioReplaysToTheSummary) {
    const std::vector<fs::path> scenarios = example_scenarios();
    ASSERT_GE(scenarios.size(), 5u);
    for (const fs::path& sim : scenarios) {
        const std::string name = sim.stem().string();
        SCOPED_TRACE(name);
        const std::vector<std::string> lines = read_lines(sim.string());
        ASSERT_GE(lines.size(), 7u);
        int history = -1;
        ASSERT_EQ(std::sscanf(lines[6].c_str(), "%d", &history), 1);
        // Two answers a period, none left over: a short file would end in
        // assumed answers, a long one would leave periods unread.
        EXPECT_EQ(lines.size(), 7u + 2u * static_cast<size_t>(history + 12));

        const std::string dir = make_dir(name);
        fs::copy_file(sim, dir + "/" + sim.filename().string());
        for (const char* params : {"QMP-PARM.SET", "TELSPARM.SET"})
            fs::copy_file(fs::path(TAVREK_EXAMPLES_DIR) / params, fs::path(dir) / params);
        const RunResult result =
            run_in(dir,
                   "key b\nkey Enter\nline\nline\nkey Space\nkey Space\n"
                   "expect End of display\nkey Space\nkey Space\nline 100\n"
                   "expect Summary of TAVREK Results in 100 Cycles\nkey Space\n");
        ASSERT_EQ(result.status, 0) << result.errors;
        // A name the program would cut (8 characters at most) would leave
        // the user with files of another name.
        const std::vector<std::string> win = read_lines(dir + "/" + name + ".win");
        ASSERT_EQ(win.size(), 11u + static_cast<size_t>(history + 12));
        EXPECT_NE(win.back(), "quit");
    }
}

}  // namespace
