#include <cstdint>

#include "estimators/estimators.h"
#include "rundriver/rundriver.h"
#include "scenario/answers.h"
#include "scenario/method_params.h"
#include "textwin/textwin.h"
#include "variates/variates.h"

namespace {

TextWindow* window() { return rundriver.parameter_window; }
char* line() { return run_state.answer_line; }

// An integer answer, or `fallback` when it is empty or does not convert.
int32_t integer_answer(int32_t fallback) {
    int32_t v = fallback;
    if (!answer_is_empty(line())) answer_to_int(line(), v);
    return v;
}

// A real answer, or `fallback` when it is empty or does not convert (NaN and
// infinities included).
double real_answer(double fallback) {
    double v = fallback;
    if (!answer_is_empty(line())) answer_to_double(line(), v);
    return v;
}

void ask_method() {
    Scenario& s = run_state.scenario;
    TextWindow* w = window();
    win_printf(w, 1, "\n\n\tChoose between 2 Moving Average Methodologies... ");
    win_printf(w, 1, "\n\tMethod W is TELSAR; Method Q is QMP.");
    win_printf(w, 1, "\n\tWhich (W or Q) is your choice ? [%c] : ", s.method);
    read_answer(w, line(), FieldKind::CharSet, "qQwW", 2);
    if (line()[0] == 'q' || line()[0] == 'Q') {
        s.method = 'Q';
        win_printf(w, 1, "\n\tMoving Average Type: QMP = Quality Measurement Plan.\n");
    } else {
        s.method = 'W';
        win_printf(w, 1, "\n\tMoving Average Type: TELSAR = Single-Shift Window.\n");
    }
}

void ask_distribution() {
    Scenario& s = run_state.scenario;
    TextWindow* w = window();
    win_printf(w, 1, "\n\n\tChoose between 2 types of Nonconformance Distribution... ");
    win_printf(w, 1, "\n\tType P is Poisson; Type G is Gamma.");
    win_printf(w, 1, "\n\tWhich (P or G) is your choice ? [%c] : ", s.distribution);
    read_answer(w, line(), FieldKind::CharSet, "pPgG", 2);
    if (line()[0] == 'g' || line()[0] == 'G') {
        s.distribution = 'G';
        win_printf(w, 1, "\n\tDistribution Type: standardized Gamma.\n");
    } else {
        s.distribution = 'P';
        win_printf(w, 1, "\n\tDistribution Type: Poisson.\n");
    }
}

void ask_seed() {
    Scenario& s = run_state.scenario;
    TextWindow* w = window();
    win_printf(w, 1, "\n\n\tInput Start-up Seed ( 0 => use System Clock ): ");
    read_answer(w, line(), FieldKind::Integer, nullptr, 6);
    int32_t typed = integer_answer(0);
    // The field takes six characters, more than a 16-bit seed holds.
    if (typed > INT16_MAX) typed = INT16_MAX;
    if (typed < INT16_MIN) typed = INT16_MIN;
    s.seed = static_cast<int16_t>(typed);
    if (s.seed == 0) {
        win_printf(w, 1, "\n\tUsing Clock to get Seed...\n");
        s.seed = clock_seed(run_state.numerics.variates);
    } else if (s.seed > 0) {
        s.seed = static_cast<int16_t>(-s.seed);
    }
    s.startup_seed = s.seed;
    win_printf(w, 1, "\n\tEquivalent Integer Seed = %5d", s.seed);
}

void ask_window_width() {
    Scenario& s = run_state.scenario;
    TextWindow* w = window();
    win_printf(w, 1, "\n\n\tEnter Window Width (6 is typical) : ");
    read_answer(w, line(), FieldKind::Integer, nullptr, 2);
    const int32_t width = integer_answer(6);
    if (width <= 0) {
        win_printf(w, 1, "\n\tYour Window Width will be 6; zero & negative are NOT allowed!\n");
        s.window_width = 6;
    } else if (width > 12) {
        win_printf(w, 1, "\n\tYour Window Width will be 12...the maximum allowed here.\n");
        s.window_width = 12;
    } else {
        s.window_width = static_cast<int16_t>(width);
        win_printf(w, 1, "\n\tWindow Width = %2d.\n", s.window_width);
    }
}

void ask_expectancy_factor() {
    Scenario& s = run_state.scenario;
    TextWindow* w = window();
    win_printf(w, 1, "\n\n\tWhat multiplicative expectancy factor will apply?");
    win_printf(w, 1, "\n\t\t...    factor = 1 means defect expectancy will be entered.");
    win_printf(w, 1, "\n\t\t...0 < factor < 1 means sample size will be entered and");
    win_printf(w, 1, "\n\t\t                  expectancy = e-factor times sample size.");
    win_printf(w, 1, "\n\tEnter expectancy factor : ");
    read_answer(w, line(), FieldKind::Real, nullptr, 8);
    double factor = real_answer(1.0);
    if (factor >= 1.0 || factor < 0.0) {
        win_printf(w, 1, "\n\tefactor = 1...enter exact Defect Expectancy.\n");
        factor = 1.0;
    }
    if (factor < 0.001) factor = 0.001;
    if (factor < 1.0)
        win_printf(w, 1, "\n\tefactor = %5.3f...enter Sample Sizes ...calculate Expectancy.\n",
                   factor);
    s.expectancy_factor = factor;
}

void ask_signal_speed() {
    Scenario& s = run_state.scenario;
    TextWindow* w = window();
    win_printf(w, 1, "\n\n\tAudible Quality-Level Signaling SPEED [%3.1lf] : ", s.signal_speed);
    read_answer(w, line(), FieldKind::Real, nullptr, 4);
    const double typed = real_answer(s.signal_speed);
    // A parameter file speed of 0 or less switches the signal off for the run.
    if (s.signal_speed > 0.0) s.signal_speed = typed;
    if (s.signal_speed < 0.0) s.signal_speed = 0.0;
    if (s.signal_speed > 2.0) s.signal_speed = 2.0;
    win_printf(w, 1, "\n\tAudible Signaling = %3.1lf.\n", s.signal_speed);
}

void ask_history_count() {
    Scenario& s = run_state.scenario;
    TextWindow* w = window();
    win_printf(w, 1, "\n\n\tHow many Periods of Historical Data will you enter that");
    win_printf(w, 1, "\n\tpreceed the first Current Period actually plotted ? : ");
    read_answer(w, line(), FieldKind::Integer, nullptr, 2);
    int32_t count = integer_answer(0);
    if (count < 0) {
        win_printf(w, 1, "\n\tA negative number of History Periods is not allowed.\n");
        count = 0;
    }
    if (count > s.window_width - 1) {
        win_printf(w, 1, "\n\tMore History than ( Window Size - 1 ) is useless.\n");
        count = s.window_width - 1;
    }
    s.history_count = static_cast<int16_t>(count);
}

}  // namespace

