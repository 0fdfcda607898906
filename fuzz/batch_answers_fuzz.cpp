// libFuzzer target: any bytes as the scenario file of a batch run. The real
// dialogue, history periods and chart read it through the batch answer reader
// on an emulated PC with a silent host, up to the chart's end-of-display key.
// Whatever the file holds, the settings and periods stay within their limits
// and every run file ends on a whole line.
//
// A form feed, where there is one, ends the scenario file: the bytes after it
// are the method parameter file of the run (both methods), whose constants
// reach the estimators and the chart unchecked.
//
// The run never returns by itself (it ends in an exit, or waits for a key the
// file cannot give), so the host takes the run back at its first key wait or
// exit with a longjmp. Everything the run leaves behind is process-wide state
// that the next input resets, and the run files are closed here.
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chart/chart.h"
#include "chart/period_chart.h"
#include "estimators/estimators.h"
#include "fuzz/fuzz_dir.h"
#include "graphics/graphics.h"
#include "pc/pc.h"
#include "rundriver/rundriver.h"
#include "scenario/answers.h"
#include "scenario/records.h"
#include "summary/screen_print.h"
#include "summary/summary.h"
#include "tests/support/fake_host.h"
#include "textwin/textwin.h"
#include "variates/variates.h"

namespace {

std::jmp_buf back_to_harness;

// No keys (the first key wait, or an exit, ends the run), and a virtual
// clock that moves a second a poll: a wait for the clock ends at its next.
class FuzzHost final : public FakeHost {
  public:
    FuzzHost() {
        clock_step_us = 1000000;
        calendar_at_zero = 800000000;
    }
    void wait_for_key() override { std::longjmp(back_to_harness, 1); }
    void idle() override { std::longjmp(back_to_harness, 1); }
    void on_exit(int) override { std::longjmp(back_to_harness, 2); }
};

FuzzHost host;
bool dialogue_done = false;  // the settings are final from here on

[[noreturn]] void fail(const char* what, double value) {
    std::fprintf(stderr, "batch answers: %s (%.17g)\n", what, value);
    std::abort();
}

// The seed is negative when the dialogue hands it over; the draws then own it.
void check_scenario(bool before_draws) {
    const Scenario& s = run_state.scenario;
    if (s.method != 'Q' && s.method != 'W') fail("method", s.method);
    if (s.distribution != 'P' && s.distribution != 'G') fail("distribution", s.distribution);
    if (before_draws && s.seed >= 0) fail("seed", s.seed);
    if (s.window_width < 1 || s.window_width > 12) fail("window width", s.window_width);
    if (!(s.expectancy_factor >= 0.001 && s.expectancy_factor <= 1.0))
        fail("expectancy factor", s.expectancy_factor);
    if (!(s.signal_speed >= 0.0 && s.signal_speed <= 2.0)) fail("signal speed", s.signal_speed);
    if (s.history_count < 0 || s.history_count > s.window_width - 1)
        fail("history count", s.history_count);
}

// Rows the run filled are within the limits; the rest are untouched.
void check_periods() {
    const PeriodTable& t = run_state.periods;
    const int rows = run_state.scenario.history_count + plotted_period_slots;
    for (int r = 0; r < rows; ++r) {
        const bool untouched =
            t.expectancy[r] == 0.0 && t.true_index[r] == 0.0 && t.defects[r] == 0.0;
        if (untouched) continue;
        if (!(t.expectancy[r] >= 0.0 && t.expectancy[r] <= 999.0))
            fail("expectancy", t.expectancy[r]);
        if (!(t.true_index[r] >= 0.1 && t.true_index[r] <= 6.0))
            fail("true index", t.true_index[r]);
        // The Gamma draw refuses a shape of 0 with -1 (and its message).
        const bool refused = run_state.scenario.distribution == 'G' && t.expectancy[r] == 0.0 &&
                             t.defects[r] == -1.0;
        if (!refused && !(t.defects[r] >= 0.0 && std::isfinite(t.defects[r])))
            fail("defects", t.defects[r]);
    }
}

void check_whole_lines(const char* name) {
    std::FILE* f = std::fopen(name, "rb");
    if (f == nullptr) fail("run file missing", 0);
    int last = '\n', c = 0;
    while ((c = std::fgetc(f)) != EOF) last = c;
    std::fclose(f);
    if (last != '\n') fail("run file ends within a line", 0);
}

void reset_everything() {
    pc_power_on(&host);
    host = FuzzHost();  // its clock and logs
    textwin_reset_for_tests();
    graphics_reset_for_tests();
    screen_print_reset_for_tests();
    chart_reset_for_tests();
    summary_reset_for_tests();
    rundriver_reset_for_tests();  // the run's numeric state too
    // As the program connects them: the Gamma message on the screen, the
    // calendar from the PC.
    VariatesState& v = run_state.numerics.variates;
    v.console = [](const char* text) { console_write(text); };
    v.clock = [](const void*) { return pc_calendar_seconds(); };
}

// The run sequence from the dialogue on, as a batch run takes it after the
// picker and the file names.
[[noreturn]] void run_from_dialogue() {
    Scenario& s = run_state.scenario;
    win_word_wrap = 1;
    win_init();
    rundriver.parameter_window =
        win_open(0, 0, 23, 78, 0, 2, 1, 0, 2, " KORVA Charting Parameters ", 0, 2, "", 0, 2);
    run_state.plotted_count = plotted_period_slots;
    s.method = 'W';
    run_parameter_dialogue();
    dialogue_done = true;
    check_scenario(true);
    write_scenario_header();
    write_output_header();
    write_analysis_header();
    if (s.history_count != 0) enter_history_periods();
    if (s.method == 'Q')
        run_file_printf(RunFile::Output,
                        " truei  defct  exptc  q95   q5    best  pavg  indx symb "
                        "pvar   bvar   pfac\n");
    else
        run_file_printf(RunFile::Output,
                        " truei  defct  exptc  q95   q5    best  pavg  indx symb "
                        "pvar   bvar  Cpoint\n");
    check_periods();
    win_clear(rundriver.parameter_window);
    chart_display();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_enter_private_dir();
    const auto* split =
        size > 0 ? static_cast<const uint8_t*>(std::memchr(data, '\f', size)) : nullptr;
    const size_t scenario_size = split != nullptr ? static_cast<size_t>(split - data) : size;
    fuzz_write_file("fuzz.sim", data, scenario_size);
    if (split != nullptr) {
        fuzz_write_file("QMP-PARM.SET", split + 1, size - scenario_size - 1);
        fuzz_write_file("TELSPARM.SET", split + 1, size - scenario_size - 1);
    } else {
        std::remove("QMP-PARM.SET");
        std::remove("TELSPARM.SET");
    }
    reset_everything();
    dialogue_done = false;

    Scenario& s = run_state.scenario;
    s.input_mode = InputMode::Batch;
    std::snprintf(s.scenario_name, sizeof s.scenario_name, "fuzz.sim");
    std::snprintf(s.output_name, sizeof s.output_name, "fuzz.out");
    std::snprintf(s.analysis_name, sizeof s.analysis_name, "fuzz.win");
    s.answer_source = std::fopen("fuzz.sim", "r");
    s.output_file = std::fopen("fuzz.out", "w");
    s.analysis_file = std::fopen("fuzz.win", "w");
    if (s.answer_source == nullptr || s.output_file == nullptr || s.analysis_file == nullptr)
        fail("cannot open the run files", 0);

    if (setjmp(back_to_harness) == 0) run_from_dialogue();

    if (dialogue_done) {
        check_scenario(false);
        check_periods();
    }
    run_files_close_and_report();
    check_whole_lines("fuzz.out");
    check_whole_lines("fuzz.win");
    textwin_reset_for_tests();
    pc.host = nullptr;  // the exit net at the end of the process must not jump here
    return 0;
}
