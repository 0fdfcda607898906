// Whole studies through the trainer's entry, as tavrek-study runs them.
// Targets, on an idle 15-core machine: 60 scenarios at 5,000 cycles with 15
// jobs at least 10 times as fast as with 1 (compare the two wall times);
// a 1-cycle scenario costs at most 5 ms (the per_scenario_ms counter).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "rundriver/scenario_run.h"
#include "study/design.h"
#include "study/run.h"

namespace {

// 2 methods x 2 distributions x 3 widths x 5 seeds, a step at month 7.
const char sixty[] =
    "method = [\"Q\", \"W\"]\ndistribution = [\"P\", \"G\"]\nwidth = [3, 6, 9]\nhistory = "
    "\"full\"\n"
    "expectancy = 8\n[step]\nsize = 2\nmonth = 7\n[seeds]\ncount = 5\nbase = 1\n";

std::string output_path() {
    return (std::filesystem::temp_directory_path() /
            ("tavrek-study-bench-" + std::to_string(getpid()) + ".csv"))
        .string();
}

void run(benchmark::State& state, int32_t cycles, int jobs) {
    StudyDesign design;
    std::string error;
    if (!expand_study_text("bench.toml", sixty, design, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    StudyOptions options;
    options.cycles = cycles;
    options.jobs = jobs;
    options.sharded = true;  // the table only, no plot
    const std::string out = output_path();
    double seconds = 0.0;
    for (auto _ : state) {
        std::filesystem::remove(out);
        const auto start = std::chrono::steady_clock::now();
        if (run_study(design, options, run_scenario, out, error) != 0)
            state.SkipWithError(error.c_str());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::filesystem::remove(out);
    state.counters["per_scenario_ms"] =
        1000.0 * seconds /
        static_cast<double>(state.iterations() * static_cast<int64_t>(design.scenarios.size()));
}

void BM_Study60x5000(benchmark::State& state) {
    run(state, 5000, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_Study60x5000)
    ->Arg(1)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

void BM_OneCycleScenario(benchmark::State& state) { run(state, 1, 1); }
BENCHMARK(BM_OneCycleScenario)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
