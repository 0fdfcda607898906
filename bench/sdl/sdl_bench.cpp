// The desktop window under Xvfb: 250,000 simulation cycles presented in the
// window against the same run in the headless host (target: at most 1.1
// times the headless time), and the processor time of a TAVREK that waits
// for a key (target: under 2% of one core). sdl_bench.sh does the driving.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Runs sdl_bench.sh MODE and returns the number it prints; false when the
// measurement could not be made (the message is in `error`).
bool measure(const char* mode, double& value, std::string& error) {
    const std::string command = std::string("'") + SDL_BENCH_SCRIPT + "' " + mode + " '" +
                                SDL_BENCH_TOOLS + "' '" + SDL_BENCH_TAVREK + "'";
    std::FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        error = "cannot run sdl_bench.sh";
        return false;
    }
    char line[128] = {};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    const int status = pclose(p);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        error = "skipped: Xvfb or xdotool is not installed";
        return false;
    }
    if (!got || status != 0) {
        error = std::string("sdl_bench.sh ") + mode + " failed (see its stderr)";
        return false;
    }
    value = std::strtod(line, nullptr);
    return true;
}

void run_cycles(benchmark::State& state, const char* mode) {
    for (auto _ : state) {
        double seconds = 0.0;
        std::string error;
        if (!measure(mode, seconds, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_Cycles250000InWindow(benchmark::State& state) { run_cycles(state, "cycles"); }
void BM_Cycles250000Headless(benchmark::State& state) { run_cycles(state, "headless"); }

void BM_IdleWaitingForKey(benchmark::State& state) {
    double percent = 0.0;
    for (auto _ : state) {
        std::string error;
        if (!measure("idle", percent, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(20.0);
    }
    state.counters["cpu_percent_of_a_core"] = percent;
}

BENCHMARK(BM_Cycles250000InWindow)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Cycles250000Headless)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_IdleWaitingForKey)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
