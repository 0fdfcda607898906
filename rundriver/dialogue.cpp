/*
 * Asks for the settings of a run, then enters its history periods, simulating the defects of each
 * and writing them to the scenario, analysis and output files. Each question reads into the single
 * run.answer_line, so an answer must be used before the next one is asked. The order of questions
 * matters: the method decides which parameters are loaded, loading comes before the signal speed
 * is offered, and the window width limits the history count. enter_history_periods relies on the
 * factor and the count that the dialogue has set.
 */
#include <cstdarg>
#include <cstdint>

#include "estimators/estimators.h"
#include "rundriver/rundriver.h"
#include "scenario/answers.h"
#include "scenario/memory_file.h"
#include "scenario/method_params.h"
#include "textwin/textwin.h"
#include "variates/variates.h"

namespace {

// The dialogue's text in the parameter window; a run without a screen
// shows nothing.
[[gnu::format(printf, 2, 3)]] void say(RunState& run, const char* format, ...) {
    if (!run.outside.screen) return;
    va_list args;
    va_start(args, format);
    win_vprintf(rundriver.parameter_window, 1, format, args);
    va_end(args);
}

// The next answer into the run's answer line.
const char* ask(RunState& run, FieldKind kind, const char* set, int16_t max_length) {
    // A null window stands for a run without a screen; the answer is read all the same, so the
    // sequence of answers does not depend on the display.
    TextWindow* w = run.outside.screen ? rundriver.parameter_window : nullptr;
    return read_answer(run.scenario.answer_source, w, run.answer_line, kind, set, max_length);
}

// An integer answer, or `fallback` when it is empty or does not convert.
int32_t integer_answer(const RunState& run, int32_t fallback) {
    // The result of the conversion is not looked at: the fallback stands only as long as
    // answer_to_int leaves v alone when it fails.
    int32_t v = fallback;
    if (!answer_is_empty(run.answer_line)) answer_to_int(run.answer_line, v);
    return v;
}

// A real answer, or `fallback` when it is empty or does not convert (NaN and
// infinities included).
double real_answer(const RunState& run, double fallback) {
    double v = fallback;
    if (!answer_is_empty(run.answer_line)) answer_to_double(run.answer_line, v);
    return v;
}

void ask_method(RunState& run) {
    Scenario& s = run.scenario;
    say(run, "\n\n\tChoose between 2 Moving Average Methodologies... ");
    say(run, "\n\tMethod W is TELSAR; Method Q is QMP.");
    say(run, "\n\tWhich (W or Q) is your choice ? [%c] : ", s.method);
    ask(run, FieldKind::CharSet, "qQwW", 2);
    // Only the first character counts, and whatever is not q or Q selects W.
    if (run.answer_line[0] == 'q' || run.answer_line[0] == 'Q') {
        s.method = 'Q';
        say(run, "\n\tMoving Average Type: QMP = Quality Measurement Plan.\n");
    } else {
        s.method = 'W';
        say(run, "\n\tMoving Average Type: TELSAR = Single-Shift Window.\n");
    }
}

void ask_distribution(RunState& run) {
    Scenario& s = run.scenario;
    say(run, "\n\n\tChoose between 2 types of Nonconformance Distribution... ");
    say(run, "\n\tType P is Poisson; Type G is Gamma.");
    say(run, "\n\tWhich (P or G) is your choice ? [%c] : ", s.distribution);
    ask(run, FieldKind::CharSet, "pPgG", 2);
    if (run.answer_line[0] == 'g' || run.answer_line[0] == 'G') {
        s.distribution = 'G';
        say(run, "\n\tDistribution Type: standardized Gamma.\n");
    } else {
        s.distribution = 'P';
        say(run, "\n\tDistribution Type: Poisson.\n");
    }
}

// Turns the answer into a seed that is negative unless it comes from the clock: 123 becomes -123,
// -123 stays, and 99999 is first held to 32767 and then becomes -32767. An empty answer counts as
// 0 and so takes the clock.
void ask_seed(RunState& run) {
    Scenario& s = run.scenario;
    say(run, "\n\n\tInput Start-up Seed ( 0 => use System Clock ): ");
    ask(run, FieldKind::Integer, nullptr, 6);
    int32_t typed = integer_answer(run, 0);
    // The field takes six characters, more than a 16-bit seed holds.
    if (typed > INT16_MAX) typed = INT16_MAX;
    // Both limits must come before the cast to 16 bits, which would otherwise turn a large number
    // into an unrelated seed.
    if (typed < INT16_MIN) typed = INT16_MIN;
    s.seed = static_cast<int16_t>(typed);
    if (s.seed == 0) {
        say(run, "\n\tUsing Clock to get Seed...\n");
        s.seed = clock_seed(run.numerics.variates);
    } else if (s.seed > 0) {
        s.seed = static_cast<int16_t>(-s.seed);
    }
    s.startup_seed = s.seed;
    say(run, "\n\tEquivalent Integer Seed = %5d", s.seed);
}

void ask_window_width(RunState& run) {
    Scenario& s = run.scenario;
    say(run, "\n\n\tEnter Window Width (6 is typical) : ");
    ask(run, FieldKind::Integer, nullptr, 2);
    // The width is tested as 32 bits and stored only when it lies in 1 to 12: an empty answer or 0
    // gives 6, and 15 gives 12.
    const int32_t width = integer_answer(run, 6);
    if (width <= 0) {
        say(run, "\n\tYour Window Width will be 6; zero & negative are NOT allowed!\n");
        s.window_width = 6;
    } else if (width > 12) {
        say(run, "\n\tYour Window Width will be 12...the maximum allowed here.\n");
        s.window_width = 12;
    } else {
        s.window_width = static_cast<int16_t>(width);
        say(run, "\n\tWindow Width = %2d.\n", s.window_width);
    }
}

void ask_expectancy_factor(RunState& run) {
    Scenario& s = run.scenario;
    say(run, "\n\n\tWhat multiplicative expectancy factor will apply?");
    say(run, "\n\t\t...    factor = 1 means defect expectancy will be entered.");
    say(run, "\n\t\t...0 < factor < 1 means sample size will be entered and");
    say(run, "\n\t\t                  expectancy = e-factor times sample size.");
    say(run, "\n\tEnter expectancy factor : ");
    ask(run, FieldKind::Real, nullptr, 8);
    double factor = real_answer(run, 1.0);
    // Negative factors and those from 1 up mean that expectancies are entered directly, so -0.5
    // and 3 both become 1.
    if (factor >= 1.0 || factor < 0.0) {
        say(run, "\n\tefactor = 1...enter exact Defect Expectancy.\n");
        factor = 1.0;
    }
    // Zero passes the test above and is raised here, as is 0.0005. The floor also keeps the factor
    // usable as a divisor in enter_history_periods.
    if (factor < 0.001) factor = 0.001;
    if (factor < 1.0)
        say(run, "\n\tefactor = %5.3f...enter Sample Sizes ...calculate Expectancy.\n", factor);
    s.expectancy_factor = factor;
}

void ask_signal_speed(RunState& run) {
    Scenario& s = run.scenario;
    say(run, "\n\n\tAudible Quality-Level Signaling SPEED [%3.1lf] : ", s.signal_speed);
    ask(run, FieldKind::Real, nullptr, 4);
    // The question is asked even when the signal is off, so the number of answers read does not
    // depend on the parameter file. An empty answer keeps the present speed, and a typed 5 ends as
    // 2.0.
    const double typed = real_answer(run, s.signal_speed);
    // A parameter file speed of 0 or less switches the signal off for the run.
    if (s.signal_speed > 0.0) s.signal_speed = typed;
    if (s.signal_speed < 0.0) s.signal_speed = 0.0;
    if (s.signal_speed > 2.0) s.signal_speed = 2.0;
    say(run, "\n\tAudible Signaling = %3.1lf.\n", s.signal_speed);
}

void ask_history_count(RunState& run) {
    Scenario& s = run.scenario;
    say(run, "\n\n\tHow many Periods of Historical Data will you enter that");
    say(run, "\n\tpreceed the first Current Period actually plotted ? : ");
    ask(run, FieldKind::Integer, nullptr, 2);
    int32_t count = integer_answer(run, 0);
    if (count < 0) {
        say(run, "\n\tA negative number of History Periods is not allowed.\n");
        count = 0;
    }
    // The current period takes one place in the window, so a width of 6 leaves room for 5 history
    // periods and a width of 1 for none. This needs the width already limited by ask_window_width.
    if (count > s.window_width - 1) {
        say(run, "\n\tMore History than ( Window Size - 1 ) is useless.\n");
        count = s.window_width - 1;
    }
    s.history_count = static_cast<int16_t>(count);
}

}  // namespace

