// The end of a run: the chart's coverage counts and its screen print, the
// non-graphical cycles that repeat the scenario, and the summary with the
// reminders and the exit.
#ifndef TAVREK_SUMMARY_SUMMARY_H
#define TAVREK_SUMMARY_SUMMARY_H

#include <cstdint>

#include "scenario/records.h"

struct TextWindow;

// A file the summary writes beside the output file; its name and writing
// state stay to the exit, which reports a failure.
struct SummaryFile {
    FILE* stream = nullptr;
    char name[file_name_size + 16] = {};  // the output file's name, and "-coverage.svg"
    RecordFile record = {};
};

// The screen of the cycle phase and the files beside the output file, kept
// for the summary.
struct SummaryState {
    TextWindow* window = nullptr;  // the cycles' window, current to the end
    int16_t progress_row = 0;      // window row of the progress line
    SummaryFile table = {};        // the coverage table, NAME.csv
    SummaryFile plot = {};         // the coverage plot, NAME-coverage.svg
};

extern SummaryState summary;
void summary_reset_for_tests();

// The chart's last screen: its coverage counts (in the output file too) and
// the screen print, then text mode. Without a screen only the counts' lines.
void end_of_display(RunState& run);

// Repeats the scenario without drawing until the maximum or a key (the
// maximum alone without a screen).
void run_cycles(RunState& run);

// One cycle: every period drawn afresh, every plotted period rated and
// counted. And the progress line that follows each cycle.
void run_one_cycle(RunState& run);
void show_cycle_progress(const RunState& run);

// The summary on the screen and in the output file, the coverage files
// beside it, and the run files closed.
void write_summary(RunState& run);

// The last screen: "Press Any Key to Exit TAVREK...", then the reminders of
// the files the run created.
void show_reminders(RunState& run);

// Counts one period: its true index against the rated interval (-1.0 ends
// mean no interval). `period` 0-11 also counts per plotted period; -1 only
// overall.
void count_coverage(CoverageCounts& counts, int period, double true_index, double q5, double q95);

// Percentages of a count triple: below, within, above. Within never goes
// below 0 (rounding of the other two could make it a tiny negative number).
struct CoverageShares {
    double below = 0.0, within = 0.0, above = 0.0;
};
// The order in which within is left over: a plotted period's row takes
// 100 - below - above, the overall shares of the cycles 100 - above - below.
// The two differ in the last bit, which shows at half-way values such as
// 26.175.
enum class WithinOrder : uint8_t { PerPeriod, Overall };
CoverageShares coverage_shares(int32_t below, int32_t above, int32_t total, WithinOrder order);
// Precision of a share p after `cycles` cycles: sqrt((100 - p) / cycles * p).
double coverage_precision(double p, int32_t cycles);

#endif
