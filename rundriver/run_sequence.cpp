#include "rundriver/rundriver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "chart/chart.h"
#include "pc/pc.h"
#include "pc/render.h"
#include "scenario/answers.h"
#include "summary/summary.h"
#include "textwin/textwin.h"

constinit RundriverState rundriver{};

void rundriver_reset_for_tests() {
    rundriver = RundriverState{};
    run_state_reset_for_tests();
}

namespace {

// Physical keys, by scan code: a letter key counts with or without Shift,
// Ctrl or Alt, which change only the character the BIOS reports.
constexpr uint8_t scan_escape = 0x01;
constexpr uint8_t scan_q = 0x10;
constexpr uint8_t scan_k = 0x25;
constexpr uint8_t scan_b = 0x30;
constexpr uint16_t port_speaker_gate = 0x61;

uint8_t scan_of(uint16_t key) { return static_cast<uint8_t>(key >> 8); }

void set_all_names(const char* base) {
    Scenario& s = run_state.scenario;
    std::snprintf(s.scenario_name, sizeof s.scenario_name, "%s", base);
    std::snprintf(s.output_name, sizeof s.output_name, "%s", base);
    std::snprintf(s.analysis_name, sizeof s.analysis_name, "%s", base);
}

// Closing comes before the exit status is final (a failed close loses
// records); the report comes after the host's last screen, on stderr. Only
// the interrupt handler's Escape ends a run in the middle; every other run
// closes its files on the way back to main.
void close_run_files_before_exit() {
    for (RunFile which : {RunFile::Scenario, RunFile::Output, RunFile::Analysis})
        run_file_close(run_state, which);
    record_files_close_all();
}

void close_run_files_at_exit() { run_files_close_and_report(run_state); }

void show_banner() {
    TextWindow*& banner = rundriver.banner_window;
    banner =
        win_open(0, 0, 23, 78, 7, 1, 1, 7, 1, " KORVA Poisson/Gamma Simulations ", 7, 1, "", 7, 1);
    win_printf(banner, 1, "\n\n\t                  TAVREK.EXE...Version 9403");
    win_printf(banner, 1, "\n\n\t              A Quality Assurance Training Tool:");
    win_printf(banner, 1, "\n\n\t         Prepared for the KORVA Quality Assurance Staff");
    win_printf(banner, 1,
               "\n\n\t     by the KORVA Statistics Group -- questions to your QA office");
}

InputMode ask_input_mode() {
    TextWindow*& mode = rundriver.mode_window;
    mode = win_open(12, 3, 4, 72, 1, 7, 1, 1, 7, "", 1, 7, "", 1, 7);
    win_printf(mode, 1, "\tWill Data be Input via K = Keyboard ? ...or");
    win_printf(mode, 1, "\n\t                       B = Batch File ?");
    win_printf(mode, 1, "\n\n\tPress the   K   or   B   key now --> ");
    for (;;) {
        const uint8_t scan = scan_of(kbd_read());
        if (scan == scan_k) return InputMode::Keyboard;
        if (scan == scan_b) return InputMode::Batch;
        win_set_cursor(3, 0);
        win_printf(mode, 1, "\tPress either K  or  B  ...Try Again --> ");
    }
}

void run_picker() {
    Scenario& s = run_state.scenario;
    TextWindow* banner = rundriver.banner_window;
    win_printf(banner, 1, "\n\n\n\t\t\tArrow Keys: Move Highlight Bar Up / Down.");
    win_printf(banner, 1, "\n\n\t\t\tReturn Key: Selects the Highlighted File.");
    win_printf(banner, 1, "\n\n\t\t\tEscape Key: Abandon BATCH Scenario Input.\n\n");
    std::snprintf(s.scenario_name, sizeof s.scenario_name, "SIM");
    pick_scenario_file(s.scenario_name, rundriver.batch_path, sizeof rundriver.batch_path);
    scr_cursor_shape(1, 0, 0);
    if (std::strcmp(s.scenario_name, "ESCKEY") == 0) {
        s.input_mode = InputMode::Keyboard;
        set_all_names("tavrek");
        return;
    }
    char base[base_name_length + 1];
    base_name_of(s.scenario_name, base);
    if (base[0] == '\0') std::snprintf(base, sizeof base, "tavrek");
    set_all_names(base);
    std::snprintf(s.scenario_name, sizeof s.scenario_name, "%s.sim", base);
}

// Waits at a quit point: true when the Q key ends the run there.
bool quit_at_point() { return scan_of(kbd_read()) == scan_q; }

// The orderly early exit of the quit points: bottom line blank, cursor on it.
int16_t quit_run(int16_t status) {
    scr_set_cursor(24, 0);
    console_put('\n');
    scr_clear_to_end(2, 0);
    return status;
}

}  // namespace

