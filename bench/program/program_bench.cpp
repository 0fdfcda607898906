// The whole program in the headless host: a 12-period scenario with 3
// history periods, window 6, Poisson counts, and 250,000 non-graphical
// cycles. Target: at most 3 s of wall time for either method.
#include <benchmark/benchmark.h>

#include <string>

#include "tests/e2e/run_tavrek.h"

namespace {

void BM_WholeRun250000Cycles(benchmark::State& state, char method) {
    KeyboardRun run;
    run.method = method;
    run.speed = "0";
    run.history = {{"4", "1"}, {"10", "1"}, {"25", "1"}};
    run.plotted = {{"4", "1"},  {"10", "1"},  {"25", "1"},  {"40", "1.2"}, {"6", "1.2"},
                   {"12", "0.8"}, {"4", "1.5"}, {"10", "1.5"}, {"25", "1.5"}, {"40", "2"},
                   {"6", "1"},  {"12", "1"}};
    run.max_cycles = "250000";
    const std::string script = keyboard_script(run);
    const std::string dir = make_run_dir(std::string("bench-") + method);
    for (auto _ : state) {
        const TavrekRun result = run_tavrek(dir, script);
        if (result.status != 0) state.SkipWithError(("tavrek failed: " + result.err).c_str());
    }
}
BENCHMARK_CAPTURE(BM_WholeRun250000Cycles, QMP, 'Q')->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_WholeRun250000Cycles, TELSAR, 'W')->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
