// The twelve plotted periods: asked on the graphics screen (or replayed from
// the batch file), simulated, rated, drawn, sounded and counted.
#include <cmath>
#include <cstdio>

#include "chart/chart.h"
#include "chart/period_chart.h"
#include "estimators/estimators.h"
#include "graphics/graphics.h"
#include "scenario/answers.h"
#include "scenario/records.h"
#include "summary/summary.h"
#include "textwin/textwin.h"

namespace {

void clear_prompt_strip() {
    gr_use_world(0);
    gr_fill_box(0, 0, 320, 24, 0);
}

// A correction message under the prompt; typed answers wait for a key so
// that it can be read.
void show_message(const char* text) {
    gr_write_row(1, 0, 2, text);
    if (run_state.scenario.answer_source == nullptr) kbd_read();
}

// Moves a value outside [low, high] (NaN included) to the nearest limit,
// with the range message.
void limit_with_message(double& value, double low, double high, const char* message) {
    if (!(value >= low)) {
        show_message(message);
        value = low;
    }
    if (value > high) {
        show_message(message);
        value = high;
    }
}

bool is_quit(const char* answer) { return answer[0] == 'q' || answer[0] == 'Q'; }

[[noreturn]] void quit_chart() {
    run_file_printf(RunFile::Analysis, "quit\n");
    run_file_printf(RunFile::Scenario, "quit\n");
    end_of_display(1);
}

char* next_answer() {
    return read_answer_on_chart(run_state.answer_line, FieldKind::CharSet, "qQ.1234567890", 10);
}

void write_output_line(int row) {
    const Rating& g = run_state.rating;
    const PeriodTable& t = run_state.periods;
    if (run_state.scenario.method == 'Q')
        run_file_printf(RunFile::Output,
                        "%6.2lf %6.2lf %6.2lf %6.3lf%6.3lf%6.3lf%6.3lf%6.3lf %c %7.3lf%7.3lf "
                        "%6.3lf\n",
                        t.true_index[row], t.defects[row], t.expectancy[row], g.q95, g.q5, g.best,
                        g.pavg, g.indx, g.symb, g.pvar, g.bvar, g.pfac);
    else
        run_file_printf(RunFile::Output,
                        "%6.2lf %6.2lf %6.2lf %6.3lf%6.3lf%6.3lf%6.3lf%6.3lf %c %7.3lf%7.3lf "
                        "%6d\n",
                        t.true_index[row], t.defects[row], t.expectancy[row], g.q95, g.q5, g.best,
                        g.pavg, g.indx, g.symb, g.pvar, g.bvar, static_cast<int>(g.Cpoint));
}

}  // namespace

void rate_chart_row(EstimatorsState& e, int row, int width, const double* defects,
                    const double* expectancy, char method, Rating& rating) {
    // A period without expectancy is not rated; nor is one whose rating the
    // method constants make impossible (not a finite number).
    bool rated = false;
    if (expectancy[row] > 0.0) {
        const int n = row + 1 < width ? row + 1 : width;
        rated = rate_period(e, static_cast<int16_t>(n), &defects[row - n + 1],
                            &expectancy[row - n + 1], method, rating) != rating_impossible;
    }
    if (rated) {
        rating.symb = 'X';
    } else {
        rating.best = rating.pvar = rating.pfac = rating.indx = rating.bvar = rating.q95 =
            rating.q5 = -1.0;
        if (!std::isfinite(rating.pavg)) rating.pavg = -1.0;
        rating.symb = 'N';
    }
}

void chart_display() {
    draw_chart_frame();
    run_period_cycle();
}

void run_period_cycle() {
    Scenario& sc = run_state.scenario;
    PeriodTable& t = run_state.periods;
    Rating& g = run_state.rating;
    const int first = sc.history_count;
    const int end = sc.history_count + run_state.plotted_count;

    for (int r = first; r < end; ++r) {
        chart.current_row = static_cast<int16_t>(r);
        const int p = r - first + 1;
        char prompt[48];

        clear_prompt_strip();
        if (sc.expectancy_factor >= 1.0)
            std::snprintf(prompt, sizeof prompt, "PERIOD%2d: Defect Expectancy = ", p);
        else std::snprintf(prompt, sizeof prompt, "PERIOD%2d: Sample Size = ", p);
        gr_write_row(1, 0, 2, "Quit = q");
        gr_write_row(0, 0, 3, prompt);

        const char* answer = next_answer();
        if (is_quit(answer)) quit_chart();
        if (!answer_to_double(answer, t.expectancy[r])) {
            t.expectancy[r] = 1 / sc.expectancy_factor;
            show_message("Expectancy = 1 assumed...");
        }
        t.expectancy[r] *= sc.expectancy_factor;
        limit_with_message(t.expectancy[r], expectancy_min, expectancy_max,
                           " 0.0 <= expectancy <= 999.0");
        if (expectancy_as_recorded(t.expectancy[r]))
            show_message("Recorded as 0.00: expectancy 0...");
        t.true_index[r] = 1.0;
        t.defects[r] = 0.0;
        clear_prompt_strip();

        // A period expected to have no nonconformances has no quality to
        // rate, and the transcript keeps no true index for it: it is not
        // asked, so that a replay reads the same lines.
        if (t.expectancy[r] > 0.0) {
            std::snprintf(prompt, sizeof prompt, "PERIOD %2d: True Index  = ", p);
            gr_write_row(0, 0, 1, prompt);
            answer = next_answer();
            if (is_quit(answer)) quit_chart();
            if (!answer_to_double(answer, t.true_index[r])) {
                t.true_index[r] = true_index_default;
                show_message("True Index = 1 assumed...");
            }
            limit_with_message(t.true_index[r], true_index_min, true_index_max,
                               " 0.1 <= true index <= 6.0");
        }

        t.defects[r] = simulate_defects(run_state, t.true_index[r] * t.expectancy[r]);

        const double entered = t.expectancy[r] / sc.expectancy_factor;
        run_file_printf(RunFile::Scenario, "%6.2lf\n", entered);
        if (t.expectancy[r] > 0.0) run_file_printf(RunFile::Scenario, "%6.2lf\n", t.true_index[r]);
        run_file_printf(RunFile::Analysis, "%6.2lf %6.2lf\n", entered, t.defects[r]);

        gr_use_world(1);
        rate_chart_row(run_state.numerics.estimators, r, sc.window_width, t.defects, t.expectancy,
                       sc.method, g);

        write_output_line(r);
        draw_period(static_cast<int16_t>(p), g.pavg, g.best, g.indx, g.q5, g.q95, t.true_index[r]);
        count_coverage(run_state.coverage, -1, t.true_index[r], g.q5, g.q95);

        if (sc.signal_speed > 0.0 && t.expectancy[r] > 0.0) signal_rated_period(g.q5, g.q95);
    }
    end_of_display(0);
}