void on_interrupt() {
    pc_interrupt_ignore();  // a second request while we ask has no effect
    int16_t row = 0, column = 0;
    scr_get_cursor(row, column);
    const bool saved = pc_mode_is_graphics() && gr_page_save(0, rundriver.interrupt_screen) == 0;
    gr_write_cells(" ESC = Quit; Other Key = Continue...   ", 2, 0, 8);
    // A note that was sounding (the request came during a tune) is silent
    // while we ask, and goes on after.
    const uint8_t gate = port_in(port_speaker_gate);
    if ((gate & 0x03) != 0) port_out(port_speaker_gate, static_cast<uint8_t>(gate & ~0x03));
    if (scan_of(kbd_read()) == scan_escape) {
        gr_set_mode(3, 0, 0);
        dos_exit(1);  // the exit closes the run files with every line written so far
    }
    if ((gate & 0x03) != 0) port_out(port_speaker_gate, gate);
    if (saved) gr_page_restore(0, rundriver.interrupt_screen);
    scr_set_cursor(row, column);  // the chart's echo goes on where it was
    pc_interrupt_install(on_interrupt);
}

RunEnd run_from_dialogue(RunState& run) {
    Scenario& s = run.scenario;
    const bool screen = run.outside.screen;

    // 12-14. The charting parameters and the headers.
    TextWindow* parameters = nullptr;
    if (screen) {
        win_clear(rundriver.banner_window);
        scr_cursor_shape(1, 0, 0);
        parameters = rundriver.parameter_window =
            win_open(0, 0, 23, 78, 0, 2, 1, 0, 2, " KORVA Charting Parameters ", 0, 2, "", 0, 2);
    }
    run.plotted_count = plotted_period_slots;
    s.method = 'W';
    run_parameter_dialogue(run);
    write_scenario_header(run);
    write_output_header(run);
    write_analysis_header(run);

    // 15-17. The history periods and the second quit point.
    if (s.history_count != 0) enter_history_periods(run);
    else if (screen)
        win_printf(parameters, 1, "\n\tZero History...No earlier data are available.\n\n");
    if (screen) {
        win_printf(parameters, 1, "\n\tData for the Current (Plotting) Periods are to be entered");
        win_printf(parameters, 1, "\n\tonto the Graphics Screen...  Press Q to QUIT now...");
        win_printf(parameters, 1, "\n\tPress Other Key to Continue...");
    }
    if (s.method == 'Q')
        run_file_printf(run, RunFile::Output,
                        " truei  defct  exptc  q95   q5    best  pavg  indx symb "
                        "pvar   bvar   pfac\n");
    else
        run_file_printf(run, RunFile::Output,
                        " truei  defct  exptc  q95   q5    best  pavg  indx symb "
                        "pvar   bvar  Cpoint\n");
    if (screen) {
        if (quit_at_point()) return RunEnd::QuitBeforeChart;
        win_clear(parameters);
    }

    // The chart, its end, the cycles and the summary.
    const ChartEnd chart = chart_display(run);
    end_of_display(run);
    run.chart_coverage = run.coverage;
    run_cycles(run);
    write_summary(run);
    return chart == ChartEnd::Quit ? RunEnd::QuitOnChart : RunEnd::Completed;
}

int run_program() {
    RunState& run = run_state;
    Scenario& s = run.scenario;

    // 1. The interrupt handler.
    errno = 0;
    if (!pc_install_os_signals()) {
        const int error = errno;
        std::fprintf(stderr, "Couldn't set SIGINT...Abort!\n\n");
        std::fprintf(stderr, ": %s\n", std::strerror(error));
        return 1;
    }
    pc_interrupt_install(on_interrupt);
    dos_set_before_exit(close_run_files_before_exit);
    std::atexit(close_run_files_at_exit);

    // 2-4. The window layer and the banner.
    win_word_wrap = 1;
    win_init();
    scr_cursor_shape(1, 0, 0);
    show_banner();
    run.coverage.total = 0;
    run.coverage.above = 0;
    run.coverage.below = 0;
    scr_cursor_shape(1, 0, 0);
    win_set_shadow(1, 8, 0, 0);

    // 5-6. Keyboard or batch, by the physical key.
    s.input_mode = ask_input_mode();

    // 7-9.
    win_remove(rundriver.mode_window);
    rundriver.mode_window = nullptr;
    TextWindow* banner = rundriver.banner_window;
    win_to_front(banner);
    win_clear(banner);
    set_all_names("tavrek");
    if (s.input_mode == InputMode::Batch)
        win_printf(banner, 1, "\n\n\tBatch Input of Simulation-Scenario Selected...");
    else win_printf(banner, 1, "\n\n\tKeyboard Input of Simulation-Scenario Selected...");
    win_printf(banner, 1, "\n\n\tAt colon Prompts : ...simply press ENTER to get the [default].");
    if (s.input_mode == InputMode::Batch) run_picker();

    // 10-11. The run files and the first quit point.
    name_run_files();
    win_printf(banner, 1, "\n\n\t\tPress Q to QUIT now...Other Key to Continue...");
    int16_t status = 0;
    if (quit_at_point()) {
        status = quit_run(0);
    } else {
        switch (run_from_dialogue(run)) {
            case RunEnd::QuitBeforeChart:
                status = quit_run(0);
                break;
            case RunEnd::QuitOnChart:
                show_reminders(run);
                status = 1;
                break;
            case RunEnd::Completed:
                show_reminders(run);
                status = 0;
                break;
        }
    }
    close_run_files_before_exit();
    return status;
}
