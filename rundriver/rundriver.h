// The run sequence from start-up to the hand-over to the chart: the banner
// and the keyboard-or-batch choice, the scenario file picker, the run files
// and their headers, the charting-parameter dialogue, the history periods,
// the two quit points, and the interrupt handler.
#ifndef TAVREK_RUNDRIVER_RUNDRIVER_H
#define TAVREK_RUNDRIVER_RUNDRIVER_H

#include <cstddef>
#include <cstdint>

#include "graphics/graphics.h"
#include "scenario/records.h"

struct TextWindow;

// Longest base name of a run file.
inline constexpr int base_name_length = 8;

// The run driver's own state, for the dialogue only.
struct RundriverState {
    TextWindow* banner_window = nullptr;
    TextWindow* mode_window = nullptr;
    TextWindow* parameter_window = nullptr;
    // The picked scenario file's name as the directory lists it (it may be
    // longer than a base name); empty when none was picked.
    char batch_path[512] = {};
    // The interrupt handler's save area for the graphics page it covers.
    uint8_t interrupt_screen[gr_page_bytes] = {};
    // Tests only: the picker's name block cannot be had.
    bool fail_name_block = false;
};

extern RundriverState rundriver;

// Tests only: the run driver's and the run records' state back to start-up.
void rundriver_reset_for_tests();

// The whole run, from the interrupt handler and the banner to the
// reminders, with every run file closed: the exit status for main (0 after
// a quit point or a complete chart, 1 after a quit on the chart or when the
// handler cannot be installed). The interrupt handler's Escape ends the
// process itself (status 1).
int run_program();

// How a run from the parameter dialogue on ended.
enum class RunEnd : uint8_t {
    Completed,        // the chart, the cycles and the summary
    QuitOnChart,      // q on the chart; the cycles and the summary all the same
    QuitBeforeChart,  // Q at the second quit point
};

// The run from the charting parameters to the summary, in order: the
// dialogue, the headers, the history, the second quit point, the chart, the
// end of display, the cycles and the summary (run files closed). Without a
// screen the quit point is passed and nothing is shown or waited for.
RunEnd run_from_dialogue(RunState& run);

// The interrupt handler: asks "ESC = Quit; Other Key = Continue..." over
// whatever is on the screen; Escape ends the program with status 1, any other
// key restores the screen and re-arms it. Runs from the PC's pending-signal
// delivery at a service call or key wait, never in a real signal handler.
void on_interrupt();

// The steps of the sequence, in the order they run.
void name_run_files();
void run_parameter_dialogue(RunState& run);
void write_scenario_header(RunState& run);
void write_output_header(RunState& run);
void write_analysis_header(RunState& run);
void enter_history_periods(RunState& run);

// The scenario file picker over the current directory. On return `buffer`
// (file_name_size bytes) holds the chosen file's base name (as the directory
// spells it, at most 8 characters), "ESCKEY" after Escape, or "notfound"
// when no file matched or the name block could not be had; `real_name`
// (real_name_size bytes) holds the chosen file's full name, else "".
void pick_scenario_file(char* buffer, char* real_name, size_t real_name_size);

// The base-name rule of the run files: the first blank-delimited word of
// `answer`, ended at '.', a blank, '/', '\\' or any control character, and cut
// after 8 characters, so that a name never leaves the current directory.
// `out` holds base_name_length + 1 bytes; the result may be empty.
void base_name_of(const char* answer, char* out);

#endif
