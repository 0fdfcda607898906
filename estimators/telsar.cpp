#include "estimators/estimators.h"
#include "estimators/window_cache.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace {

struct Totals {
    double X = 0.0;  // nonconformances
    double E = 0.0;  // expectancy
};

// A segment's level raised to its pseudo-count plus nonconformances. A
// value above the double range counts as the largest finite double.
double likelihood_factor(const Totals& t, double c1, double c2) {
    const double k = c2 + t.X;
    const double f = std::exp(k * std::log(k / (c1 + t.E)));
    return f == HUGE_VAL ? DBL_MAX : f;
}

// The factors of the segments of one expectancy total, by their whole count
// (Poisson counts and their sums are whole numbers). Exact: a factor is a
// function of the constants, E and X alone. NaN marks one not computed yet.
struct FactorColumn {
    double E = 0.0;
    std::vector<double> by_count;
};

// Columns by the bits of c1, c2 and E. Kept for the run, within bounds on
// their number and length; a factor outside them is computed each time.
class FactorColumns {
  public:
    FactorColumn* column(double c1, double c2, double E) {
        std::array<uint64_t, 3> key;
        const double parts[3] = {c1, c2, E};
        std::memcpy(key.data(), parts, sizeof parts);
        const auto found = columns_.find(key);
        if (found != columns_.end()) return &found->second;
        if (columns_.size() >= max_columns) return nullptr;
        FactorColumn& c = columns_[key];
        c.E = E;
        return &c;
    }

    // A count the columns can hold.
    static bool is_whole(double X) {
        return X >= 0.0 && X < max_count && static_cast<double>(static_cast<int64_t>(X)) == X;
    }

    // The factor of t, whose expectancy total is the column's.
    double factor(FactorColumn* c, const Totals& t, double c1, double c2) {
        if (c == nullptr || !(t.E == c->E) || !is_whole(t.X)) return likelihood_factor(t, c1, c2);
        const auto x = static_cast<size_t>(t.X);
        if (x < c->by_count.size()) {
            const double f = c->by_count[x];
            if (!std::isnan(f)) return f;
        }
        return fill(*c, x, t, c1, c2);
    }

  private:
    double fill(FactorColumn& c, size_t x, const Totals& t, double c1, double c2) {
        const double f = likelihood_factor(t, c1, c2);
        if (x >= c.by_count.size()) {
            if (slots_ + x + 1 - c.by_count.size() > max_slots) return f;
            slots_ += x + 1 - c.by_count.size();
            c.by_count.resize(x + 1, std::numeric_limits<double>::quiet_NaN());
        }
        c.by_count[x] = f;
        return f;
    }

    static constexpr size_t max_columns = 4096;
    static constexpr double max_count = 65536.0;
    static constexpr size_t max_slots = size_t{1} << 21;
    std::map<std::array<uint64_t, 3>, FactorColumn> columns_;
    size_t slots_ = 0;
};

// What a window's expectancies alone decide: for every candidate split, the
// factor columns of its two segments' expectancy totals, summed as the
// search sums them (oldest first, from 0), so they are the search's totals.
struct TelsarWindow {
    double c1 = 0.0, c2 = 0.0;  // the constants they were computed with
    std::vector<double> expectancy;
    std::vector<FactorColumn*> column1, column2;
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

void compute_window(FactorColumns& factor_columns, TelsarWindow& k, int16_t n,
                    const double* expectancy, double c1, double c2) {
    k.c1 = c1;
    k.c2 = c2;
    k.expectancy.assign(expectancy, expectancy + n);
    k.column1.assign(static_cast<size_t>(n), nullptr);
    k.column2.assign(static_cast<size_t>(n), nullptr);
    double E1 = 0.0;
    for (int i = 0; i < n; ++i) {
        if (expectancy[i] > 0.0) E1 += expectancy[i];
        const double E2 = segment_totals(expectancy, expectancy, i + 1, n - 1).E;
        k.column1[static_cast<size_t>(i)] = factor_columns.column(c1, c2, E1);
        k.column2[static_cast<size_t>(i)] = factor_columns.column(c1, c2, E2);
    }
}

struct Search {
    int h = 0;                // the candidate taken
    Totals chosen1, chosen2;  // its two segments
    Totals whole;             // the whole window
};

// Change-point search. A product beyond the double range is +inf, so such
// candidates tie and the earliest of them stays chosen. The earlier segment
// grows by one period per candidate, so its running totals are exactly its
// sums from 0, oldest first. factor(i, later, totals): the factor of
// candidate i's earlier (false) or later (true) segment.
template <typename Factor>
Search search(int16_t n, const double* defects, const double* expectancy, TelsarTrace* trace,
              Factor factor) {
    Search s;
    double best_L = 0.0;
    Totals earlier;
    for (int i = 0; i < n; ++i) {
        if (expectancy[i] > 0.0) {
            earlier.X += defects[i];
            earlier.E += expectancy[i];
        }
        const Totals later = segment_totals(defects, expectancy, i + 1, n - 1);
        double L = 1.0;
        if (earlier.E > 0.0) L = factor(i, false, earlier);
        if (later.E > 0.0) L = L * factor(i, true, later);
        if (i == 0 || L > best_L) {
            s.h = i;
            best_L = L;
            s.chosen1 = earlier;
            s.chosen2 = later;
        }
        if (trace != nullptr && i < 12) trace->L[i] = L;
    }
    s.whole = earlier;
    return s;
}

// The factors of a batch's segments by their first and last rows in the
// batch's common table. Exact: the rows do not change within a batch, and a
// segment's totals are summed the same way in either role of any window
// (oldest first, from 0).
class SegmentFactors {
  public:
    void start_batch() {
        if (++batch_ == 0) {
            std::memset(stamp_, 0, sizeof stamp_);
            batch_ = 1;
        }
    }

