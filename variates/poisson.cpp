/*
 * Draws Poisson deviates by multiplying uniforms for means below 12 and by rejection from a
 * Lorentzian for the rest. Both keep their constants in v.poisson, keyed by the last mean, so a
 * repeated mean skips the setup. How many uniforms a call consumes varies with the draws.
 */
#include "variates/variates.h"

#include <cmath>
#include <cstdint>

namespace {

// log_gamma of a whole number x >= 1, from the cache where it fits.
double log_gamma_of_whole(LogGammaCache& c, double x) {
    // The negated test sends NaN past the table as well; its last index is 2047.
    if (!(x < 2048.0)) return log_gamma(x);
    const int i = static_cast<int>(x);
    if (!c.known[i]) {
        c.value[i] = log_gamma(x);
        c.known[i] = true;
    }
    return c.value[i];
}

}  // namespace

double log_gamma(double x) {
    if (x <= 1.0) return 0.0;
    static constexpr double coefficients[6] = {76.18009173,  -86.50532033,  24.01409822,
                                               -1.231739516, 0.00120858003, -0.00000536382};
    double z = x - 1.0;
    double tmp = z + 5.5;
    tmp = tmp - (z + 0.5) * std::log(tmp);
    double ser = 1.0;
    for (double c : coefficients) {
        z = z + 1.0;
        ser = ser + c / z;
    }
    return std::log(2.50662827465 * ser) - tmp;
}

double poisson_deviate(VariatesState& v, double mean, int16_t& seed) {
    if (!(mean > 0.0)) return -1.0;
    PoissonCache& c = v.poisson;
    if (mean < 12.0) {
        // Both branches share c.mean; the mean alone picks the branch, so a match means g is of
        // this branch's kind.
        if (mean != c.mean) {
            c.mean = mean;
            c.g = v.small_means.of(mean, [&] { return PoissonMeanValues::Values{std::exp(-mean)}; })
                      .g;
            ++c.refreshes;
        }
        double k = -1.0;
        double t = 1.0;
        // For mean 1, g is about 0.368: draws 0.8, 0.5, 0.5 give products 0.8, 0.4, 0.2, so k ends
        // at 2.
        do {
            k = k + 1.0;
            t = t * variates_draw(v, seed);
        } while (t > c.g);
        return k;
    }
    if (mean != c.mean) {
        const PoissonMeanValues::Values& m = v.large_means.of(mean, [&] {
            const double log = std::log(mean);
            return PoissonMeanValues::Values{mean * log - log_gamma(mean + 1.0),
                                             std::sqrt(2.0 * mean), log};
        });
        c.mean = mean;
        c.root = m.root;
        c.log = m.log;
        c.g = m.g;
        ++c.refreshes;
    }
    for (;;) {
        double y, k;
        do {
            y = std::tan(3.141592654 * static_cast<double>(variates_draw(v, seed)));
            k = c.root * y + mean;
        } while (k < 0.0);
        k = std::floor(k);
        // k + 1 because ln k! is log_gamma(k + 1).
        const double t = 0.9 * (1.0 + y * y) *
                         std::exp(k * c.log - log_gamma_of_whole(v.log_gamma_whole, k + 1.0) - c.g);
        if (variates_draw(v, seed) > t) continue;
        return k;
    }
}

int16_t poisson_count(VariatesState& v, double mean, int16_t& seed) {
    // A mean that yields -1.0 becomes -0.5 here, which truncates to 0.
    return saturate_int16(poisson_deviate(v, mean, seed) + 0.5);
}
