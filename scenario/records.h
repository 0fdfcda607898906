// The run's shared records: the scenario of this run, its period table, the
// latest rating, the coverage counts, and the numeric state that the chart
// periods and the cycles share (generator, caches, method constants, TELSAR
// floor). The trainer's one run is `run_state`; the run driver fills it, the
// chart and the summary read and extend it.
#ifndef TAVREK_SCENARIO_RECORDS_H
#define TAVREK_SCENARIO_RECORDS_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "estimators/estimators.h"  // EstimatorsState
#include "estimators/rating.h"      // Rating
#include "estimators/records.h"     // Period, PeriodTable
#include "scenario/record_file.h"
#include "variates/variates.h"  // VariatesState

enum class InputMode : uint8_t { Keyboard, Batch };

// A file name: a base name of at most 8 characters plus its extension. While
// the picker runs the scenario name also carries the search pattern (drive,
// a directory of up to 64 characters, "*.SIM"), so the storage holds that.
inline constexpr int file_name_size = 80;

// Where the run files go and where the answers come from, and the settings the
// dialogue chose, in the order it fills them.
struct Scenario {
    InputMode input_mode = InputMode::Keyboard;
    char scenario_name[file_name_size] = "tavrek.sim";  // batch input, or the transcript
    char output_name[file_name_size] = "tavrek.out";    // detailed output
    char analysis_name[file_name_size] = "tavrek.win";  // moving-average analysis
    FILE* answer_source = nullptr;   // null: the keyboard; else the open batch file
    FILE* scenario_file = nullptr;   // transcript being written (keyboard input only)
    FILE* output_file = nullptr;     // null when opening failed
    FILE* analysis_file = nullptr;   // null when opening failed
    char method = 'W';               // 'Q' = QMP, 'W' = TELSAR
    char distribution = 'P';         // 'P' = Poisson, 'G' = standardized Gamma
    int16_t seed = 0;                // negative after the dialogue; the generator then owns it
    int16_t startup_seed = 0;        // the seed as the dialogue left it, kept for the records
    int16_t window_width = 6;        // 1 to 12
    double expectancy_factor = 1.0;  // 0.001 to 1.0
    double signal_speed = 1.0;       // 0.0 to 2.0
    int16_t history_count = 0;       // 0 to window_width - 1
};

// Number of plotted periods and chart columns: 12 in every run.
inline constexpr int16_t plotted_period_slots = 12;

// Where the true index fell against the rated interval. "Within" is never
// stored: it is total - above - below.
struct CoverageCounts {
    int32_t total = 0;  // periods counted, rated or not
    int32_t above = 0;  // q5 available and greater than the true index
    int32_t below = 0;  // q95 available and smaller than the true index
    int32_t period_above[plotted_period_slots] = {};  // per plotted period, for the cycles
    int32_t period_below[plotted_period_slots] = {};
    int32_t period_total[plotted_period_slots] = {};
};

// The latest answer of the dialogue or the chart (typed field or batch line).
inline constexpr int answer_line_size = 256;

// Identifies one of the three run files, for the writers below.
enum class RunFile : uint8_t { Scenario, Output, Analysis };

// The numeric state of one run, which the variates and the estimators take
// by reference.
struct RunNumerics {
    VariatesState variates;
    EstimatorsState estimators;
};

// Where a cycle gathers its windows and their ratings, kept with the run so
// that a cycle does not build them afresh.
struct CycleScratch {
    RatingWindow windows[period_rows];
    Rating ratings[period_rows];
};

// One plotted period's box in one pass (the chart, or one cycle).
struct PeriodBox {
    double true_index = 0.0;
    double q5 = -1.0, q95 = -1.0;  // -1.0: no box (period not rated)
    bool rated = false;            // symb 'X'
};

