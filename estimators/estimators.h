// Quality estimators: QMP, TELSAR, the box percentiles and rate_period, the
// one entry point of the chart and the cycles. Pure computation on a context
// that the caller owns (one per run): the method constants, the TELSAR
// variance floor and the caches come in through EstimatorsState.
#ifndef TAVREK_ESTIMATORS_ESTIMATORS_H
#define TAVREK_ESTIMATORS_ESTIMATORS_H

#include <cstdint>
#include <memory>

#include "estimators/rating.h"
#include "estimators/records.h"

// What QMP and TELSAR keep of the windows they rated, made at the first
// rating. Exact: a kept value is the one that would be computed afresh.
struct QmpCache;
struct TelsarCache;
struct QmpCacheDelete {
    void operator()(QmpCache* cache) const;
};
struct TelsarCacheDelete {
    void operator()(TelsarCache* cache) const;
};

// Everything the layer keeps for one run. A run never resets it: the chart
// periods and every later cycle share params and pvar_floor. Moved, never
// copied (the caches point into themselves).
struct EstimatorsState {
    MethodParams params = {};  // the run's one set of method constants
    double pvar_floor =
        0.0;  // smallest positive TELSAR between-level variance so far, <= telsar_c4
    // For ratings run ahead of their turn (the parallel cycles): the floor
    // as it would stand had it started at 0 here, and whether a rating took
    // the floor for want of a variance of its own. Nothing reads them in a run.
    double floor_from_zero = 0.0;
    bool floor_taken = false;
    std::unique_ptr<QmpCache, QmpCacheDelete> qmp_cache;
    std::unique_ptr<TelsarCache, TelsarCacheDelete> telsar_cache;
};

// Values inside QMP that the outputs do not show, for tests.
struct QmpTrace {
    double nu = 0.0;       // weight of the process-variance estimate
    double M = 0.0;        // scaled mean square deviation from pavg
    double omega = 0.0;    // shrinkage weight
    double S = 0.0;        // mean sampling variance
    int series_terms = 0;  // terms added by the series; 0 when M is 0
};

// QMP rating of the last of n periods (oldest first) with e.params.
// Returns 0, or -1 (nothing written) when expectancy[n-1] is not above 0.
int16_t qmp_estimate(EstimatorsState& e, int16_t n, const double* defects, const double* expectancy,
                     double& pavg, double& pvar, double& best, double& bvar, double& indx,
                     double& pfac, QmpTrace* trace = nullptr);

// TELSAR's variance floor after a positive between-level variance v: the
// smaller of the two (a floor of 0 is not set yet), at most c4.
inline void telsar_lower_floor(double& floor, double v, double c4) {
    if (floor == 0.0 || floor > v) floor = v;
    if (floor > c4) floor = c4;
}

// The floor after a stretch of ratings that would have left `from_zero` had
// the floor been 0 at its start, when it was `floor` there: the floor is a
// running minimum, so the stretch acts through its smallest variance alone.
inline double telsar_floor_after(double floor, double from_zero, double c4) {
    if (from_zero == 0.0) return floor;  // no positive variance (or c4 = 0, where floors stay 0)
    if (!(from_zero > 0.0)) return from_zero;  // c4 < 0: any positive variance leaves c4
    telsar_lower_floor(floor, from_zero, c4);
    return floor;
}

// Values inside TELSAR that the outputs do not show, for tests.
struct TelsarTrace {
    double L[12] = {};  // each candidate's likelihood (the first n entries)
    double lambda = 0.0, lambda1 = 0.0, lambda2 = 0.0;
};

// TELSAR rating of the last of n periods (oldest first) with e.params;
// updates e.pvar_floor. Returns 0, or -1 (nothing written) when
// expectancy[n-1] is not above 0.
int16_t telsar_estimate(EstimatorsState& e, int16_t n, const double* defects,
                        const double* expectancy, double& pavg, double& pvar, double& best,
                        double& bvar, double& indx, int16_t& Cpoint, TelsarTrace* trace = nullptr);

// A window to rate: its n periods, oldest first, the rated one last.
struct RatingWindow {
    int16_t n = 0;
    const double* defects = nullptr;
    const double* expectancy = nullptr;
};

// The window that rates row `row` of a table's columns: its last
// min(row + 1, width) rows, the row itself the last.
inline RatingWindow rating_window(int row, int width, const double* defects,
                                  const double* expectancy) {
    const int n = row + 1 < width ? row + 1 : width;
    return RatingWindow{static_cast<int16_t>(n), &defects[row - n + 1], &expectancy[row - n + 1]};
}

// qmp_estimate of each of up to qmp_side_by_side windows into the fields of
// ratings[i] (pavg, pvar, best, bvar, indx, pfac), with its result in
// results[i]; the same bits as one call after another.
inline constexpr int qmp_side_by_side = 16;
void qmp_estimate_windows(EstimatorsState& e, int count, const RatingWindow* windows,
                          Rating* ratings, int16_t* results);

// telsar_estimate of each window in turn into the fields of ratings[i]
// (pavg, pvar, best, bvar, indx, Cpoint), with its result in results[i];
// the same bits as one call after another. Windows into one table share
// the factors of their common segments.
void telsar_estimate_windows(EstimatorsState& e, int count, const RatingWindow* windows,
                             Rating* ratings, int16_t* results);

// 5th and 95th percentiles of the gamma distribution with this shape and
// rate, interpolated in the unit-scale table. Returns 0, or -1 when rate is
// below 0.00001 (the percentiles are written all the same).
int16_t gamma_percentiles(double shape, double rate, double& q5, double& q95);

// Rates the last of n periods (n >= 1, expectancy[n-1] > 0) by QMP for the
// method letter 'Q' and TELSAR for any other, and forms its box. Returns 0;
// -1 when a variance is not positive (q5 = q95 = -1.0) or the rate is below
// 0.00001 (box written all the same); rating_impossible when an estimate
// (pavg, pvar, best, bvar, QMP's pfac) or a box end is not finite (method
// constants that break the arithmetic): q5 = q95 = -1.0, and the period
// counts as not rated.
inline constexpr int16_t rating_impossible = -2;
int16_t rate_period(EstimatorsState& e, int16_t n, const double* defects, const double* expectancy,
                    char method, Rating& rating);

// rate_period of each window in turn, into ratings[i]: the fields that
// rate_period writes, the others left as they are. TELSAR's variance floor
// carries from one window to the next as in calls one after another; QMP,
// which keeps nothing between ratings, rates the windows side by side.
void rate_periods(EstimatorsState& e, int count, const RatingWindow* windows, char method,
                  Rating* ratings);

// The name of a method letter: QMP for 'Q', TELSAR for any other (as
// rate_period dispatches).
inline const char* method_name(char method) { return method == 'Q' ? "QMP" : "TELSAR"; }

// Where a period's box lies against the standard index 1.0: wholly at or
// below it, wholly above it, or holding it; None when no box was formed
// (q5 and q95 at -1.0).
enum class BoxVerdict : uint8_t { None, AtOrBelow, Above, Contains };
BoxVerdict box_verdict(double q5, double q95);

#endif
