/*
 * Turns the boxes seen in each cycle of a scenario into counts, and the counts into CSV rows.
 * tally_cycle adds one cycle at a time to a CycleTally; after the run, scenario_rows joins that
 * tally with the run's own coverage counts into twelve month rows and one "all" row. num writes a
 * value that is not finite as an empty field. row_scenario and row_field read such rows back.
 */
#include "study/records.h"

#include <cmath>
#include <cstdio>

#include "summary/coverage_files.h"  // shortest_decimal
#include "summary/summary.h"         // coverage_shares, coverage_precision

namespace {

// scenario_rows appends its fields in this order and row_field looks up positions in it, so a
// column added or moved has to change in both places. The header is also part of the text
// run_study compares before it goes on with an output.
const char* const columns[] = {
    "scenario",   "name",        "method",        "distribution", "width",     "factor",
    "history",    "months",      "expectancy",    "true_index",   "step_size", "step_month",
    "qmp_c1",     "qmp_c2",      "qmp_c4",        "qmp_c5",       "telsar_c1", "telsar_c2",
    "telsar_c3",  "telsar_c4",   "seed",          "cycles",       "period",    "below",
    "below_se",   "within",      "within_se",     "above",        "above_se",  "bad_month",
    "good_month", "detect_mean", "detect_median", "detect_none"};

std::string num(double v) { return std::isfinite(v) ? shortest_decimal(v) : std::string(); }

// Standard error of the mean of per-cycle percentages of a count out of the
// 12 months, from the count's sum and sum of squares over n cycles.
double mean_se(int64_t sum, int64_t sum_squares, int64_t n) {
    if (n <= 0) return NAN;
    const double m = static_cast<double>(sum) / static_cast<double>(n);
    // Rounding can push the difference a little below zero, where sqrt would give NAN. Counts of
    // 0, 0, 2 and 2 have sum 4 and squares 8: mean 1, variance 1, and an error of 100 / 12 * 0.5,
    // about 4.17 points.
    const double var =
        std::max(0.0, static_cast<double>(sum_squares) / static_cast<double>(n) - m * m);
    return 100.0 / plotted_period_slots * std::sqrt(var / static_cast<double>(n));
}

double share(int64_t count, int64_t of) {
    return of > 0 ? 100.0 * static_cast<double>(count) / static_cast<double>(of) : NAN;
}

// A single step of the true index in a scenario file's months: constant
// before month m and constant, at another level, from m on.
void find_step(const PeriodBox* boxes, int count, double& size, int16_t& month) {
    // Months are taken up to the first whose index is below true_index_min. Indices 1, 1, 1.5, 1.5
    // give size 1.5 and month 3; a flat run, a second change or a first index of zero leaves size
    // 0 and month 0, meaning no step.
    double index[plotted_period_slots];
    int months = 0;
    while (months < count && months < plotted_period_slots &&
           boxes[months].true_index >= true_index_min)
        index[months] = boxes[months].true_index, ++months;
    size = 0.0;
    month = 0;
    int k = 1;
    while (k < months && index[k] == index[0]) ++k;
    if (k >= months || index[0] <= 0.0) return;
    for (int j = k; j < months; ++j)
        if (index[j] != index[k]) return;
    size = index[k] / index[0];
    month = static_cast<int16_t>(k + 1);
}

}  // namespace

