#include "estimators/estimators.h"

#include <cmath>

// Products and quotients run left to right as written, and a square is a
// self-product: the last digits of a run depend on that grouping.
int16_t qmp_estimate(int16_t n, const double* defects, const double* expectancy, double& pavg,
                     double& pvar, double& best, double& bvar, double& indx, double& pfac,
                     QmpTrace* trace) {
    if (n < 1 || !(expectancy[n - 1] > 0.0)) return -1;
    const MethodParams& p = estimators.params;
    const double c4 = p.qmp_c4;
    const double r = p.qmp_c2 / p.qmp_c1;
    const double K = 6.0 * c4 / (r * r) + 2.0;

    // The prior pseudo-period enters the process average only.
    const double e0 = p.qmp_c1;
    const double w0 = e0 / (c4 * e0 + r);
    double W = w0, WI = w0 * r, W2 = w0 * w0, W2e = w0 * w0 / e0;
    double G = 0.0, GI = 0.0, GII = 0.0, H = 0.0, V = 0.0;
    double I_T = 0.0, e_T = 0.0;
    for (int t = 0; t < n; ++t) {
        const double e = expectancy[t];
        if (!(e > 0.0)) continue;
        const double I = defects[t] / e;
        const double w = e / (c4 * e + r);
        const double g = w / (K / w - 4.0 * c4 / (e * r));
        W += w;
        WI += w * I;
        W2 += w * w;
        W2e += w * w / e;
        G += g;
        GI += g * I;
        GII += g * (I * I);
        H += g / e;
        V += (g / e) * (g / e) * (1.0 / e + 2.0);
        I_T = I;
        e_T = e;
    }

    pavg = WI / W;
    const double S = pavg * H / G;
    const double D = H * H / V;
    const double nu = std::log(20.0) / std::log(p.qmp_c5 / S + 1.0) + D;
    const double M = (D / nu) * ((GII - 2.0 * pavg * GI) / G + pavg * pavg);

    double Vg = 0.0;
    int terms = 0;
    if (M == 0.0) {
        pvar = S / nu;
        Vg = nu / ((nu + 1.0) * (nu + 1.0) * (nu + 2.0));
    } else {
        const double z = (M / S) * nu;
        double k = nu, term = 1.0, sum = 0.0;
        for (;;) {
            if (term > 1e7) break;
            if (term < 1e-13 && term < 1e-13 * sum) break;
            k = k + 1.0;
            term = term * z / k;
            sum = sum + term;
            ++terms;
            // A term that is not a number would never meet either rule; a
            // zero term leaves every later term zero and the sum final.
            if (std::isnan(term) || term == 0.0) break;
        }
        const double F = 1.0 / sum + 1.0;
        const double R = F * M / S;
        Vg = ((nu + 1.0) / z - 1.0 / R - F + 1.0) / R;
        pvar = F * M - S;
    }

    const double s_T = pavg / e_T;
    const double omega = s_T / (s_T + pvar);
    best = (1.0 - omega) * I_T + omega * pavg;

    const double varP = (W2 * pvar + W2e * pavg) / (W * W);
    const double Q = (pvar + S) / (s_T + pvar);
    const double Z = (s_T / S) * (Q * Q);
    const double dev = pavg - I_T;
    bvar = omega * omega * varP + best * (1.0 - omega) / e_T + dev * dev * (Z * Z) * Vg;

    pfac = pavg < 3.0 ? pvar / (9.0 - pavg * pavg) : 0.33;
    if (pfac > 0.33) pfac = 0.33;
    indx = I_T;

    if (trace != nullptr) *trace = QmpTrace{nu, M, omega, S, terms};
    return 0;
}
