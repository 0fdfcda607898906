#include "scenario/records.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include "variates/variates.h"

constinit RunState run_state{};

void run_state_reset_for_tests() { run_state = RunState{}; }

namespace {

FILE*& stream_of(RunFile which) {
    Scenario& s = run_state.scenario;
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

void remember_fault(RunFile which, int error) {
    int& slot = run_state.faults.error[static_cast<int>(which)];
    if (slot == 0) slot = error != 0 ? error : EIO;
}

}  // namespace

FILE* run_file_stream(RunFile which) { return stream_of(which); }

const char* run_file_name(RunFile which) {
    const Scenario& s = run_state.scenario;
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

int run_file_printf(RunFile which, const char* format, ...) {
    FILE* f = stream_of(which);
    if (f == nullptr) return -1;
    errno = 0;
    va_list args;
    va_start(args, format);
    const int written = std::vfprintf(f, format, args);
    va_end(args);
    // One record at a time reaches the file system, so nothing already
    // written is lost when the program is killed or its window closed.
    const bool flushed = std::fflush(f) == 0;
    if (written < 0 || !flushed || std::ferror(f)) {
        remember_fault(which, errno);
        return -1;
    }
    return written;
}

void run_file_open_failed(RunFile which, int error) {
    int& slot = run_state.faults.open_error[static_cast<int>(which)];
    if (slot == 0) slot = error != 0 ? error : EIO;
}

void run_file_close(RunFile which) {
    FILE*& f = stream_of(which);
    if (f == nullptr) return;
    errno = 0;
    const bool had_error = std::ferror(f) != 0;
    const bool closed = std::fclose(f) == 0;
    f = nullptr;
    if (had_error || !closed) remember_fault(which, errno);
}

void run_files_close_and_report() {
    run_file_close(RunFile::Scenario);
    run_file_close(RunFile::Output);
    run_file_close(RunFile::Analysis);
    Scenario& s = run_state.scenario;
    if (s.answer_source != nullptr) {
        std::fclose(s.answer_source);  // read only: nothing to lose
        s.answer_source = nullptr;
    }
    for (RunFile which : {RunFile::Scenario, RunFile::Output, RunFile::Analysis}) {
        int& open_error = run_state.faults.open_error[static_cast<int>(which)];
        if (open_error != 0) {
            std::fprintf(stderr, "tavrek: creating %s failed: %s\n", run_file_name(which),
                         std::strerror(open_error));
            open_error = 0;
        }
        int& error = run_state.faults.error[static_cast<int>(which)];
        if (error == 0) continue;
        std::fprintf(stderr, "tavrek: writing %s failed: %s\n", run_file_name(which),
                     std::strerror(error));
        error = 0;
    }
}

double simulate_defects(double mean) {
    Scenario& s = run_state.scenario;
    if (s.distribution == 'P') return static_cast<double>(poisson_count(mean, s.seed));
    return GAMSUM(mean, s.seed);
}