void tally_cycle(void* context, int32_t cycle, const PeriodBox* boxes, int count) {
    auto& t = *static_cast<CycleTally*>(context);
    // For a scenario file the step is found here, so this pass has to come before cycle 1: the
    // delays below are counted only once step_month is set.
    if (cycle < 1) {  // the chart's pass
        if (t.find_step) find_step(boxes, count, t.step_size, t.step_month);
        return;
    }
    if (count > plotted_period_slots) count = plotted_period_slots;
    int64_t n[CycleTally::Kinds] = {};
    int first_bad = -1;
    for (int k = 0; k < count; ++k) {
        const PeriodBox& b = boxes[k];
        // As the coverage counts: a missing limit counts as within.
        const bool above = b.q5 != -1.0 && b.q5 > b.true_index;
        const bool below = b.q95 != -1.0 && b.q95 < b.true_index;
        n[CycleTally::Above] += above;
        n[CycleTally::Below] += below;
        // As the tunes, for a box with both limits.
        const bool interval = b.rated && b.q5 != -1.0 && b.q95 != -1.0;
        // Bad means both limits lie above 1.0, good that q95 is at most 1.0, so the two can't both
        // hold and an interval around 1.0 is neither.
        const bool bad = interval && b.q95 > 1.0 && b.q5 > 1.0;
        const bool good = interval && b.q95 <= 1.0;
        t.period_bad[k] += bad;
        t.period_good[k] += good;
        n[CycleTally::Bad] += bad;
        n[CycleTally::Good] += good;
        // k counts from 0 and step_month from 1; bad months before the step are passed over. With
        // a step in month 7, a first bad month 9 (k = 8) gives a delay of 2.
        if (bad && first_bad < 0 && t.step_month > 0 && k >= t.step_month - 1) first_bad = k;
    }
    // Months the chart never reached count as within, as in the trainer.
    n[CycleTally::Within] = plotted_period_slots - n[CycleTally::Above] - n[CycleTally::Below];
    for (int i = 0; i < CycleTally::Kinds; ++i) {
        t.sum[i] += n[i];
        t.sum_squares[i] += n[i] * n[i];
    }
    if (t.step_month > 0)
        ++t.delay[first_bad < 0 ? plotted_period_slots : first_bad - (t.step_month - 1)];
    ++t.cycles;
    if (t.cycles_seen != nullptr) t.cycles_seen->fetch_add(1, std::memory_order_relaxed);
}

const std::string& study_csv_header() {
    static const std::string header = [] {
        std::string h;
        for (const char* c : columns) h += (h.empty() ? "" : ",") + std::string(c);
        return h;
    }();
    return header;
}

