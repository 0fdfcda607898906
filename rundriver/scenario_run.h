// The non-interactive entry: one scenario run exactly as the trainer's batch
// replay of its .sim file, with no screen, no drawing, no sound and no files
// on disk, through the trainer's own phases.
#ifndef TAVREK_RUNDRIVER_SCENARIO_RUN_H
#define TAVREK_RUNDRIVER_SCENARIO_RUN_H

#include <cstdint>
#include <string>

#include "estimators/rating.h"  // Rating
#include "scenario/records.h"   // Scenario, PeriodTable, CoverageCounts, PeriodBox, CycleObserverFn

struct ScenarioRunInput {
    std::string name =
        "tavrek";     // base name, as the picker gives it (names the run files in their headers)
    std::string sim;  // the bytes of a .sim file, replayed as the trainer's batch input
    std::string qmp_params;        // bytes of QMP-PARM.SET in the scenario's folder; empty: none
    std::string telsar_params;     // bytes of TELSPARM.SET; empty: none
    int32_t cycles = 5000;         // cycles to run, 1..250000, taken as given (the trainer's
                                   // dialogue clamps its answer to 100..250000 first)
    int64_t calendar_seconds = 0;  // the clock for the .out's date stamp and the stopwatch
    CycleObserverFn observer = nullptr;
    void* observer_context = nullptr;
    // Threads for the cycles: one, for scenarios run side by side; more run
    // them ahead in blocks with the same digits (not with an observer).
    int threads = 1;
};

struct ScenarioRunResult {
    int status = 0;  // the trainer's exit status for this replay (0, 1 after a quit on the chart, 5
                     // file loss)
    std::string out, win;                    // the run files' bytes, as the trainer writes them
    std::string coverage_csv, coverage_svg;  // NAME.csv and NAME-coverage.svg
    Scenario scenario;              // settings as the dialogue left them (file streams null)
    PeriodTable periods;            // history and plotted rows as entered
    int16_t plotted_entered = 0;    // plotted periods entered before the end or a quit
    CoverageCounts chart_coverage;  // the chart's counts
    CoverageCounts cycle_coverage;  // the cycles' counts
    int32_t cycles_done = 0;
};

// Runs one scenario exactly as the trainer's batch replay of `input.sim`
// (with the parameter files, answering the quit points with "continue" and
// "Maximum Cycles ?" with input.cycles), with no screen, no drawing, no sound
// and no files on disk. Thread-safe: scenarios may run on several threads at once.
ScenarioRunResult run_scenario(const ScenarioRunInput& input);

#endif
