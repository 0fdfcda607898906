// libFuzzer target: any bytes as the scenario file of a batch run. The real
// dialogue, history periods, chart, cycles and summary read it through the
// batch answer reader. Whatever the file holds, the settings and periods stay within their limits
// and every run file ends on a whole line (the summary's last one aside).
//
// A form feed, where there is one, ends the scenario file: the bytes after it
// are the method parameter file of the run (both methods), whose constants
// reach the estimators and the chart unchecked.
//
// The run goes through the non-interactive entry: the trainer's own phases
// from the dialogue to the summary, one cycle, no screen, files in memory.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rundriver/scenario_run.h"
#include "scenario/records.h"

namespace {

void fail(const char* what, double value) {
    std::fprintf(stderr, "batch answers: %s (%.17g)\n", what, value);
    std::abort();
}

void check_scenario(const Scenario& s) {
    if (s.method != 'Q' && s.method != 'W') fail("method", s.method);
    if (s.distribution != 'P' && s.distribution != 'G') fail("distribution", s.distribution);
    if (s.window_width < 1 || s.window_width > 12) fail("window width", s.window_width);
    if (!(s.expectancy_factor >= 0.001 && s.expectancy_factor <= 1.0))
        fail("expectancy factor", s.expectancy_factor);
    if (!(s.signal_speed >= 0.0 && s.signal_speed <= 2.0)) fail("signal speed", s.signal_speed);
    if (s.history_count < 0 || s.history_count > s.window_width - 1)
        fail("history count", s.history_count);
}

// Rows the run filled are within the limits; the rest are untouched.
void check_periods(const Scenario& s, const PeriodTable& t) {
    const int rows = s.history_count + plotted_period_slots;
    for (int r = 0; r < rows; ++r) {
        const bool untouched =
            t.expectancy[r] == 0.0 && t.true_index[r] == 0.0 && t.defects[r] == 0.0;
        if (untouched) continue;
        if (!(t.expectancy[r] >= 0.0 && t.expectancy[r] <= 999.0))
            fail("expectancy", t.expectancy[r]);
        if (!(t.true_index[r] >= 0.1 && t.true_index[r] <= 6.0))
            fail("true index", t.true_index[r]);
        // The Gamma draw refuses a shape of 0 with -1 (and its message).
        const bool refused =
            s.distribution == 'G' && t.expectancy[r] == 0.0 && t.defects[r] == -1.0;
        if (!refused && !(t.defects[r] >= 0.0 && std::isfinite(t.defects[r])))
            fail("defects", t.defects[r]);
    }
}

// The summary's last line has no line feed; every other line is whole.
void check_whole_lines(const std::string& text, const char* last_line) {
    if (text.empty() || text.back() == '\n') return;
    const size_t start = text.rfind('\n') + 1;
    if (last_line == nullptr || text.compare(start, std::strlen(last_line), last_line) != 0)
        fail("run file ends within a line", 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* split =
        size > 0 ? static_cast<const uint8_t*>(std::memchr(data, '\f', size)) : nullptr;
    const size_t scenario_size = split != nullptr ? static_cast<size_t>(split - data) : size;
    ScenarioRunInput input;
    input.name = "fuzz";
    input.sim.assign(reinterpret_cast<const char*>(data), scenario_size);
    if (split != nullptr) {
        input.qmp_params.assign(reinterpret_cast<const char*>(split + 1), size - scenario_size - 1);
        input.telsar_params = input.qmp_params;
    }
    input.cycles = 1;
    input.calendar_seconds = 800000000;
    const ScenarioRunResult result = run_scenario(input);
    // The seed is negative when the dialogue hands it over; the draws then own it.
    check_scenario(result.scenario);
    if (result.scenario.startup_seed >= 0) fail("seed", result.scenario.startup_seed);
    check_periods(result.scenario, result.periods);
    check_whole_lines(result.out, " Precision +/-");
    check_whole_lines(result.win, nullptr);
    return 0;
}
