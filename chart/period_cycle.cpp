// The twelve plotted periods: asked on the graphics screen (or replayed from
// the batch file), simulated, rated, drawn, sounded and counted.
#include <cmath>
#include <cstdio>

#include "chart/chart.h"
#include "chart/period_chart.h"
#include "chart/words.h"
#include "estimators/estimators.h"
#include "graphics/graphics.h"
#include "scenario/answers.h"
#include "scenario/records.h"
#include "summary/summary.h"
#include "textwin/textwin.h"

namespace {

// The box is given in device pixels, so world coordinates are switched off here and stay off.
// Whoever draws in the plot afterwards must switch them on again.
void clear_prompt_strip(const RunState& run) {
    if (!run.outside.screen) return;
    gr_use_world(0);
    gr_fill_box(0, 0, 320, 24, 0);
}

// Does nothing without a screen, so the cycle can call it in either case.
void show_row(const RunState& run, int16_t row, int16_t colour, const char* text) {
    if (run.outside.screen) gr_write_row(row, 0, colour, text);
}

// A correction message under the prompt; typed answers wait for a key so
// that it can be read.
void show_message(const RunState& run, const char* text) {
    if (!run.outside.screen) return;
    gr_write_row(1, 0, 2, text);
    if (run.scenario.answer_source == nullptr) kbd_read();
}

// Moves a value outside [low, high] (NaN included) to the nearest limit,
// with the range message.
void limit_with_message(const RunState& run, double& value, double low, double high,
                        const char* message) {
    // The value is corrected in place whether or not there is a screen; only the message depends
    // on one.
    if (limit_period_value(value, low, high) != LimitSide::Within) show_message(run, message);
}

// Only the first character counts: "q5" quits, "5q" does not.
bool is_quit(const char* answer) { return answer[0] == 'q' || answer[0] == 'Q'; }

// q and Q are in the accepted set because quitting is an answer to the same question as the
// number.
char* next_answer(RunState& run) {
    return read_answer_on_chart(run.scenario.answer_source, run.answer_line, FieldKind::CharSet,
                                "qQ.1234567890", 10);
}

// Both formats share their first eleven fields. The last is pfac with three decimals for method
// 'Q' and the integer Cpoint otherwise, in the same width of 6. Unrated periods get a line too,
// with 'N' and -1.000 in the fields that were reset.
void write_output_line(RunState& run, int row) {
    const Rating& g = run.rating;
    const PeriodTable& t = run.periods;
    if (run.scenario.method == 'Q')
        run_file_printf(run, RunFile::Output,
                        "%6.2lf %6.2lf %6.2lf %6.3lf%6.3lf%6.3lf%6.3lf%6.3lf %c %7.3lf%7.3lf "
                        "%6.3lf\n",
                        t.true_index[row], t.defects[row], t.expectancy[row], g.q95, g.q5, g.best,
                        g.pavg, g.indx, g.symb, g.pvar, g.bvar, g.pfac);
    else
        run_file_printf(run, RunFile::Output,
                        "%6.2lf %6.2lf %6.2lf %6.3lf%6.3lf%6.3lf%6.3lf%6.3lf %c %7.3lf%7.3lf "
                        "%6d\n",
                        t.true_index[row], t.defects[row], t.expectancy[row], g.q95, g.q5, g.best,
                        g.pavg, g.indx, g.symb, g.pvar, g.bvar, static_cast<int>(g.Cpoint));
}

// The chart's pass for the observer: the periods entered so far with their
// boxes, the others without.
void observe_chart(RunState& run, const PeriodBox* boxes) {
    // The count passed is that of all the plotted periods, not of those entered, so after a quit
    // the tail of `boxes` still holds default entries.
    if (run.outside.observer != nullptr)
        run.outside.observer(run.outside.observer_context, 0, boxes, run.plotted_count);
}

}  // namespace

void rate_chart_row(EstimatorsState& e, int row, int width, const double* defects,
                    const double* expectancy, char method, Rating& rating) {
    // A period without expectancy is not rated; nor is one whose rating the
    // method constants make impossible (not a finite number).
    bool rated = false;
    if (expectancy[row] > 0.0) {
        // With width 6, row 3 is rated over rows 0 to 3 and row 8 over rows 3 to 8, so early
        // plotted periods lean on the history rows.
        const RatingWindow w = rating_window(row, width, defects, expectancy);
        rated = rate_period(e, w.n, w.defects, w.expectancy, method, rating) != rating_impossible;
    }
    if (rated) {
        rating.symb = 'X';
    } else {
        // pavg is left out of this reset on purpose of the header's rule: a first plotted period
        // without expectancy keeps the 1.0 set by the cycle, while its index and interval become
        // -1.0.
        rating.best = rating.pvar = rating.pfac = rating.indx = rating.bvar = rating.q95 =
            rating.q5 = -1.0;
        if (!std::isfinite(rating.pavg)) rating.pavg = -1.0;
        rating.symb = 'N';
    }
}

ChartEnd chart_display(RunState& run) {
    // The frame must come first: it sets the plot limits and puts column_x at 0, from which
    // draw_period steps 100 to the right for each period.
    if (run.outside.screen) draw_chart_frame(run.plotted_count);
    return run_period_cycle(run);
}

