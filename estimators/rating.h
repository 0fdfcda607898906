// The result of the period rated last. The callers keep one for the whole
// run and overwrite it period by period. All values are quality indices;
// -1.0 marks a value that is not available.
#ifndef TAVREK_ESTIMATORS_RATING_H
#define TAVREK_ESTIMATORS_RATING_H

#include <cstdint>

struct Rating {
    double pavg = 1.0;   // process average; a run starts from standard quality
    double pvar = 0.0;   // process variance
    double best = 0.0;   // best estimate of the period's index
    double bvar = 0.0;   // variance of best
    double indx = 0.0;   // observed index: defects / expectancy
    double pfac = 0.0;   // QMP only; TELSAR leaves it unchanged
    int16_t Cpoint = 0;  // TELSAR only; QMP leaves it unchanged
    double q5 = 0.0;     // lower end of the box (-1.0: no box formed)
    double q95 = 0.0;    // upper end of the box (-1.0: no box formed)
    char symb = ' ';     // set by the callers: 'X' rated, 'N' not rated
};

#endif
