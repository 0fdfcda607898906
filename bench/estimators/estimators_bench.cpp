// rate_period alone and one non-graphical cycle as the summary runs it:
// 3 history and 12 plotted periods drawn afresh, window 6, every plotted
// period rated. Target: a cycle in at most 8 us for either method.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "estimators/estimators.h"
#include "tests/estimators/context.h"
#include "tests/variates/context.h"
#include "variates/variates.h"

namespace {

constexpr int history_count = 3;
constexpr int plotted_count = 12;
constexpr int window_width = 6;

// A scenario with a mix of small and large expectancies and a shift of the
// true index half way.
PeriodTable make_table() {
    // Entries 0 to 2 are the history rows, entries 3 to 14 the plotted ones. All are above 0, so
    // every plotted period is rated.
    static constexpr double expectancy[history_count + plotted_count] = {
        4, 10, 25, 4, 10, 25, 40, 6, 12, 4, 10, 25, 40, 6, 12};
    static constexpr double true_index[history_count + plotted_count] = {
        1, 1, 1, 1, 1, 1, 1.2, 1.2, 0.8, 1.5, 1.5, 1.5, 2, 1, 1};
    PeriodTable t;
    for (int r = 0; r < history_count + plotted_count; ++r) {
        t.expectancy[r] = expectancy[r];
        t.true_index[r] = true_index[r];
    }
    return t;
}

struct Counts {
    int32_t total = 0, above = 0, below = 0;
};

// Draws all the rows anew and rates the plotted ones in the same pass. History rows are drawn but
// not rated; they fill the windows of the first plotted periods. `seed` and `counts` carry on from
// call to call.
void run_cycle(PeriodTable& t, char method, int16_t& seed, Rating& rating, Counts& counts) {
    for (int r = 0; r < history_count; ++r)
        t.defects[r] = poisson_count(variates, t.true_index[r] * t.expectancy[r], seed);
    for (int r = history_count; r < history_count + plotted_count; ++r) {
        t.defects[r] = poisson_count(variates, t.true_index[r] * t.expectancy[r], seed);
        if (t.expectancy[r] > 0.0) {
            // The window ends at row r and is shorter near the start: r = 3 gives n = 4, rows 0 to
            // 3; r = 14 gives n = 6, rows 9 to 14.
            const int n = std::min(r + 1, window_width);
            rate_period(estimators, static_cast<int16_t>(n), &t.defects[r - n + 1],
                        &t.expectancy[r - n + 1], method, rating);
        } else {
            rating.q5 = rating.q95 = -1.0;
        }
        counts.total += 1;
        // -1.0 means no interval, so it must be excluded before the comparison.
        if (rating.q5 != -1.0 && t.true_index[r] < rating.q5) counts.above += 1;
        if (rating.q95 != -1.0 && t.true_index[r] > rating.q95) counts.below += 1;
    }
}

// The same six rows are rated in each iteration, so no drawing of counts enters the time.
void BM_RatePeriod(benchmark::State& state, char method) {
    estimators_reset_for_tests();
    const double defects[6] = {3, 5, 2, 4, 6, 9};
    const double expectancy[6] = {4, 4, 4, 4, 4, 4};
    Rating rating;
    for (auto _ : state) {
        rate_period(estimators, 6, defects, expectancy, method, rating);
        benchmark::DoNotOptimize(rating);
    }
}
// The middle argument is only the label in the report; the last one is passed on as `method`.
BENCHMARK_CAPTURE(BM_RatePeriod, QMP, 'Q');
BENCHMARK_CAPTURE(BM_RatePeriod, TELSAR, 'W');

void BM_Cycle(benchmark::State& state, char method) {
    variates_reset_for_tests();
    estimators_reset_for_tests();
    PeriodTable t = make_table();
    // Set once, outside the loop, so that the draws run on from one iteration to the next.
    int16_t seed = -1;
    Rating rating;
    Counts counts;
    for (auto _ : state) {
        run_cycle(t, method, seed, rating, counts);
        benchmark::DoNotOptimize(counts);
    }
}
BENCHMARK_CAPTURE(BM_Cycle, QMP, 'Q');
BENCHMARK_CAPTURE(BM_Cycle, TELSAR, 'W');

}  // namespace

BENCHMARK_MAIN();
