// The cycle phase as the summary runs it (deviates drawn ahead): the bare
// cycle, and the cycle with its progress line in the window. Target: the
// cycle with its progress line takes at most 1.1 times the bare cycle.
#include <benchmark/benchmark.h>

#include "estimators/estimators.h"
#include "pc/pc.h"
#include "scenario/records.h"
#include "summary/summary.h"
#include "textwin/textwin.h"
#include "variates/variates.h"

namespace {

void set_up(char method) {
    pc_reset_for_tests();
    textwin_reset_for_tests();
    run_state_reset_for_tests();  // its numeric state too
    summary_reset_for_tests();
    Scenario& sc = run_state.scenario;
    sc.method = method;
    sc.distribution = 'P';
    sc.seed = -1;
    sc.window_width = 6;
    sc.history_count = 3;
    run_state.plotted_count = 12;
    static constexpr double expectancy[15] = {4,  10, 25, 4,  10, 25, 40, 6,
                                              12, 4,  10, 25, 40, 6,  12};
    static constexpr double true_index[15] = {1,   1,   1,   1,   1, 1, 1.2, 1.2,
                                              0.8, 1.5, 1.5, 1.5, 2, 1, 1};
    for (int r = 0; r < 15; ++r) {
        run_state.periods.expectancy[r] = expectancy[r];
        run_state.periods.true_index[r] = true_index[r];
    }
    win_word_wrap = 1;
    win_init();
    summary.window =
        win_open(0, 0, 22, 77, 0, 2, 1, 0, 2, " Non-Graphical KORVA Simulations ", 0, 2, "", 0, 2);
    summary.progress_row = 5;
    variates_draw_ahead(run_state.numerics.variates, true);
}

void BM_Cycle(benchmark::State& state, char method) {
    set_up(method);
    for (auto _ : state) {
        run_one_cycle(run_state);
        run_state.cycles += 1;
    }
    benchmark::DoNotOptimize(run_state.coverage);
}
BENCHMARK_CAPTURE(BM_Cycle, QMP, 'Q');
BENCHMARK_CAPTURE(BM_Cycle, TELSAR, 'W');

void BM_CycleWithProgress(benchmark::State& state, char method) {
    set_up(method);
    for (auto _ : state) {
        run_one_cycle(run_state);
        run_state.cycles += 1;
        show_cycle_progress(run_state);
    }
    benchmark::DoNotOptimize(run_state.coverage);
}
BENCHMARK_CAPTURE(BM_CycleWithProgress, QMP, 'Q');
BENCHMARK_CAPTURE(BM_CycleWithProgress, TELSAR, 'W');

void BM_ProgressLine(benchmark::State& state) {
    set_up('Q');
    for (auto _ : state) {
        run_state.cycles += 1;
        show_cycle_progress(run_state);
    }
}
BENCHMARK(BM_ProgressLine);

}  // namespace

BENCHMARK_MAIN();
