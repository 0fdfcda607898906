#include "estimators/estimators.h"

constinit EstimatorsState estimators{};

void estimators_reset_for_tests() { estimators = EstimatorsState{}; }

int16_t rate_period(int16_t n, const double* defects, const double* expectancy, char method,
                    Rating& rating) {
    const int16_t rc = method == 'Q'
                           ? qmp_estimate(n, defects, expectancy, rating.pavg, rating.pvar,
                                          rating.best, rating.bvar, rating.indx, rating.pfac)
                           : telsar_estimate(n, defects, expectancy, rating.pavg, rating.pvar,
                                             rating.best, rating.bvar, rating.indx, rating.Cpoint);
    // Only a broken precondition gets here: there is nothing to form a box from.
    if (rc != 0 || !(rating.pvar > 0.0) || !(rating.bvar > 0.0)) {
        rating.q5 = -1.0;
        rating.q95 = -1.0;
        return -1;
    }
    const double rate = rating.best / rating.bvar;
    const double shape = rate * rating.best;
    return gamma_percentiles(shape, rate, rating.q5, rating.q95);
}