// Called once for the chart (cycle 0) and after every completed cycle
// (1, 2, ...), with the plotted periods' boxes of that pass, in order.
// May be null. Called on the thread that runs the scenario.
using CycleObserverFn = void (*)(void* context, int32_t cycle, const PeriodBox* boxes, int count);

// How the run meets the outside. The trainer's run has the screen, the
// keyboard and the speaker; a run without them shows, sounds and waits for
// nothing, takes its method parameters from memory and answers "Maximum
// Cycles ?" with `cycles`.
struct RunOutside {
    bool screen = true;
    int32_t cycles = 5000;
    const std::string* qmp_params = nullptr;  // QMP-PARM.SET's bytes; null: the file
    const std::string* telsar_params = nullptr;
    CycleObserverFn observer = nullptr;
    void* observer_context = nullptr;
    // Threads for the cycles; 0: TAVREK_THREADS or the cores with a screen,
    // one without (runs without a screen run side by side).
    int threads = 0;
};

// The run's records, all in one place.
struct RunState {
    Scenario scenario = {};
    PeriodTable periods = {};  // rows 0 .. history_count-1 history, then the plotted rows
    Rating rating = {};        // the period rated last
    CoverageCounts coverage = {};
    int16_t plotted_count = 0;  // set to 12 by the run sequence before the dialogue
    char answer_line[answer_line_size] = {};
    int32_t clock_now = 0;     // calendar seconds read for the output file's date stamp
    RecordFile files[3] = {};  // the run files' writing state, indexed by RunFile
    RunNumerics numerics;
    CycleScratch cycle_scratch;
    int16_t plotted_entered = 0;    // plotted periods entered before the chart's end or a quit
    CoverageCounts chart_coverage;  // the chart's counts, kept when the cycles start theirs
    int32_t max_cycles = 5000;      // the answer to "Maximum Cycles ?"
    int32_t cycles = 0;             // completed cycles
    int32_t elapsed = 0;            // seconds of the cycles, summed from the stopwatch
    RunOutside outside;
};

extern RunState run_state;

// Tests only: every record back to its start-up value (open files are left
// alone; close them first).
void run_state_reset_for_tests();

// A period's simulated nonconformances for the run's distribution, drawn from
// the run's generator: a Poisson count, or a standardized Gamma variate, with
// this mean. History, chart and cycles draw them alike.
double simulate_defects(RunState& run, double mean);

// A typed expectancy whose entered value the transcript's "%6.2lf" records as
// 0.00 becomes 0.0: its replay reads a period without expectancy, which has no
// true-index line, so the run itself must be one. True when it was changed.
// Batch answers are taken as the file carries them and never change.
bool expectancy_as_recorded(const RunState& run, double& expectancy);

// ---------------------------------------------------------------- run-file writers

// Writes one formatted record to the run file if it is open, else nothing,
// as record_file_printf: each record reaches the file system at once, and a
// record that cannot be written whole ends the file at the record before
// (said at once and at exit, status 5). Returns the count written, or -1 when
// the file is not open or the write failed.
int run_file_printf(RunState& run, RunFile which, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The stream of a run file (null when it is not open), its name, and its
// writing state.
FILE* run_file_stream(RunState& run, RunFile which);
const char* run_file_name(const RunState& run, RunFile which);
RecordFile& run_file_record(RunState& run, RunFile which);

// The run file could not be created under its name nor the default one, so
// the run goes on without it; remembered for the report at exit.
void run_file_open_failed(RunState& run, RunFile which, int error);

// Closes the run file if it is open; a failed close is remembered.
void run_file_close(RunState& run, RunFile which);

// Closes every run file still open and the batch input, then writes one line
// on stderr for each run file that could not be created or lost records,
// naming it:
//   "tavrek: creating <name> failed: <reason>"
//   "tavrek: writing <name> failed: <reason>; it ends at its last whole record"
// The exit path calls it once; safe to call again (nothing left to do).
void run_files_close_and_report(RunState& run);

#endif
