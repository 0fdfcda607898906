// The run's period table and method constants: plain data, shared by the
// run driver, the chart, the summary and the estimators.
#ifndef TAVREK_ESTIMATORS_RECORDS_H
#define TAVREK_ESTIMATORS_RECORDS_H

#include <cstdint>

// The table's capacity: at most 11 history rows and the 12 plotted rows.
inline constexpr int period_rows = 23;

// Limits of a period's values after the dialogue.
inline constexpr double expectancy_min = 0.0;
inline constexpr double expectancy_max = 999.0;
inline constexpr double true_index_min = 0.1;
inline constexpr double true_index_max = 6.0;
inline constexpr double true_index_default = 1.0;  // an empty or unreadable answer

// Where an entered value lay against its limits. A value outside them (NaN
// as below the lower) is moved to the nearest one.
enum class LimitSide : uint8_t { Within, Below, Above };
inline LimitSide limit_period_value(double& value, double low, double high) {
    if (!(value >= low)) {
        value = low;
        return LimitSide::Below;
    }
    if (value > high) {
        value = high;
        return LimitSide::Above;
    }
    return LimitSide::Within;
}

// One row of the table.
struct Period {
    double expectancy = 0.0;  // expected nonconformances: factor times the entered value
    double true_index = 0.0;  // true quality index, 1.0 = standard
    double defects = 0.0;     // simulated count (whole for Poisson, real for Gamma)
};

// Three parallel columns indexed by row, so that the estimators can read a
// run of consecutive rows of expectancy and defects as plain arrays. Rows
// never reached keep their start values: 0, 0, 0.
struct PeriodTable {
    double expectancy[period_rows] = {};
    double true_index[period_rows] = {};
    double defects[period_rows] = {};
};

inline Period period_row(const PeriodTable& table, int row) {
    return Period{table.expectancy[row], table.true_index[row], table.defects[row]};
}
inline void set_period_row(PeriodTable& table, int row, const Period& p) {
    table.expectancy[row] = p.expectancy;
    table.true_index[row] = p.true_index;
    table.defects[row] = p.defects;
}

// The constants of the rating methods, from QMP-PARM.SET or TELSPARM.SET.
// Only the chosen method's fields are read from its file; the others keep
// these defaults.
struct MethodParams {
    double qmp_c1 = 0.4;      // expectancy of the prior pseudo-period
    double qmp_c2 = 0.4;      // nonconformances of the prior pseudo-period
    double qmp_c4 = 0.55;     // process variance assumed in the weights
    double qmp_c5 = 2.2;      // prior weight of the process-variance estimate
    double qmp_c7 = 1.0;      // default signalling speed
    double telsar_c1 = 0.1;   // pseudo-expectancy added to each segment
    double telsar_c2 = 0.1;   // pseudo-count added to each segment
    double telsar_c3 = 1.0;   // prior index for a window of one period
    double telsar_c4 = 0.35;  // fallback process variance, ceiling of pvar_floor
    double telsar_c5 = 1.0;   // default signalling speed
};

#endif