// Each pass asks, corrects, simulates, writes, rates and draws one period. The order matters: the
// rating reads this row's defects and those of earlier rows, and the output line, the drawing and
// the counts all read the rating left in run.rating.
ChartEnd run_period_cycle(RunState& run) {
    Scenario& sc = run.scenario;
    PeriodTable& t = run.periods;
    Rating& g = run.rating;
    const bool screen = run.outside.screen;
    // Plotted periods follow the history in the same table: with 3 history and 12 plotted periods,
    // r runs from 3 to 14 and p from 1 to 12.
    const int first = sc.history_count;
    const int end = sc.history_count + run.plotted_count;
    // Indexed by p - 1, so plotted_count must not exceed plotted_period_slots.
    PeriodBox boxes[plotted_period_slots];
    g.pavg = 1.0;  // the chart starts from standard quality
    run.plotted_entered = 0;

    for (int r = first; r < end; ++r) {
        const int p = r - first + 1;
        char prompt[48];

        clear_prompt_strip(run);
        // A factor below 1 turns a sample size into an expectancy: 100 items at 0.05 give 5.
        if (sc.expectancy_factor >= 1.0)
            std::snprintf(prompt, sizeof prompt, "PERIOD%2d: Defect Expectancy = ", p);
        else std::snprintf(prompt, sizeof prompt, "PERIOD%2d: Sample Size = ", p);
        show_row(run, 1, 2, "Quit = q");
        show_row(run, 0, 3, prompt);

        const char* answer = next_answer(run);
        bool quit = is_quit(answer);
        if (!quit) {
            if (!answer_to_double(answer, t.expectancy[r])) {
                // The inverse, because the factor is applied below: at 0.05 this stores 20, which
                // becomes 1.
                t.expectancy[r] = 1 / sc.expectancy_factor;
                show_message(run, "Expectancy = 1 assumed...");
            }
            t.expectancy[r] *= sc.expectancy_factor;
            limit_with_message(run, t.expectancy[r], expectancy_min, expectancy_max,
                               " 0.0 <= expectancy <= 999.0");
            // The Scenario file keeps two decimals. At factor 1 an answer of 0.004 is written as
            // 0.00, which a replay would read as no expectancy, so this is settled before the test
            // that decides on the second question.
            if (expectancy_as_recorded(run, t.expectancy[r]))
                show_message(run, "Recorded as 0.00: expectancy 0...");
            // These stand for a period without expectancy, whose true index is not asked.
            t.true_index[r] = 1.0;
            t.defects[r] = 0.0;
            clear_prompt_strip(run);
        }

        // A period expected to have no nonconformances has no quality to
        // rate, and the transcript keeps no true index for it: it is not
        // asked, so that a replay reads the same lines.
        if (!quit && t.expectancy[r] > 0.0) {
            std::snprintf(prompt, sizeof prompt, "PERIOD %2d: True Index  = ", p);
            show_row(run, 0, 1, prompt);
            answer = next_answer(run);
            quit = is_quit(answer);
            if (!quit) {
                if (!answer_to_double(answer, t.true_index[r])) {
                    t.true_index[r] = true_index_default;
                    show_message(run, "True Index = 1 assumed...");
                }
                limit_with_message(run, t.true_index[r], true_index_min, true_index_max,
                                   " 0.1 <= true index <= 6.0");
            }
        }
        // Either question can lead here. Nothing of the unfinished period has been written yet, so
        // a quit at the second question leaves no expectancy line, and the files go straight from
        // the last complete period to "quit".
        if (quit) {
            run_file_printf(run, RunFile::Analysis, "quit\n");
            run_file_printf(run, RunFile::Scenario, "quit\n");
            observe_chart(run, boxes);
            return ChartEnd::Quit;
        }

        // The mean is the product: a true index of 1.5 on an expectancy of 10 gives 15.
        t.defects[r] = simulate_defects(run, t.true_index[r] * t.expectancy[r]);

        // Undoes the factor, so that the files hold the quantity that was asked for: an expectancy
        // of 5 at 0.05 is written as 100.00.
        const double entered = t.expectancy[r] / sc.expectancy_factor;
        run_file_printf(run, RunFile::Scenario, "%6.2lf\n", entered);
        // Must be the same test as the one before the second question, or a replay would read its
        // answers out of step.
        if (t.expectancy[r] > 0.0)
            run_file_printf(run, RunFile::Scenario, "%6.2lf\n", t.true_index[r]);
        run_file_printf(run, RunFile::Analysis, "%6.2lf %6.2lf\n", entered, t.defects[r]);

        // Clearing the prompt strip switched world coordinates off, and draw_period needs them on.
        if (screen) gr_use_world(1);
        rate_chart_row(run.numerics.estimators, r, sc.window_width, t.defects, t.expectancy,
                       sc.method, g);

        write_output_line(run, r);
        if (screen)
            draw_period(static_cast<int16_t>(p), g.pavg, g.best, g.indx, g.q5, g.q95,
                        t.true_index[r]);
        count_coverage(run.coverage, -1, t.true_index[r], g.q5, g.q95);
        boxes[p - 1] = PeriodBox{t.true_index[r], g.q5, g.q95, g.symb == 'X'};
        // Counts complete periods only, since a quit returns before this line.
        run.plotted_entered = static_cast<int16_t>(p);
        if (screen) say_month(run, p, r);

        // A signal_speed of 0 silences the tunes. They come last, when the column is already
        // drawn.
        if (screen && sc.signal_speed > 0.0 && t.expectancy[r] > 0.0)
            signal_rated_period(sc.signal_speed, p, g.q5, g.q95);
    }
    observe_chart(run, boxes);
    return ChartEnd::Completed;
}
