#include "estimators/estimators.h"

#include <cfloat>
#include <cmath>

namespace {

struct Totals {
    double X = 0.0;  // nonconformances
    double E = 0.0;  // expectancy
};

// The later segment is summed over its own periods, oldest first, from 0.
Totals segment_totals(const double* defects, const double* expectancy, int first, int last) {
    Totals t;
    for (int i = first; i <= last; ++i) {
        if (!(expectancy[i] > 0.0)) continue;
        t.X += defects[i];
        t.E += expectancy[i];
    }
    return t;
}

// A segment's level raised to its pseudo-count plus nonconformances. A
// value above the double range counts as the largest finite double.
double likelihood_factor(const Totals& t, double c1, double c2) {
    const double k = c2 + t.X;
    const double f = std::exp(k * std::log(k / (c1 + t.E)));
    return f == HUGE_VAL ? DBL_MAX : f;
}

}  // namespace

int16_t telsar_estimate(int16_t n, const double* defects, const double* expectancy, double& pavg,
                        double& pvar, double& best, double& bvar, double& indx, int16_t& Cpoint,
                        TelsarTrace* trace) {
    if (n < 1 || !(expectancy[n - 1] > 0.0)) return -1;
    const MethodParams& p = estimators.params;
    const double c1 = p.telsar_c1, c2 = p.telsar_c2;

    // Change-point search. A product beyond the double range is +inf, so
    // such candidates tie and the earliest of them stays chosen. The earlier
    // segment grows by one period per candidate, so its running totals are
    // exactly its sums from 0, oldest first.
    int h = 0;
    double best_L = 0.0;
    Totals earlier, chosen1, chosen2;
    for (int i = 0; i < n; ++i) {
        if (expectancy[i] > 0.0) {
            earlier.X += defects[i];
            earlier.E += expectancy[i];
        }
        const Totals later = segment_totals(defects, expectancy, i + 1, n - 1);
        double L = 1.0;
        if (earlier.E > 0.0) L = likelihood_factor(earlier, c1, c2);
        if (later.E > 0.0) L = L * likelihood_factor(later, c1, c2);
        if (i == 0 || L > best_L) {
            h = i;
            best_L = L;
            chosen1 = earlier;
            chosen2 = later;
        }
        if (trace != nullptr && i < 12) trace->L[i] = L;
    }
    const Totals whole = earlier;

    const double e_T = expectancy[n - 1];
    const double I_T = defects[n - 1] / e_T;
    const double lambda = (c2 + whole.X) / (c1 + whole.E);
    const double E = whole.E;

    if (n == 1) {
        Cpoint = 1;
        indx = I_T;
        best = pavg = (p.telsar_c3 + lambda) / 2.0;
        pvar = bvar = p.telsar_c4;
        if (trace != nullptr) {
            trace->lambda = trace->lambda1 = trace->lambda2 = lambda;
        }
        return 0;
    }

    double lambda1 = lambda, lambda2 = lambda, E1 = E, E2 = 0.0;
    if (h != n - 1) {
        lambda1 = (c2 + chosen1.X) / (c1 + chosen1.E);
        lambda2 = (c2 + chosen2.X) / (c1 + chosen2.E);
        E1 = chosen1.E;
        E2 = chosen2.E;
    }

    // The earlier segment enters with the whole window's level.
    pavg = (lambda * E1 + lambda2 * E2) / E;
    const double d2 = lambda - lambda2, d1 = lambda - lambda1;
    const double v = (d2 * d2 * E2 + d1 * d1 * E1) / E;

    double& pvar_floor = estimators.pvar_floor;
    if (v > 0.0) {
        pvar = v;
        if (pvar_floor == 0.0 || pvar_floor > v) pvar_floor = v;
        if (pvar_floor > p.telsar_c4) pvar_floor = p.telsar_c4;
    } else {
        pvar = pvar_floor > 0.0 ? pvar_floor : p.telsar_c4;
    }

    const double s_T = pavg / e_T;
    const double omega = s_T / (s_T + pvar);
    best = (1.0 - omega) * I_T + omega * pavg;
    bvar = best / e_T;
    indx = I_T;
    Cpoint = static_cast<int16_t>(h + 1);
    if (trace != nullptr) {
        trace->lambda = lambda;
        trace->lambda1 = lambda1;
        trace->lambda2 = lambda2;
    }
    return 0;
}
