/*
 * Replays one scenario held in strings and gives its files back as bytes. The answers go in as a
 * memory stream, and the two run files are memory streams whose second descriptors are kept for
 * reading them afterwards. The order is fixed: open the streams, run, close them, look for losses,
 * then take the bytes. The state lives in a RunState made for this call, which points into the
 * input rather than copying it, so the input must stay unchanged until the return.
 */
#include "rundriver/scenario_run.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "rundriver/rundriver.h"
#include "scenario/memory_file.h"
#include "summary/coverage_files.h"

namespace {

// The context is the address of the input's calendar_seconds, so each reading in a run gives the
// same second.
int64_t given_clock(const void* context) { return *static_cast<const int64_t*>(context); }

}  // namespace

ScenarioRunResult run_scenario(const ScenarioRunInput& input) {
    ScenarioRunResult result;
    // A run's records are large for a thread's stack.
    const auto owned = std::make_unique<RunState>();
    RunState& run = *owned;
    run.outside.screen = false;
    run.outside.cycles = input.cycles;
    run.outside.qmp_params = &input.qmp_params;
    run.outside.telsar_params = &input.telsar_params;
    run.outside.observer = input.observer;
    run.outside.observer_context = input.observer_context;
    run.outside.threads = input.threads;
    VariatesState& v = run.numerics.variates;
    v.console = variates_console_none;
    v.clock = given_clock;
    v.clock_context = &input.calendar_seconds;

    // The names the picker and the file dialogue's defaults give a batch run.
    Scenario& s = run.scenario;
    s.input_mode = InputMode::Batch;
    char base[base_name_length + 1];
    base_name_of(input.name.c_str(), base);
    // An empty base would leave bare extensions as names. A base of "demo" gives demo.sim,
    // demo.out and demo.win.
    if (base[0] == '\0') std::snprintf(base, sizeof base, "tavrek");
    std::snprintf(s.scenario_name, sizeof s.scenario_name, "%s.sim", base);
    std::snprintf(s.output_name, sizeof s.output_name, "%s.out", base);
    std::snprintf(s.analysis_name, sizeof s.analysis_name, "%s.win", base);
    int out_kept = -1, win_kept = -1;
    s.answer_source = memory_file_open(input.sim);
    s.output_file = memory_file_open("", &out_kept);
    s.analysis_file = memory_file_open("", &win_kept);
    // Must be set before the first record is written. It keeps these files off the process-wide
    // list in record_file.cpp, which parallel runs would share, and turns off the test for a lost
    // name, which a nameless memory file would fail.
    for (RecordFile& f : run.files) f.in_memory = true;  // this run reports its own files

    if (s.answer_source == nullptr || s.output_file == nullptr || s.analysis_file == nullptr) {
        result.status = 5;  // nowhere to write the run files
    } else {
        const RunEnd end = run_from_dialogue(run);
        result.status = end == RunEnd::QuitOnChart ? 1 : 0;
    }
    run_file_close(run, RunFile::Scenario);
    run_file_close(run, RunFile::Output);
    run_file_close(run, RunFile::Analysis);
    if (s.answer_source != nullptr) std::fclose(s.answer_source);
    // Cleared before the settings are copied into the result, which would otherwise carry a
    // pointer to a closed stream.
    s.answer_source = nullptr;
    // Looked at after the closes, because a close flushes and can itself mark a file lost. A loss
    // overrides the status 1 of a quit.
    for (const RecordFile& f : run.files)
        if (f.lost) result.status = 5;

    // Taken after a failure too: this closes the kept descriptors, and one still at -1 gives an
    // empty string.
    result.out = memory_file_take(out_kept);
    result.win = memory_file_take(win_kept);
    if (run_file_record(run, RunFile::Output).opened && result.status != 5) {
        const CoverageReport report = coverage_report(run);
        result.coverage_csv = coverage_csv(report);
        result.coverage_svg = coverage_svg(report);
    }
    result.scenario = s;
    result.periods = run.periods;
    result.plotted_entered = run.plotted_entered;
    result.chart_coverage = run.chart_coverage;
    result.cycle_coverage = run.coverage;
    result.cycles_done = run.cycles;
    return result;
}
