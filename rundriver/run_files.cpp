#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "rundriver/rundriver.h"
#include "scenario/answers.h"
#include "textwin/textwin.h"
#include "variates/variates.h"

namespace {

constexpr int16_t name_field_length = 9;

using BaseName = char[base_name_length + 1];

void set_name(char* name, const char* base, const char* extension) {
    std::snprintf(name, file_name_size, "%s%s", base, extension);
}

// An empty answer keeps the name offered in brackets; the rule's "tavrek"
// applies only when that is empty too.
void base_from_answer(const char* answer, const char* offered, char* out) {
    base_name_of(answer_is_empty(answer) ? offered : answer, out);
    if (out[0] == '\0') std::snprintf(out, base_name_length + 1, "tavrek");
}

// What a re-specified name changes besides the file's own name.
enum class Respecify : uint8_t {
    Scenario,  // the base name goes to the output and analysis names
    Output,    // the base name, before "tavrek" replaces an empty one, goes to the analysis name
    Analysis,  // nothing else
};

// Asks before an existing file of that name is overwritten; a new name is
// asked until no file of that name exists or the user lets it be overwritten.
void overwrite_loop(char* name, const char* extension, const char* prompt, Respecify kind) {
    Scenario& s = run_state.scenario;
    TextWindow* w = rundriver.banner_window;
    char* line = run_state.answer_line;
    while (fs_file_exists(name) != 0) {
        win_printf(w, 1, "\n\tOverwrite Existing %s file ? [Y|n] : ", name);
        edit_field(w, line, FieldKind::CharSet, "yYnN", 1);
        if (line[0] == '\0' || line[0] == 'y' || line[0] == 'Y') return;
        win_printf(w, 1, prompt, name);
        edit_field(w, line, FieldKind::Any, nullptr, name_field_length);
        BaseName base;
        base_name_of(answer_is_empty(line) ? name : line, base);
        if (kind == Respecify::Output) std::snprintf(s.analysis_name, file_name_size, "%s", base);
        if (base[0] == '\0') std::snprintf(base, sizeof base, "tavrek");
        if (kind == Respecify::Scenario) {
            std::snprintf(s.output_name, file_name_size, "%s", base);
            std::snprintf(s.analysis_name, file_name_size, "%s", base);
        }
        set_name(name, base, extension);
    }
}

// Asks for a run file's name; returns its base name.
void ask_name(const char* prompt, const char* offered, char* base) {
    TextWindow* w = rundriver.banner_window;
    win_printf(w, 1, prompt, offered);
    edit_field(w, run_state.answer_line, FieldKind::Any, nullptr, name_field_length);
    base_from_answer(run_state.answer_line, offered, base);
}

void open_batch_file() {
    Scenario& s = run_state.scenario;
    TextWindow* w = rundriver.banner_window;
    win_printf(w, 1, "\n\tThe Batch Input file is to be: %s\n", s.scenario_name);
    // Opened by the name the directory lists, which may be longer than the
    // base name and spelled in any case; empty when nothing was picked.
    // Only a regular file: a named pipe there would hang the run.
    int error = 0;
    s.answer_source = rundriver.batch_path[0] != '\0'
                          ? open_regular_for_reading(rundriver.batch_path, error)
                          : nullptr;
    if (s.answer_source == nullptr) {
        win_printf(w, 1, "\tCannot read Batch Input file: %s\n", s.scenario_name);
        win_printf(w, 1, "\t...using Keyboard Input from standard Infile, stdin.\n");
        s.input_mode = InputMode::Keyboard;
    }
}

// The screen texts of one run file that cannot be created under its name.
struct OpenMessages {
    const char* cannot_write;  // with the name asked for
    const char* using_default;
    const char* cannot_default;
};

// Creates the run file under `name`; an existing file of that name is kept
// as a numbered backup, and the screen says where it went. 0 or errno.
int create_run_file(RunFile which, char* name) {
    char backup[record_backup_name_size];
    RecordFile& f = run_file_record(run_state, which);
    f.name = name;
    const int error = record_file_create(f, backup, sizeof backup);
    f.name = run_file_name(run_state, which);  // `name` may be a caller's copy
    if (error == 0 && backup[0] != '\0')
        win_printf(rundriver.banner_window, 1, "\n\tThe existing %s is kept as %s\n", name, backup);
    return error;
}

// Creates the run file under its name, else under the default tavrek name;
// when neither can be created the run goes on without it.
void open_or_default(RunFile which, char* name, const char* extension, const OpenMessages& text) {
    TextWindow* w = rundriver.banner_window;
    if (create_run_file(which, name) == 0) return;
    win_printf(w, 1, text.cannot_write, name);
    char fallback[file_name_size];
    set_name(fallback, "tavrek", extension);
    const int default_error = create_run_file(which, fallback);
    if (default_error == 0) {
        win_printf(w, 1, "%s", text.using_default);
        set_name(name, "tavrek", extension);
    } else {
        win_printf(w, 1, "%s", text.cannot_default);
        run_file_open_failed(run_state, which, default_error);
    }
}

void open_scenario_transcript() {
    Scenario& s = run_state.scenario;
    TextWindow* w = rundriver.banner_window;
    s.answer_source = nullptr;
    win_printf(w, 1, "\n\tThe filename for saving Keyboard input is to be : %s\n", s.scenario_name);
    overwrite_loop(s.scenario_name, ".sim",
                   "\n\n\tRe-specify filename to save Keyboard Input [%s] : ", Respecify::Scenario);
    open_or_default(RunFile::Scenario, s.scenario_name, ".sim",
                    {"\tCannot write to Keyboard save file : %s\n",
                     "\t...using default Keyboard file name : tavrek.sim.\n",
                     "\tCannot open default Keyboard file : tavrek.sim.\n"});
}

void open_output_file() {
    Scenario& s = run_state.scenario;
    TextWindow* w = rundriver.banner_window;
    BaseName base;
    ask_name("\n\n\tSpecify filename for Detailed TAVREK Output [%s] : ", s.output_name, base);
    std::snprintf(s.analysis_name, file_name_size, "%s", base);
    set_name(s.output_name, base, ".out");
    win_printf(w, 1, "\n\tThe TAVREK Output Save file is to be: %s\n", s.output_name);
    overwrite_loop(s.output_name, ".out",
                   "\n\n\tRe-specify filename to save Detailed Output [%s] : ", Respecify::Output);
    open_or_default(RunFile::Output, s.output_name, ".out",
                    {"\tCannot write to Output filename : %s\n",
                     "\t...using default Outfile name : tavrek.out\n",
                     "\tCannot write to Output filename : tavrek.out\n"});
}

void open_analysis_file() {
    Scenario& s = run_state.scenario;
    TextWindow* w = rundriver.banner_window;
    BaseName base;
    ask_name("\n\n\tSpecify filename for QMP / TELSAR input [%s] : ", s.analysis_name, base);
    set_name(s.analysis_name, base, ".win");
    win_printf(w, 1, "\n\tThe QPM / TELSAR data file is to be: %s\n", s.analysis_name);
    overwrite_loop(
        s.analysis_name, ".win",
        "\n\n\tRe-specify filename to save QMP/TELSAR Input [%s] : ", Respecify::Analysis);
    open_or_default(RunFile::Analysis, s.analysis_name, ".win",
                    {"\tCannot write to Data Save filename : %s\n",
                     "\t...using default Data Save name : tavrek.win \n",
                     "\tCannot write to Data Save filename : tavrek.win \n"});
}

// The 24-character layout of a date stamp, "Wed Jun  5 09:03:07 1994",
// in English whatever the locale.
void format_date_stamp(int32_t seconds, char* out, size_t size) {
    static constexpr const char* weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = seconds;
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) tm = std::tm{};
    std::snprintf(out, size, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", weekdays[tm.tm_wday % 7],
                  months[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  tm.tm_year + 1900);
}

}  // namespace

