// The non-interactive entry keeps each run to itself: eight scenarios on
// eight threads at once give the files and boxes of the same scenarios run
// one after another. Built with ThreadSanitizer as well, by ./test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "rundriver/scenario_run.h"
#include "tests/rundriver/scenarios.h"

namespace {

// Every box the observer saw, folded into one number.
struct BoxDigest {
    uint64_t h = 1469598103934665603ull;
    void add(uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    }
};

void fold_boxes(void* context, int32_t cycle, const PeriodBox* boxes, int count) {
    auto& d = *static_cast<BoxDigest*>(context);
    d.add(static_cast<uint64_t>(cycle));
    for (int k = 0; k < count; ++k)
        for (double v :
             {boxes[k].true_index, boxes[k].q5, boxes[k].q95, boxes[k].rated ? 1.0 : 0.0})
            d.add(static_cast<uint64_t>(v * 1e9));
}

struct Outcome {
    ScenarioRunResult result;
    uint64_t boxes = 0;
};

ScenarioRunInput input_of(const ScenarioCase& c, int32_t cycles) {
    ScenarioRunInput input;
    input.name = c.name;
    input.sim = c.sim;
    input.qmp_params = c.qmp_params;
    input.telsar_params = c.telsar_params;
    input.cycles = cycles;
    input.calendar_seconds = 1700000000;
    return input;
}

Outcome run_case(const ScenarioCase& c) {
    ScenarioRunInput input = input_of(c, 300);
    BoxDigest digest;
    input.observer = fold_boxes;
    input.observer_context = &digest;
    Outcome o;
    o.result = run_scenario(input);
    o.boxes = digest.h;
    return o;
}

TEST(ScenarioThreads, EightAtOnceGiveTheFilesOfOneAfterAnother) {
    std::vector<ScenarioCase> cases = scenario_cases();
    cases.push_back({"clock", "", "", ""});  // every answer its default, the seed from the clock
    cases.resize(8);
    std::vector<Outcome> alone;
    for (const ScenarioCase& c : cases) alone.push_back(run_case(c));

    std::vector<Outcome> together(cases.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < cases.size(); ++i)
        threads.emplace_back([&, i] { together[i] = run_case(cases[i]); });
    for (std::thread& t : threads) t.join();

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const ScenarioRunResult &a = alone[i].result, &b = together[i].result;
        EXPECT_GT(a.out.size(), 500u);
        EXPECT_EQ(b.status, a.status);
        EXPECT_EQ(b.out, a.out);
        EXPECT_EQ(b.win, a.win);
        EXPECT_EQ(b.coverage_csv, a.coverage_csv);
        EXPECT_EQ(b.coverage_svg, a.coverage_svg);
        EXPECT_EQ(together[i].boxes, alone[i].boxes);
    }
}

// The cycles of one scenario run ahead on several threads give the files of
// one thread.
TEST(ScenarioThreads, CyclesOnEightThreadsGiveTheFilesOfOne) {
    for (const ScenarioCase& c : scenario_cases()) {
        SCOPED_TRACE(c.name);
        ScenarioRunInput input = input_of(c, 3001);
        const ScenarioRunResult one = run_scenario(input);
        input.threads = 8;
        const ScenarioRunResult eight = run_scenario(input);
        EXPECT_EQ(eight.status, one.status);
        EXPECT_EQ(eight.cycles_done, one.cycles_done);
        EXPECT_EQ(eight.out, one.out);
        EXPECT_EQ(eight.win, one.win);
        EXPECT_EQ(eight.coverage_csv, one.coverage_csv);
        EXPECT_EQ(eight.coverage_svg, one.coverage_svg);
    }
}

}  // namespace
