#include <cmath>
#include <vector>

#include "estimators/estimators.h"
#include "estimators/window_cache.h"

// Products and quotients run left to right as written, and a square is a
// self-product: the last digits of a run depend on that grouping.
namespace {

// What a window's expectancies alone decide: each period's two weights and
// the sums that do not involve the counts. They are computed by the same
// operations in the same order as when the counts are summed beside them,
// so a kept window gives the same bits as a fresh one.
struct QmpWindow {
    double c1 = 0.0, c2 = 0.0, c4 = 0.0;  // the constants they were computed with
    std::vector<double> expectancy;
    // The periods that contribute (expectancy above 0), oldest first, and
    // their weights in the process average (w) and the variance estimate (g).
    std::vector<int> periods;
    std::vector<double> w, g;
    double w0r = 0.0;  // the prior's share of WI
    double W = 0.0, W2 = 0.0, W2e = 0.0, G = 0.0, H = 0.0, V = 0.0, D = 0.0;
};

void compute_window(QmpWindow& k, int16_t n, const double* expectancy, const MethodParams& p) {
    k.c1 = p.qmp_c1;
    k.c2 = p.qmp_c2;
    k.c4 = p.qmp_c4;
    k.expectancy.assign(expectancy, expectancy + n);
    k.periods.clear();
    k.w.clear();
    k.g.clear();
    const double c4 = p.qmp_c4;
    const double r = p.qmp_c2 / p.qmp_c1;
    const double K = 6.0 * c4 / (r * r) + 2.0;

    // The prior pseudo-period enters the process average only.
    const double e0 = p.qmp_c1;
    const double w0 = e0 / (c4 * e0 + r);
    k.w0r = w0 * r;
    double W = w0, W2 = w0 * w0, W2e = w0 * w0 / e0;
    double G = 0.0, H = 0.0, V = 0.0;
    for (int t = 0; t < n; ++t) {
        const double e = expectancy[t];
        if (!(e > 0.0)) continue;
        const double w = e / (c4 * e + r);
        const double g = w / (K / w - 4.0 * c4 / (e * r));
        W += w;
        W2 += w * w;
        W2e += w * w / e;
        G += g;
        H += g / e;
        V += (g / e) * (g / e) * (1.0 / e + 2.0);
        k.periods.push_back(t);
        k.w.push_back(w);
        k.g.push_back(g);
    }
    k.W = W;
    k.W2 = W2;
    k.W2e = W2e;
    k.G = G;
    k.H = H;
    k.V = V;
    k.D = H * H / V;
}

}  // namespace

struct QmpCache {
    WindowCache<QmpWindow, 32> windows;
};

void QmpCacheDelete::operator()(QmpCache* cache) const { delete cache; }

namespace {

const QmpWindow& window_of(EstimatorsState& e, int16_t n, const double* expectancy) {
    const MethodParams& p = e.params;
    if (e.qmp_cache == nullptr) e.qmp_cache.reset(new QmpCache);
    return e.qmp_cache->windows.find(
        [&](const QmpWindow& k) {
            return k.c1 == p.qmp_c1 && k.c2 == p.qmp_c2 && k.c4 == p.qmp_c4 &&
                   same_expectancies(k.expectancy, n, expectancy);
        },
        [&](QmpWindow& k) { compute_window(k, n, expectancy, p); });
}

// The series of the process variance, one step at a time so that several
// windows' series can run side by side.
struct Series {
    double z = 0.0, k = 0.0, term = 1.0, sum = 0.0;
    int terms = 0;
};

// One step; false once the series has stopped.
inline bool series_step(Series& s) {
    if (s.term > 1e7) return false;
    if (s.term < 1e-13 && s.term < 1e-13 * s.sum) return false;
    s.k = s.k + 1.0;
    s.term = s.term * s.z / s.k;
    s.sum = s.sum + s.term;
    ++s.terms;
    // A term that is not a number would never meet either rule; a zero term
    // leaves every later term zero and the sum final.
    return !(std::isnan(s.term) || s.term == 0.0);
}

// A rating between its two halves: what the counts decide before the
// series, and the series itself.
struct QmpRating {
    double W = 0.0, W2 = 0.0, W2e = 0.0;  // from the window
    double pavg = 0.0, S = 0.0, nu = 0.0, M = 0.0, I_T = 0.0, e_T = 0.0;
    Series series;
};

// ratio(t): period t's observed index, defects[t] / expectancy[t].
template <typename Ratio>
void start_rating(EstimatorsState& e, QmpRating& q, int16_t n, const double* expectancy,
                  Ratio ratio) {
    const QmpWindow& k = window_of(e, n, expectancy);
    q.W = k.W;
    q.W2 = k.W2;
    q.W2e = k.W2e;
    double WI = k.w0r, GI = 0.0, GII = 0.0;
    double I = 0.0;
    for (size_t j = 0; j < k.periods.size(); ++j) {
        const int t = k.periods[j];
        I = ratio(t);
        WI += k.w[j] * I;
        GI += k.g[j] * I;
        GII += k.g[j] * (I * I);
    }
    // The current period always contributes, and it is the last.
    q.I_T = I;
    q.e_T = expectancy[n - 1];

    const double pavg = WI / k.W;
    const double S = pavg * k.H / k.G;
    const double nu = std::log(20.0) / std::log(e.params.qmp_c5 / S + 1.0) + k.D;
    q.M = (k.D / nu) * ((GII - 2.0 * pavg * GI) / k.G + pavg * pavg);
    q.pavg = pavg;
    q.S = S;
    q.nu = nu;
    if (q.M != 0.0) {
        q.series.z = (q.M / S) * nu;
        q.series.k = nu;
    }
}

void finish_rating(const QmpRating& q, double& pavg_out, double& pvar, double& best, double& bvar,
                   double& indx, double& pfac, QmpTrace* trace) {
    const double pavg = q.pavg, S = q.S, nu = q.nu, M = q.M, I_T = q.I_T, e_T = q.e_T;
    double Vg = 0.0;
    if (M == 0.0) {
        pvar = S / nu;
        Vg = nu / ((nu + 1.0) * (nu + 1.0) * (nu + 2.0));
    } else {
        const double z = q.series.z, sum = q.series.sum;
        const double F = 1.0 / sum + 1.0;
        const double R = F * M / S;
        Vg = ((nu + 1.0) / z - 1.0 / R - F + 1.0) / R;
        pvar = F * M - S;
    }

    const double s_T = pavg / e_T;
    const double omega = s_T / (s_T + pvar);
    best = (1.0 - omega) * I_T + omega * pavg;

    const double varP = (q.W2 * pvar + q.W2e * pavg) / (q.W * q.W);
    const double Q = (pvar + S) / (s_T + pvar);
    const double Z = (s_T / S) * (Q * Q);
    const double dev = pavg - I_T;
    bvar = omega * omega * varP + best * (1.0 - omega) / e_T + dev * dev * (Z * Z) * Vg;

    pfac = pavg < 3.0 ? pvar / (9.0 - pavg * pavg) : 0.33;
    if (pfac > 0.33) pfac = 0.33;
    indx = I_T;
    pavg_out = pavg;

    if (trace != nullptr) *trace = QmpTrace{nu, M, omega, S, q.series.terms};
}

}  // namespace