void base_name_of(const char* answer, char* out) {
    const char* p = answer;
    while (*p == ' ' || *p == '\t') ++p;
    int n = 0;
    for (; n < base_name_length; ++n) {
        const auto c = static_cast<unsigned char>(p[n]);
        if (c == '\0' || c == '.' || c == ' ' || c == '/' || c == '\\' || c < 32 || c == 127) break;
        out[n] = static_cast<char>(c);
    }
    out[n] = '\0';
}

void name_run_files() {
    Scenario& s = run_state.scenario;
    if (s.input_mode == InputMode::Keyboard) {
        BaseName base;
        ask_name("\n\n\tSpecify filename to save Keyboard Scenario [%s] : ", s.scenario_name, base);
        std::snprintf(s.output_name, file_name_size, "%s", base);
        std::snprintf(s.analysis_name, file_name_size, "%s", base);
        set_name(s.scenario_name, base, ".sim");
    } else {
        open_batch_file();
    }
    if (s.input_mode == InputMode::Keyboard) open_scenario_transcript();
    open_output_file();
    open_analysis_file();
}

void write_output_header(RunState& run) {
    const Scenario& s = run.scenario;
    if (s.output_file == nullptr) return;
    elapsed_seconds(run.numerics.variates,
                    run.clock_now);  // also starts the stopwatch the summary reports
    char stamp[64];
    format_date_stamp(run.clock_now, stamp, sizeof stamp);
    run_file_printf(run, RunFile::Output, "Date/Time Stamp : %s", stamp);
    run_file_printf(run, RunFile::Output, "%c             ...Moving Average Type, QMP or TELSAR\n",
                    s.method);
    run_file_printf(run, RunFile::Output, "%c             ...Distribution, Gamma or Poisson\n",
                    s.distribution);
    run_file_printf(run, RunFile::Output, "%-12s  ...Simulation Save-Input\n", s.scenario_name);
    run_file_printf(run, RunFile::Output, "%-12s  ...Moving Average Analysis File\n",
                    s.analysis_name);
    run_file_printf(run, RunFile::Output, "%6d        ...Actual Startup Seed\n", s.seed);
    run_file_printf(run, RunFile::Output, "%2d            ...Window Width\n", s.window_width);
    run_file_printf(run, RunFile::Output, "%5.3lf         ...Expectancy Factor\n",
                    s.expectancy_factor);
    run_file_printf(run, RunFile::Output, "%2d            ...History Periods\n", s.history_count);
}