void run_parameter_dialogue(RunState& run) {
    Scenario& s = run.scenario;
    ask_method(run);
    EstimatorsState& estimators = run.numerics.estimators;
    // A null pointer means that the parameters are read from the method's own file; otherwise the
    // caller has supplied the file's contents.
    const std::string* bytes = s.method == 'Q' ? run.outside.qmp_params : run.outside.telsar_params;
    if (bytes == nullptr) {
        // A missing file silently gives the defaults; one that cannot be read
        // as a file (a named pipe would hang the run) is said.
        if (read_method_params(s.method, estimators.params, s.signal_speed) ==
            record_error_not_regular)
            say(run, "\n\t%s is not a regular file: the built-in constants are used.\n",
                method_params_file_name(s.method));
    } else {
        // Empty contents give a null stream, which is handed to the reader as it is; hence the
        // test before closing.
        std::FILE* f = bytes->empty() ? nullptr : memory_file_open(*bytes);
        read_method_params_stream(f, s.method, estimators.params, s.signal_speed);
        if (f != nullptr) std::fclose(f);
    }
    char problem[256];
    // The problem is only reported, and the questions go on. It is printed through "%s" so that a
    // percent sign in it is not taken as a format.
    if (!method_params_can_rate(estimators, s.method, problem, sizeof problem))
        say(run, "%s", problem);
    ask_distribution(run);
    ask_seed(run);
    ask_window_width(run);
    ask_expectancy_factor(run);
    ask_signal_speed(run);
    ask_history_count(run);
}