// common holds the fields all thirteen rows share, split where the expectancy and true index go
// in. The step comes from the study file when there is one, else from what find_step took from the
// chart.
std::string scenario_rows(int64_t number, const StudyScenario& sc, const ScenarioRunResult& r,
                          const CycleTally& t, int32_t cycles) {
    const Scenario& s = r.scenario;
    // The plotted months follow the history in the period columns; the clamp keeps hist + k below
    // period_rows for all twelve k.
    const int hist =
        std::max<int>(0, std::min<int>(s.history_count, period_rows - plotted_period_slots));
    const int months = std::max<int>(0, std::min<int>(r.plotted_entered, plotted_period_slots));
    const double step_size = sc.from_study_file ? sc.step_size : t.step_size;
    const int16_t step_month = sc.from_study_file ? sc.step_month : t.step_month;

    // The scenario's level of a month's value: the value when every entered
    // month has it.
    auto level = [&](const double* column, double scale) {
        if (months == 0) return std::string();
        for (int k = 1; k < months; ++k)
            if (column[hist + k] != column[hist]) return std::string();
        return num(column[hist] / scale);
    };
    const bool q = s.method == 'Q';
    const MethodParams& p = sc.params;
    std::string common[2];  // before and after the month's two columns
    common[0] = std::to_string(number) + "," + sc.name + "," + std::string(1, s.method) + "," +
                std::string(1, s.distribution) + "," + std::to_string(s.window_width) + "," +
                num(s.expectancy_factor) + "," + std::to_string(s.history_count) + "," +
                std::to_string(months);
    // Unused fields still need their commas: without a step both step fields are empty, and a
    // method fills its own four parameters and leaves the other four blank.
    common[1] =
        (step_month > 0 ? num(step_size) + "," + std::to_string(step_month) : std::string(",")) +
        "," +
        (q ? num(p.qmp_c1) + "," + num(p.qmp_c2) + "," + num(p.qmp_c4) + "," + num(p.qmp_c5) +
                 ",,,,"
           : ",,,," + num(p.telsar_c1) + "," + num(p.telsar_c2) + "," + num(p.telsar_c3) + "," +
                 num(p.telsar_c4)) +
        "," + std::to_string(sc.seed) + "," + std::to_string(cycles);

    const CoverageCounts& c = r.cycle_coverage;
    const int32_t done = r.cycles_done;
    std::string out;
    for (int k = 0; k < plotted_period_slots; ++k) {
        const CoverageShares sh = coverage_shares(c.period_below[k], c.period_above[k],
                                                  c.period_total[k], WithinOrder::PerPeriod);
        const bool counted = c.period_total[k] > 0 && done > 0;
        auto se = [&](double v) {
            return counted ? num(coverage_precision(v, done)) : std::string();
        };
        out += common[0] + "," + num(r.periods.expectancy[hist + k]) + "," +
               num(r.periods.true_index[hist + k]) + "," + common[1] + "," + std::to_string(k + 1) +
               "," + (counted ? num(sh.below) : "") + "," + se(sh.below) + "," +
               (counted ? num(sh.within) : "") + "," + se(sh.within) + "," +
               (counted ? num(sh.above) : "") + "," + se(sh.above) + "," +
               num(share(t.period_bad[k], t.cycles)) + "," +
               num(share(t.period_good[k], t.cycles)) + ",,,\n";
    }
    const bool counted = c.total > 0;
    const CoverageShares sh = coverage_shares(c.below, c.above, c.total, WithinOrder::Overall);
    // This error comes from the spread of whole-cycle counts, as months of one cycle may move
    // together and can't be taken as independent draws.
    auto kind_se = [&](int kind) {
        return num(mean_se(t.sum[kind], t.sum_squares[kind], t.cycles));
    };
    std::string detect = ",,";
    if (step_month > 0 && t.cycles > 0) {
        // Cycles without a signal stay out of mean and median and show only in detect_none. Delays
        // 0, 1, 4 and 6 give a mean of 2.75 and, from sorted places 1 and 2, a median of 2.5.
        int64_t signalled = 0, weighted = 0;
        for (int d = 0; d < plotted_period_slots; ++d) {
            signalled += t.delay[d];
            weighted += d * t.delay[d];
        }
        std::string mean, median;
        if (signalled > 0) {
            mean = num(static_cast<double>(weighted) / static_cast<double>(signalled));
            // The middle delay, or the mean of the two middle ones.
            auto nth = [&](int64_t i) {
                int64_t seen = 0;
                for (int d = 0; d < plotted_period_slots; ++d)
                    if ((seen += t.delay[d]) > i) return d;
                return plotted_period_slots - 1;
            };
            median = num((nth((signalled - 1) / 2) + nth(signalled / 2)) / 2.0);
        }
        detect = mean + "," + median + "," + num(share(t.delay[plotted_period_slots], t.cycles));
    }
    out += common[0] + "," + level(r.periods.expectancy, 1.0) + "," +
           level(r.periods.true_index, 1.0) + "," + common[1] + ",all," +
           (counted ? num(sh.below) : "") + "," + kind_se(CycleTally::Below) + "," +
           (counted ? num(sh.within) : "") + "," + kind_se(CycleTally::Within) + "," +
           (counted ? num(sh.above) : "") + "," + kind_se(CycleTally::Above) + "," +
           num(share(t.sum[CycleTally::Bad], t.cycles * plotted_period_slots)) + "," +
           num(share(t.sum[CycleTally::Good], t.cycles * plotted_period_slots)) + "," + detect +
           "\n";
    return out;
}

// At most 12 digits are read, so v can't overflow; a longer number stops on a digit where the
// comma is due and gives -1, as do an empty row and the header.
int64_t row_scenario(const std::string& row) {
    int64_t v = 0;
    size_t i = 0;
    while (i < row.size() && row[i] >= '0' && row[i] <= '9' && i < 12)
        v = v * 10 + (row[i++] - '0');
    return i > 0 && i < row.size() && row[i] == ',' ? v : -1;
}

// Fields are split at bare commas, with no quoting, so the values themselves must hold none. The
// end is sought at '\n' too, which keeps the line end out of the last column.
std::string row_field(const std::string& row, const std::string& column) {
    size_t index = 0;
    while (index < std::size(columns) && column != columns[index]) ++index;
    if (index == std::size(columns)) return {};
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        start = row.find(',', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    const size_t end = row.find_first_of(",\n", start);
    return row.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