void write_analysis_header(RunState& run) {
    const Scenario& s = run.scenario;
    if (s.analysis_file == nullptr) return;
    run_file_printf(run, RunFile::Analysis, "I\n");
    run_file_printf(run, RunFile::Analysis, "Year-to-Date\n");
    run_file_printf(run, RunFile::Analysis, "12\n");
    run_file_printf(run, RunFile::Analysis, "1 2 3 4 5 6 7 8 9 0 A B\n");
    run_file_printf(run, RunFile::Analysis, "KORVA Simulation Scenario\n");
    run_file_printf(run, RunFile::Analysis, "Batch Input File = %s\n", s.analysis_name);
    run_file_printf(run, RunFile::Analysis, "Equivalent Nonconformances\n");
    run_file_printf(run, RunFile::Analysis, "and Equivalent Expectancies\n");
    run_file_printf(run, RunFile::Analysis, "%d       ...Window Width\n", s.window_width);
    run_file_printf(run, RunFile::Analysis, "%5.3lf   ...Expectancy Factor\n", s.expectancy_factor);
    run_file_printf(run, RunFile::Analysis, "%d       ...History Periods\n", s.history_count);
}

void write_scenario_header(RunState& run) {
    const Scenario& s = run.scenario;
    if (s.scenario_file == nullptr) return;
    run_file_printf(run, RunFile::Scenario, "%c       ...Moving Aaverage Type, QMP or TELSAR\n",
                    s.method);
    run_file_printf(run, RunFile::Scenario, "%c       ...Distribution, Gamma or Poisson\n",
                    s.distribution);
    run_file_printf(run, RunFile::Scenario, "0       ...Use Clock to get Startup SEED\n");
    run_file_printf(run, RunFile::Scenario, "%d       ...Window Width\n", s.window_width);
    run_file_printf(run, RunFile::Scenario, "%5.3lf   ...Expectancy Factor\n", s.expectancy_factor);
    run_file_printf(run, RunFile::Scenario, "%3.1lf     ...Audible Signaling\n", s.signal_speed);
    run_file_printf(run, RunFile::Scenario, "%d       ...History Periods\n", s.history_count);
}
