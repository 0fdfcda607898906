// A scenario's result as rows of the study's table: what the cycles'
// observer saw, turned into shares with their Monte Carlo standard errors.
#ifndef TAVREK_STUDY_RECORDS_H
#define TAVREK_STUDY_RECORDS_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "study/design.h"
#include "study/entry.h"

// Per-cycle counts of one scenario, filled by the observer on the thread
// that runs it. Only the cycles after the chart (cycle 1 on) are counted.
struct CycleTally {
    int16_t step_month = 0;  // 1 .. 12: the first month of a step; 0 none
    double step_size = 0.0;  // the true index's factor at the step
    bool find_step = false;  // take the step from the chart's months (scenario files)
    int64_t cycles = 0;
    int64_t period_bad[plotted_period_slots] = {};   // q5 > 1.0: the bad-month tune
    int64_t period_good[plotted_period_slots] = {};  // q95 <= 1.0: the good-month tune
    // Sums and sums of squares of the cycle's counts of its 12 months.
    enum : int { Below, Within, Above, Bad, Good, Kinds };
    int64_t sum[Kinds] = {}, sum_squares[Kinds] = {};
    // Months from the step to the first bad month: 0 .. 11, and 12 for none.
    int64_t delay[plotted_period_slots + 1] = {};
    std::atomic<int64_t>* cycles_seen = nullptr;  // for the progress bar; may be null
};

// The observer, with a CycleTally as its context.
void tally_cycle(void* context, int32_t cycle, const PeriodBox* boxes, int count);

// The table's header row, without its line end.
const std::string& study_csv_header();

// The rows of one scenario (12 months and "all"), each ending in '\n'.
// `number` is the scenario's 1-based place in the study.
std::string scenario_rows(int64_t number, const StudyScenario& scenario,
                          const ScenarioRunResult& result, const CycleTally& tally, int32_t cycles);

// Rows a record holds; its last row's period field is "all".
inline constexpr int rows_per_scenario = plotted_period_slots + 1;

// The scenario number of a row (its first field), or -1 when the row is not
// one.
int64_t row_scenario(const std::string& row);

// A field of a row by its header name; "" when missing.
std::string row_field(const std::string& row, const std::string& column);

#endif