int16_t qmp_estimate(EstimatorsState& e, int16_t n, const double* defects, const double* expectancy,
                     double& pavg, double& pvar, double& best, double& bvar, double& indx,
                     double& pfac, QmpTrace* trace) {
    if (n < 1 || !(expectancy[n - 1] > 0.0)) return -1;
    QmpRating q;
    start_rating(e, q, n, expectancy, [&](int t) { return defects[t] / expectancy[t]; });
    if (q.M != 0.0)
        while (series_step(q.series)) {
        }
    finish_rating(q, pavg, pvar, best, bvar, indx, pfac, trace);
    return 0;
}

void qmp_estimate_windows(EstimatorsState& e, int count, const RatingWindow* windows,
                          Rating* ratings, int16_t* results) {
    // The series are chains of dependent divisions; run side by side, each
    // window's steps are the same operations as alone, and their latencies
    // overlap.
    QmpRating q[qmp_side_by_side];
    int going[qmp_side_by_side];
    int live = 0;
    // The observed indices of the rows of a common table, each divided
    // once. Exact: the same division of the same two doubles in every window.
    double ratios[period_rows];
    int rows = 0;
    const RatingWindow lowest = count > 0 ? lowest_rows(count, windows) : RatingWindow{};
    for (int i = 0; i < count; ++i) {
        const int first = first_row(windows[i], lowest, period_rows);
        if (first >= 0 && first + windows[i].n > rows) rows = first + windows[i].n;
    }
    for (int r = 0; r < rows; ++r) {
        const double x = lowest.expectancy[r];
        ratios[r] = x > 0.0 ? lowest.defects[r] / x : 0.0;  // only rows above 0 are read
    }
    for (int i = 0; i < count; ++i) {
        const RatingWindow& w = windows[i];
        results[i] = w.n < 1 || !(w.expectancy[w.n - 1] > 0.0) ? -1 : 0;
        if (results[i] != 0) continue;
        const int first = first_row(w, lowest, period_rows);
        if (first >= 0) {
            start_rating(e, q[i], w.n, w.expectancy, [&](int t) { return ratios[first + t]; });
        } else {
            start_rating(e, q[i], w.n, w.expectancy,
                         [&](int t) { return w.defects[t] / w.expectancy[t]; });
        }
        if (q[i].M != 0.0) going[live++] = i;
    }
    while (live > 0) {
        int kept = 0;
        for (int j = 0; j < live; ++j)
            if (series_step(q[going[j]].series)) going[kept++] = going[j];
        live = kept;
    }
    for (int i = 0; i < count; ++i) {
        if (results[i] != 0) continue;
        Rating& g = ratings[i];
        finish_rating(q[i], g.pavg, g.pvar, g.best, g.bvar, g.indx, g.pfac, nullptr);
    }
}