    template <typename Compute>
    double get(int first, int last, Compute compute) {
        uint32_t& stamp = stamp_[first][last];
        double& f = factor_[first][last];
        if (stamp != batch_) {
            f = compute();
            stamp = batch_;
        }
        return f;
    }

    static constexpr int rows = period_rows;

  private:
    uint32_t batch_ = 0;
    uint32_t stamp_[rows][rows] = {};
    double factor_[rows][rows] = {};
};
}  // namespace

struct TelsarCache {
    FactorColumns factor_columns;
    WindowCache<TelsarWindow, 32> windows;
    SegmentFactors segment_factors;
};

void TelsarCacheDelete::operator()(TelsarCache* cache) const { delete cache; }

namespace {

TelsarCache& cache_of(EstimatorsState& e) {
    if (e.telsar_cache == nullptr) e.telsar_cache.reset(new TelsarCache);
    return *e.telsar_cache;
}

const TelsarWindow& window_of(TelsarCache& cache, int16_t n, const double* expectancy, double c1,
                              double c2) {
    return cache.windows.find(
        [&](const TelsarWindow& k) {
            return k.c1 == c1 && k.c2 == c2 && same_expectancies(k.expectancy, n, expectancy);
        },
        [&](TelsarWindow& k) { compute_window(cache.factor_columns, k, n, expectancy, c1, c2); });
}

// first: the window's first row in segment_factors' batch, -1 for none.
int16_t estimate(EstimatorsState& e, TelsarCache& cache, int16_t n, const double* defects,
                 const double* expectancy, double& pavg, double& pvar, double& best, double& bvar,
                 double& indx, int16_t& Cpoint, TelsarTrace* trace, int first) {
    if (n < 1 || !(expectancy[n - 1] > 0.0)) return -1;
    const MethodParams& p = e.params;
    const double c1 = p.telsar_c1, c2 = p.telsar_c2;

    // Poisson counts are whole, Gamma counts hardly ever: their factors are
    // computed each time. (The columns take only whole totals in any case.)
    const bool whole_counts = FactorColumns::is_whole(defects[n - 1]);
    Search found;
    if (whole_counts) {
        const TelsarWindow& k = window_of(cache, n, expectancy, c1, c2);
        FactorColumns& factor_columns = cache.factor_columns;
        found = search(n, defects, expectancy, trace, [&](int i, bool later, const Totals& t) {
            const auto at = static_cast<size_t>(i);
            return factor_columns.factor(later ? k.column2[at] : k.column1[at], t, c1, c2);
        });
    } else if (first >= 0) {
        found = search(n, defects, expectancy, trace, [&](int i, bool later, const Totals& t) {
            const int from = later ? first + i + 1 : first, to = later ? first + n - 1 : first + i;
            return cache.segment_factors.get(from, to,
                                             [&] { return likelihood_factor(t, c1, c2); });
        });
    } else {
        found = search(n, defects, expectancy, trace,
                       [&](int, bool, const Totals& t) { return likelihood_factor(t, c1, c2); });
    }
    const int h = found.h;
    const Totals &chosen1 = found.chosen1, &chosen2 = found.chosen2, &whole = found.whole;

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

    if (v > 0.0) {
        pvar = v;
        telsar_lower_floor(e.pvar_floor, v, p.telsar_c4);
        telsar_lower_floor(e.floor_from_zero, v, p.telsar_c4);
    } else {
        pvar = e.pvar_floor > 0.0 ? e.pvar_floor : p.telsar_c4;
        e.floor_taken = true;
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

}  // namespace

int16_t telsar_estimate(EstimatorsState& e, int16_t n, const double* defects,
                        const double* expectancy, double& pavg, double& pvar, double& best,
                        double& bvar, double& indx, int16_t& Cpoint, TelsarTrace* trace) {
    return estimate(e, cache_of(e), n, defects, expectancy, pavg, pvar, best, bvar, indx, Cpoint,
                    trace, -1);
}

void telsar_estimate_windows(EstimatorsState& e, int count, const RatingWindow* windows,
                             Rating* ratings, int16_t* results) {
    if (count < 1) return;
    const RatingWindow lowest = lowest_rows(count, windows);
    TelsarCache& cache = cache_of(e);
    cache.segment_factors.start_batch();
    for (int i = 0; i < count; ++i) {
        const RatingWindow& w = windows[i];
        Rating& g = ratings[i];
        results[i] =
            estimate(e, cache, w.n, w.defects, w.expectancy, g.pavg, g.pvar, g.best, g.bvar, g.indx,
                     g.Cpoint, nullptr, first_row(w, lowest, SegmentFactors::rows));
    }
}