void enter_history_periods(RunState& run) {
    Scenario& s = run.scenario;
    PeriodTable& table = run.periods;
    // When the answers come from a source, the prompts for each period are left out, but the
    // values are still read and echoed.
    const bool keyboard = s.answer_source == nullptr;
    const double factor = s.expectancy_factor;

    run_file_printf(run, RunFile::Output, " truei  defct  exptc\n");
    say(run, "\n\tHistory Periods = %2d\n", s.history_count);
    say(run, "\n\n\tRespond to the following prompts for History...\n");
    for (int k = 0; k < s.history_count; ++k) {
        if (keyboard) {
            if (factor >= 1.0) say(run, "\n\t\tHistory Period%2d - Enter Expectancy : ", k + 1);
            else say(run, "\n\t\tHistory Period%2d - Enter Sample Size: ", k + 1);
        }
        ask(run, FieldKind::Real, nullptr, 8);
        // The answer is in the unit the factor implies: with 0.02, a sample size of 200 gives an
        // expectancy of 4. The fallback is 1 / factor, here 50, so an empty answer means an
        // expectancy of 1 whatever the factor.
        double expectancy = real_answer(run, 1.0 / factor) * factor;
        // The limits apply to the expectancy, not to the number typed: with a factor of 0.02, a
        // sample size of 5000 is an expectancy of 100 and within them.
        switch (limit_period_value(expectancy, expectancy_min, expectancy_max)) {
            case LimitSide::Below:
                say(run, "\n\tNegative expectancy not allowed.\n");
                break;
            case LimitSide::Above:
                say(run, "\n\tExpectancy > 999.0 not allowed.\n");
                break;
            case LimitSide::Within:
                break;
        }
        // This has to come before the value is stored, simulated or written, and before the test
        // that decides whether a true index is asked for.
        if (expectancy_as_recorded(run, expectancy))
            say(run, "\n\tRecorded as 0.00: Expectancy = 0.\n");
        table.expectancy[k] = expectancy;
        say(run, "\tExpectancy = %6.2lf\n", expectancy);
        // The default remains for a period without expectancy, so its table entry and output line
        // still have a true index.
        double true_index = true_index_default;
        table.defects[k] = 0.0;
        // A period without expectancy has no true index to ask: the transcript
        // writes none for it, so the replay reads the same lines.
        if (expectancy > 0.0) {
            if (keyboard) say(run, "\t\tHistory Period%2d - Enter True Index : ", k + 1);
            ask(run, FieldKind::Real, nullptr, 8);
            true_index = real_answer(run, true_index_default);
            switch (limit_period_value(true_index, true_index_min, true_index_max)) {
                case LimitSide::Below:
                    say(run, "\n\tTrue Index < 0.1 not allowed.\n");
                    break;
                case LimitSide::Above:
                    say(run, "\n\tTrue Index > 6.0 not allowed.\n");
                    break;
                case LimitSide::Within:
                    break;
            }
        }
        table.true_index[k] = true_index;
        // The simulation is given the expected defects at the true quality level: an expectancy of
        // 4 with a true index of 1.5 gives 6.
        const double defects = simulate_defects(run, true_index * expectancy);
        table.defects[k] = defects;
        say(run, "\tTrue Level = %6.2lf, Simulated Defects = %6.2lf\n", true_index, defects);
        // Turned back into the unit of the question, 4 / 0.02 = 200, because a replay multiplies
        // by the factor again. The files thus hold the value after the limits, not the one typed.
        const double entered = expectancy / factor;
        run_file_printf(run, RunFile::Scenario, "%6.2lf\n", entered);
        if (expectancy > 0.0) run_file_printf(run, RunFile::Scenario, "%6.2lf\n", true_index);
        run_file_printf(run, RunFile::Analysis, "%6.2lf %6.2lf\n", entered, defects);
        // The columns follow the heading written before the loop, and the last is the expectancy
        // itself, not the entered value that the other two files hold.
        run_file_printf(run, RunFile::Output, "%6.2lf %6.2lf %6.2lf\n", true_index, defects,
                        expectancy);
    }
}
