// The non-graphical cycles: the whole scenario again and again, without
// prompts, drawing, sound or file lines, to show how often the rated
// interval covered the true index.
#include <cmath>

#include "estimators/estimators.h"
#include "pc/pc.h"
#include "scenario/answers.h"
#include "summary/cycles_ahead.h"
#include "summary/summary.h"
#include "textwin/textwin.h"
#include "variates/variates.h"

// Shared by the cycle loop and the final report. constinit makes its initial value a compile-time
// constant, so it is ready before any dynamic initialisation runs.
constinit SummaryState summary{};

void summary_reset_for_tests() { summary = SummaryState{}; }

// A limit of -1.0 means there is none, and a period without limits adds to the total alone, so it
// ends up in the within share. The comparisons are strict: a true index equal to a limit is
// within. With q5 = 0.8 and q95 = 1.4, a true index of 1.5 counts as below and 0.7 as above.
void count_coverage(CoverageCounts& counts, int period, double true_index, double q5, double q95) {
    const bool above = q5 != -1.0 && q5 > true_index;
    const bool below = q95 != -1.0 && q95 < true_index;
    counts.total += 1;
    counts.above += above;
    counts.below += below;
    // A negative period adds to the overall counts only; any other value is used as an array index
    // and must fit the per-period arrays.
    if (period >= 0) {
        counts.period_total[period] += 1;
        counts.period_above[period] += above;
        counts.period_below[period] += below;
    }
}

// Within is what the other two leave of 100. The two subtraction orders can differ in the last
// bits, so each caller must keep to its own for printed values to stay the same.
CoverageShares coverage_shares(int32_t below, int32_t above, int32_t total, WithinOrder order) {
    CoverageShares s;
    s.below = 100.0 * below / total;
    s.above = 100.0 * above / total;
    s.within =
        order == WithinOrder::PerPeriod ? 100.0 - s.below - s.above : 100.0 - s.above - s.below;
    // Written as a negation so that NaN becomes 0 too, along with a tiny negative remainder from
    // rounding.
    if (!(s.within > 0.0)) s.within = 0.0;
    return s;
}

// The binomial standard error in percentage points: p = 90 after 100 cycles gives sqrt(10 / 100 *
// 90) = 3. It is 0 when p is 0 or 100.
double coverage_precision(double p, int32_t cycles) { return std::sqrt((100.0 - p) / cycles * p); }

CycleCoverage rate_cycle(EstimatorsState& e, const CycleShape& shape, const PeriodTable& t,
                         Rating& g, CycleScratch& scratch) {
    // Rating draws nothing, so every count is drawn first, in the same
    // order; the ratings then run together (QMP's side by side).
    RatingWindow* windows = scratch.windows;
    Rating* ratings = scratch.ratings;
    // Each rating writes the same fields whatever the one before left. Held
    // apart from g, which may lie beside the scratch: the copies stay plain
    // stores.
    const Rating start = g;
    int rated = 0;
    for (int r = shape.history; r < shape.rows; ++r) {
        if (!(t.expectancy[r] > 0.0)) continue;
        windows[rated] = rating_window(r, shape.width, t.defects, t.expectancy);
        ratings[rated++] = start;
    }
    rate_periods(e, rated, windows, shape.method, ratings);
    // g ends as the periods leave it one after another: the last rating, its
    // box cleared by any later period without expectancy.
    rated = 0;
    int last = -1;
    bool cleared = false;
    CycleCoverage cycle = 0;
    for (int r = shape.history; r < shape.rows; ++r) {
        double q5 = -1.0, q95 = -1.0;
        if (t.expectancy[r] > 0.0) {
            q5 = ratings[rated].q5;
            q95 = ratings[rated].q95;
            last = rated++;
            cleared = false;
        } else {
            cleared = true;
        }
        const double truth = t.true_index[r];
        const int period = r - shape.history;
        cycle |= static_cast<CycleCoverage>(q5 != -1.0 && q5 > truth) << period;
        cycle |= static_cast<CycleCoverage>(q95 != -1.0 && q95 < truth) << (16 + period);
    }
    if (last >= 0) g = ratings[last];
    if (cleared) g.q95 = g.q5 = -1.0;
    return cycle;
}

CycleShape cycle_shape(const RunState& run) {
    const Scenario& sc = run.scenario;
    return CycleShape{sc.method, sc.history_count,
                      static_cast<int16_t>(sc.history_count + run.plotted_count), sc.window_width};
}

void run_one_cycle(RunState& run) {
    const CycleShape shape = cycle_shape(run);
    PeriodTable& t = run.periods;
    for (int r = 0; r < shape.rows; ++r)
        t.defects[r] = simulate_defects(run, t.true_index[r] * t.expectancy[r]);
    add_cycle_coverage(run.coverage,
                       rate_cycle(run.numerics.estimators, shape, t, run.rating, run.cycle_scratch),
                       run.plotted_count);
}

void show_cycle_progress(const RunState& run) {
    win_set_cursor(summary.progress_row, 0);
    win_printf(summary.window, 1, "\tCompleted Cycles = %ld          ",
               static_cast<long>(run.cycles));
}