void run_parameter_dialogue() {
    Scenario& s = run_state.scenario;
    ask_method();
    EstimatorsState& estimators = run_state.numerics.estimators;
    read_method_params(s.method, estimators.params, s.signal_speed);
    char problem[256];
    if (!method_params_can_rate(estimators, s.method, problem, sizeof problem))
        win_printf(rundriver.parameter_window, 1, "%s", problem);
    ask_distribution();
    ask_seed();
    ask_window_width();
    ask_expectancy_factor();
    ask_signal_speed();
    ask_history_count();
}

void enter_history_periods() {
    Scenario& s = run_state.scenario;
    PeriodTable& table = run_state.periods;
    TextWindow* w = window();
    const bool keyboard = s.answer_source == nullptr;
    const double factor = s.expectancy_factor;

    run_file_printf(RunFile::Output, " truei  defct  exptc\n");
    win_printf(w, 1, "\n\tHistory Periods = %2d\n", s.history_count);
    win_printf(w, 1, "\n\n\tRespond to the following prompts for History...\n");
    for (int k = 0; k < s.history_count; ++k) {
        if (keyboard) {
            if (factor >= 1.0)
                win_printf(w, 1, "\n\t\tHistory Period%2d - Enter Expectancy : ", k + 1);
            else win_printf(w, 1, "\n\t\tHistory Period%2d - Enter Sample Size: ", k + 1);
        }
        read_answer(w, line(), FieldKind::Real, nullptr, 8);
        double expectancy = real_answer(1.0 / factor) * factor;
        if (expectancy < 0.0) {
            win_printf(w, 1, "\n\tNegative expectancy not allowed.\n");
            expectancy = 0.0;
        }
        if (expectancy > 999.0) {
            win_printf(w, 1, "\n\tExpectancy > 999.0 not allowed.\n");
            expectancy = 999.0;
        }
        if (expectancy_as_recorded(expectancy))
            win_printf(w, 1, "\n\tRecorded as 0.00: Expectancy = 0.\n");
        table.expectancy[k] = expectancy;
        win_printf(w, 1, "\tExpectancy = %6.2lf\n", expectancy);
        double true_index = 1.0;
        table.defects[k] = 0.0;
        // A period without expectancy has no true index to ask: the transcript
        // writes none for it, so the replay reads the same lines.
        if (expectancy > 0.0) {
            if (keyboard) win_printf(w, 1, "\t\tHistory Period%2d - Enter True Index : ", k + 1);
            read_answer(w, line(), FieldKind::Real, nullptr, 8);
            true_index = real_answer(1.0);
            if (true_index < 0.1) {
                win_printf(w, 1, "\n\tTrue Index < 0.1 not allowed.\n");
                true_index = 0.1;
            }
            if (true_index > 6.0) {
                win_printf(w, 1, "\n\tTrue Index > 6.0 not allowed.\n");
                true_index = 6.0;
            }
        }
        table.true_index[k] = true_index;
        const double defects = simulate_defects(run_state, true_index * expectancy);
        table.defects[k] = defects;
        win_printf(w, 1, "\tTrue Level = %6.2lf, Simulated Defects = %6.2lf\n", true_index,
                   defects);
        const double entered = expectancy / factor;
        run_file_printf(RunFile::Scenario, "%6.2lf\n", entered);
        if (expectancy > 0.0) run_file_printf(RunFile::Scenario, "%6.2lf\n", true_index);
        run_file_printf(RunFile::Analysis, "%6.2lf %6.2lf\n", entered, defects);
        run_file_printf(RunFile::Output, "%6.2lf %6.2lf %6.2lf\n", true_index, defects, expectancy);
    }
}
