#include "estimators/estimators.h"

#include <cmath>

namespace {

// Whether the method's outputs are numbers: constants that break its
// arithmetic (a zero or tiny divisor, an overflow) leave NaN or infinity.
bool finite_outputs(const Rating& rating, bool with_pfac) {
    return std::isfinite(rating.pavg) && std::isfinite(rating.pvar) && std::isfinite(rating.best) &&
           std::isfinite(rating.bvar) && (!with_pfac || std::isfinite(rating.pfac));
}

// The box of a rating the method has written; rc is the method's result.
int16_t form_box(int16_t rc, Rating& rating, bool with_pfac) {
    // Tested before the variances' signs: a NaN variance also fails the > 0.0 test below and would
    // come back as -1 instead of rating_impossible.
    if (rc == 0 && !finite_outputs(rating, with_pfac)) {
        rating.q5 = -1.0;
        rating.q95 = -1.0;
        return rating_impossible;
    }
    // Only a broken precondition gets here: there is nothing to form a box from.
    if (rc != 0 || !(rating.pvar > 0.0) || !(rating.bvar > 0.0)) {
        rating.q5 = -1.0;
        rating.q95 = -1.0;
        return -1;
    }
    // The box comes from the gamma distribution with mean best and variance bvar: best 1.2 and
    // bvar 0.09 give rate 13.33 and shape 16.
    const double rate = rating.best / rating.bvar;
    const double shape = rate * rating.best;
    const int16_t result = gamma_percentiles(shape, rate, rating.q5, rating.q95);
    if (!std::isfinite(rating.q5) || !std::isfinite(rating.q95)) {
        rating.q5 = -1.0;
        rating.q95 = -1.0;
        return rating_impossible;
    }
    return result;
}

}  // namespace

int16_t rate_period(EstimatorsState& e, int16_t n, const double* defects, const double* expectancy,
                    char method, Rating& rating) {
    const int16_t rc = method == 'Q'
                           ? qmp_estimate(e, n, defects, expectancy, rating.pavg, rating.pvar,
                                          rating.best, rating.bvar, rating.indx, rating.pfac)
                           : telsar_estimate(e, n, defects, expectancy, rating.pavg, rating.pvar,
                                             rating.best, rating.bvar, rating.indx, rating.Cpoint);
    return form_box(rc, rating, method == 'Q');
}

void rate_periods(EstimatorsState& e, int count, const RatingWindow* windows, char method,
                  Rating* ratings) {
    constexpr int batch = qmp_side_by_side;
    for (int first = 0; first < count; first += batch) {
        const int size = count - first < batch ? count - first : batch;
        int16_t results[batch];
        if (method == 'Q') {
            qmp_estimate_windows(e, size, windows + first, ratings + first, results);
        } else {
            telsar_estimate_windows(e, size, windows + first, ratings + first, results);
        }
        for (int i = 0; i < size; ++i) form_box(results[i], ratings[first + i], method == 'Q');
    }
}

BoxVerdict box_verdict(double q5, double q95) {
    // Must come first, since a q95 of -1.0 would otherwise count as AtOrBelow. A box from 0.7 to
    // 1.0 is AtOrBelow, one from 1.0 to 1.4 is Contains.
    if (q5 == -1.0 && q95 == -1.0) return BoxVerdict::None;
    if (q95 <= 1.0) return BoxVerdict::AtOrBelow;
    if (q5 > 1.0) return BoxVerdict::Above;
    return BoxVerdict::Contains;
}