namespace {

// The cycle's boxes for the observer, in the order of the plotted periods.
void observe_cycle(RunState& run) {
    if (run.outside.observer == nullptr) return;
    const Scenario& sc = run.scenario;
    const PeriodTable& t = run.periods;
    PeriodBox boxes[plotted_period_slots];
    int rated = 0;
    for (int k = 0; k < run.plotted_count; ++k) {
        const int r = sc.history_count + k;
        boxes[k].true_index = t.true_index[r];
        if (!(t.expectancy[r] > 0.0)) continue;
        const Rating& g = run.cycle_scratch.ratings[rated++];
        boxes[k] = PeriodBox{t.true_index[r], g.q5, g.q95, true};
    }
    run.outside.observer(run.outside.observer_context, run.cycles, boxes, run.plotted_count);
}

// The rows whose Gamma variate complains every cycle, drawing nothing.
int gamma_messages_a_cycle(const RunState& run) {
    if (run.scenario.distribution == 'P') return 0;
    const PeriodTable& t = run.periods;
    const int rows = run.scenario.history_count + run.plotted_count;
    int count = 0;
    for (int r = 0; r < rows; ++r) count += !(t.true_index[r] * t.expectancy[r] > 0.0);
    return count;
}

void interim_block(RunState& run) {
    const CoverageCounts& c = run.coverage;
    const CoverageShares s = coverage_shares(c.below, c.above, c.total, WithinOrder::Overall);
    const long cycles = run.cycles;
    // One record, so that a file cut back to its last whole record never
    // ends in the middle of the line.
    run_file_printf(run, RunFile::Output, "\nAt Cycles = %ld, Overall %% : %6.2lf %6.2lf %6.2lf",
                    cycles, s.below, s.within, s.above);
    if (!run.outside.screen) return;
    TextWindow* w = summary.window;
    win_printf(w, 1, "\n\n\t                Below Within  Above");
    win_printf(w, 1, "\n\t Overall %% :   %6.2lf %6.2lf %6.2lf", s.below, s.within, s.above);
    win_printf(w, 1, "\n\t Precision +/-%7.3lf%7.3lf%7.3lf",
               coverage_precision(s.below, run.cycles), coverage_precision(s.within, run.cycles),
               coverage_precision(s.above, run.cycles));
    win_printf(w, 1, "\n\n\tCompleted Cycles = %ld", cycles);
    summary.progress_row = w->cursor_row;
}

// "Maximum Cycles ?" on the screen, limited to 100 .. 250,000; without a
// screen the run's cycle count as given.
void ask_max_cycles(RunState& run) {
    if (!run.outside.screen) {
        run.max_cycles = run.outside.cycles;
        return;
    }
    scr_cursor_shape(1, 0, 0);
    TextWindow* w =
        win_open(0, 0, 22, 77, 0, 2, 1, 0, 2, " Non-Graphical KORVA Simulations ", 0, 2, "", 0, 2);
    summary.window = w;
    record_files_show_notes();  // what was lost on the chart's screen

    run.max_cycles = 5000;
    win_printf(w, 1, "\n\n\tChoose Maximum Number of further Simulation Cycles... ");
    win_printf(w, 1, "\n\tMaximum Cycles ? [%ld] : ", static_cast<long>(run.max_cycles));
    char* answer = edit_field(w, run.answer_line, FieldKind::Integer, nullptr, 8);
    if (!answer_is_empty(answer)) answer_to_int(answer, run.max_cycles);
    if (run.max_cycles > 250000) {
        win_printf(w, 1, "\n\tMaximum Cycles set to 250,000.\n");
        run.max_cycles = 250000;
    }
    if (run.max_cycles < 100) {
        win_printf(w, 1, "\n\tMaximum Cycles set to 100.\n");
        run.max_cycles = 100;
    }
    win_printf(w, 1, "\n\n\tPress a Key to Halt the KORVA Simulation... ");
}

}  // namespace

void run_cycles(RunState& run) {
    const bool screen = run.outside.screen;
    ask_max_cycles(run);
    run.cycles = 0;
    run.coverage = CoverageCounts{};
    if (screen) {
        TextWindow* w = summary.window;
        win_printf(w, 1, "\n\n\tCompleted Cycles = %ld", 0L);
        summary.progress_row = w->cursor_row;
    }

    int32_t now = 0;
    VariatesState& v = run.numerics.variates;
    elapsed_seconds(v, now);
    run.elapsed = 0;

    // Only the cycles draw from here to the summary.
    variates_draw_ahead(v, true);
    // Ahead on worker threads, unless someone looks at each cycle's boxes.
    CyclesAhead ahead;
    const int threads = run.outside.threads > 0 ? run.outside.threads
                        : screen                ? cycle_threads()
                                                : 1;
    const bool in_parallel =
        run.outside.observer == nullptr && ahead.start(run, threads, run.max_cycles);
    const int messages = in_parallel ? gamma_messages_a_cycle(run) : 0;
    // The progress line is written each cycle, but held until something can
    // look at the screen or the program uses it again: once a cycle it would
    // cost the cycles' threads more than the key test does.
    const auto progress = [](void* r) { show_cycle_progress(*static_cast<RunState*>(r)); };
    for (;;) {
        if (in_parallel) {
            for (int i = 0; i < messages; ++i) GAMSUM(v, 0.0, run.scenario.seed);
            add_cycle_coverage(run.coverage, ahead.next(), run.plotted_count);
        } else {
            run_one_cycle(run);
        }
        run.cycles += 1;
        observe_cycle(run);
        if (screen) {
            pc_hold_screen_write(progress, &run);
            if (kbd_ready()) {
                while (kbd_ready()) kbd_read();
                break;
            }
        }
        if (run.cycles >= run.max_cycles) break;
        if (run.cycles % 5000 == 0) run.elapsed += elapsed_seconds(v, now);
        if (run.cycles % 1000 == 0) interim_block(run);
    }
    pc_write_held();
    ahead.stop();
    variates_draw_ahead(v, false);
}
