#include "variates/variates.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Truncation toward zero into 16 bits; out-of-range values saturate.
int16_t truncate_to_int16(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 32767.0) return INT16_MAX;
    if (v <= -32768.0) return INT16_MIN;
    return static_cast<int16_t>(v);
}

// log_gamma of a whole number x >= 1, from the cache where it fits.
double log_gamma_of_whole(double x) {
    LogGammaCache& c = variates.log_gamma_whole;
    if (!(x < 2048.0)) return log_gamma(x);
    const int i = static_cast<int>(x);
    if (!c.known[i]) {
        c.value[i] = log_gamma(x);
        c.known[i] = true;
    }
    return c.value[i];
}

// What a refresh of the cache computes, for the means seen lately: the
// cycles draw each row's mean in turn, so the cache refreshes at every call
// and takes its values from here. Exact: they are functions of the mean
// alone. Open addressing by the mean's bits; emptied when it fills up.
class MeanValues {
  public:
    struct Values {
        double g = 0.0, root = 0.0, log = 0.0;
    };

    // The values of `mean`, computed by `compute` the first time.
    template <typename Compute>
    const Values& of(double mean, Compute compute) {
        uint64_t bits = 0;
        std::memcpy(&bits, &mean, sizeof bits);
        for (size_t at = (bits * 0x9E3779B97F4A7C15ull) >> (64 - 6);; at = (at + 1) % slots) {
            Slot& s = slots_[at];
            if (s.used && s.bits == bits) return s.values;
            if (s.used) continue;
            if (used_ == slots / 2) {
                *this = MeanValues{};
                return of(mean, compute);
            }
            s.used = true;
            s.bits = bits;
            s.values = compute();
            ++used_;
            return s.values;
        }
    }

  private:
    static constexpr size_t slots = 64;
    struct Slot {
        bool used = false;
        uint64_t bits = 0;
        Values values;
    };
    Slot slots_[slots];
    size_t used_ = 0;
};
MeanValues small_means, large_means;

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

double poisson_deviate(double mean, int16_t& seed) {
    if (!(mean > 0.0)) return -1.0;
    PoissonCache& c = variates.poisson;
    if (mean < 12.0) {
        if (mean != c.mean) {
            c.mean = mean;
            c.g = small_means.of(mean, [&] { return MeanValues::Values{std::exp(-mean)}; }).g;
            ++c.refreshes;
        }
        double k = -1.0;
        double t = 1.0;
        do {
            k = k + 1.0;
            t = t * variates_draw(seed);
        } while (t > c.g);
        return k;
    }
    if (mean != c.mean) {
        const MeanValues::Values& v = large_means.of(mean, [&] {
            const double log = std::log(mean);
            return MeanValues::Values{mean * log - log_gamma(mean + 1.0), std::sqrt(2.0 * mean),
                                      log};
        });
        c.mean = mean;
        c.root = v.root;
        c.log = v.log;
        c.g = v.g;
        ++c.refreshes;
    }
    for (;;) {
        double y, k;
        do {
            y = std::tan(3.141592654 * static_cast<double>(variates_draw(seed)));
            k = c.root * y + mean;
        } while (k < 0.0);
        k = std::floor(k);
        const double t =
            0.9 * (1.0 + y * y) * std::exp(k * c.log - log_gamma_of_whole(k + 1.0) - c.g);
        if (variates_draw(seed) > t) continue;
        return k;
    }
}

int16_t poisson_count(double mean, int16_t& seed) {
    return truncate_to_int16(poisson_deviate(mean, seed) + 0.5);
}
