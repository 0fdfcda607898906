/*
 * Holds the record of the trainer's run and joins its three run files to the record-file module.
 * The open streams and the names live in the run's Scenario, the writing state in its `files`
 * array, and run_file_record ties the two together. Printing, closing and a failed opening all
 * pass through that join. At exit the files are closed before the report is made, so that a failed
 * close is still in it.
 */
#include "scenario/records.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "variates/variates.h"

constinit RunState run_state{};

void run_state_reset_for_tests() {
    run_state = RunState{};
    record_files_reset_for_tests();
}

namespace {

FILE*& stream_of(RunState& run, RunFile which) {
    Scenario& s = run.scenario;
    switch (which) {
        case RunFile::Scenario:
            return s.scenario_file;
        case RunFile::Output:
            return s.output_file;
        case RunFile::Analysis:
            return s.analysis_file;
    }
    return s.analysis_file;  // not reached: the switch covers every file
}

}  // namespace

FILE* run_file_stream(RunState& run, RunFile which) { return stream_of(run, which); }

const char* run_file_name(const RunState& run, RunFile which) {
    const Scenario& s = run.scenario;
    switch (which) {
        case RunFile::Scenario:
            return s.scenario_name;
        case RunFile::Output:
            return s.output_name;
        case RunFile::Analysis:
            return s.analysis_name;
    }
    return "";
}

// Sets the stream and name pointers afresh at each call, so they point into this run even after a
// RunState was copied or reset. The values of RunFile are the indexes into `files`.
RecordFile& run_file_record(RunState& run, RunFile which) {
    RecordFile& f = run.files[static_cast<int>(which)];
    f.stream = &stream_of(run, which);
    f.name = run_file_name(run, which);
    return f;
}

int run_file_printf(RunState& run, RunFile which, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = record_file_vprintf(run_file_record(run, which), format, args);
    va_end(args);
    return written;
}

void run_file_open_failed(RunState& run, RunFile which, int error) {
    record_file_open_failed(run_file_record(run, which), error);
}

void run_file_close(RunState& run, RunFile which) {
    record_file_close(run_file_record(run, which));
}

void run_files_close_and_report(RunState& run) {
    for (RunFile which : {RunFile::Scenario, RunFile::Output, RunFile::Analysis})
        run_file_close(run, which);
    Scenario& s = run.scenario;
    if (s.answer_source != nullptr) {
        std::fclose(s.answer_source);  // read only: nothing to lose
        // Null from here on, so a second call does not close the stream twice.
        s.answer_source = nullptr;
    }
    record_files_report();
}

double simulate_defects(RunState& run, double mean) {
    Scenario& s = run.scenario;
    VariatesState& v = run.numerics.variates;
    if (s.distribution == 'P') return static_cast<double>(poisson_count(v, mean, s.seed));
    return GAMSUM(v, mean, s.seed);
}

// The expectancy comes in with the factor applied, so the factor is divided out before the text is
// made. With factor 1, 0.004 is recorded as 0.00 and becomes 0; 0.006 is recorded as 0.01 and
// stays.
bool expectancy_as_recorded(const RunState& run, double& expectancy) {
    const Scenario& s = run.scenario;
    if (s.answer_source != nullptr || !(expectancy > 0.0)) return false;
    char recorded[64];
    std::snprintf(recorded, sizeof recorded, "%6.2lf", expectancy / s.expectancy_factor);
    if (std::strtod(recorded, nullptr) * s.expectancy_factor > 0.0) return false;
    expectancy = 0.0;
    return true;
}
