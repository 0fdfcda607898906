// The non-interactive entry against the real program: each scenario's run
// files from run_scenario, one scenario after another in this process, equal
// those of a headless batch replay of the same file with the same cycles.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "rundriver/scenario_run.h"
#include "tests/rundriver/scenarios.h"
#include "tests/support/tavrek_run.h"

namespace {

// The date stamp reads the calendar, which the two runs do not share.
std::string without_date(const std::string& out) {
    return without_lines_starting(out, "Date/Time Stamp");
}

struct Calls {
    int count = 0;
    int32_t last_cycle = -1;
    bool in_order = true;
};

void count_call(void* context, int32_t cycle, const PeriodBox*, int count) {
    auto& c = *static_cast<Calls*>(context);
    c.in_order = c.in_order && cycle == c.last_cycle + 1 && count == plotted_period_slots;
    c.last_cycle = cycle;
    ++c.count;
}

using ScenarioRun = TavrekRun;

TEST_F(ScenarioRun, GivesTheFilesOfTheTrainersBatchReplay) {
    for (const ScenarioCase& c : scenario_cases()) {
        SCOPED_TRACE(c.name);
        const std::string dir = make_dir(c.name);
        { std::ofstream(dir + "/" + c.name + ".sim") << c.sim; }
        if (!c.qmp_params.empty()) std::ofstream(dir + "/QMP-PARM.SET") << c.qmp_params;
        if (!c.telsar_params.empty()) std::ofstream(dir + "/TELSPARM.SET") << c.telsar_params;
        const RunResult replay = run_in(dir, batch_replay_script());

        ScenarioRunInput input;
        input.name = c.name;
        input.sim = c.sim;
        input.qmp_params = c.qmp_params;
        input.telsar_params = c.telsar_params;
        input.cycles = 100;  // the replay's answer
        Calls calls;
        input.observer = count_call;
        input.observer_context = &calls;
        const ScenarioRunResult result = run_scenario(input);

        EXPECT_EQ(result.status, replay.status) << replay.errors;
        const std::string out = read_file(dir + "/" + c.name + ".out");
        ASSERT_GT(out.size(), 500u);
        EXPECT_EQ(without_date(result.out), without_date(out));
        EXPECT_EQ(result.win, read_file(dir + "/" + c.name + ".win"));
        EXPECT_EQ(result.coverage_csv, read_file(dir + "/" + c.name + ".csv"));
        EXPECT_EQ(result.coverage_svg, read_file(dir + "/" + c.name + "-coverage.svg"));
        EXPECT_EQ(result.cycles_done, 100);
        EXPECT_EQ(calls.count, 101);  // the chart, then every cycle
        EXPECT_TRUE(calls.in_order);
    }
}

}  // namespace
