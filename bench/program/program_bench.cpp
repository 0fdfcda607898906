// The whole program in the headless host: a 12-period scenario with 3
// history periods, window 6, Poisson counts, and 250,000 non-graphical
// cycles. Target: at most 3 s of wall time for either method.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/tavrek_run.h"

namespace {

void BM_WholeRun250000Cycles(benchmark::State& state, char method) {
    KeyboardRun run;
    run.method = method;
    run.speed = "0";
    run.history = {{"4", "1"}, {"10", "1"}, {"25", "1"}};
    run.plotted = {{"4", "1"},    {"10", "1"},   {"25", "1"},  {"40", "1.2"},
                   {"6", "1.2"},  {"12", "0.8"}, {"4", "1.5"}, {"10", "1.5"},
                   {"25", "1.5"}, {"40", "2"},   {"6", "1"},   {"12", "1"}};
    run.max_cycles = "250000";
    const std::string script = keyboard_script(run);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tavrek-bench-" + std::to_string(getpid()));
    for (auto _ : state) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        if (wait_tavrek(start_tavrek(dir.string(), script)) != 0)
            state.SkipWithError("tavrek did not end with status 0");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK_CAPTURE(BM_WholeRun250000Cycles, QMP, 'Q')
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_WholeRun250000Cycles, TELSAR, 'W')
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
