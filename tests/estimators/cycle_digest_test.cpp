// Many cycles of a whole scenario, folded into one digest of every bit of
// every draw and rating. A change to the arithmetic, its grouping or the
// order of draws anywhere in the engine changes the digest; speed-ups must
// leave it as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>

#include "estimators/estimators.h"
#include "tests/estimators/context.h"
#include "tests/variates/context.h"
#include "variates/variates.h"

namespace {

struct Digest {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    void add(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    void add(double v) { add(std::bit_cast<uint64_t>(v)); }
};

uint64_t run_digest(char method, char distribution, int16_t seed, int cycles) {
    variates_reset_for_tests();
    estimators_reset_for_tests();
    // Small and large means on both sides of 12 and of 6 (Gamma's two
    // methods), an expectancy of 0, window 6 and three history rows.
    static constexpr int rows = 15;
    static constexpr double expectancy[rows] = {4,  10,  25,  4,  10, 25, 40,  0,
                                                12, 3.3, 999, 25, 40, 6,  11.5};
    static constexpr double true_index[rows] = {1,   1,   1,   1,   1, 1, 1.2, 1,
                                                0.8, 1.5, 0.6, 1.5, 2, 1, 1};
    PeriodTable t;
    std::copy(std::begin(expectancy), std::end(expectancy), t.expectancy);
    std::copy(std::begin(true_index), std::end(true_index), t.true_index);
    Rating rating;
    Digest d;
    for (int c = 0; c < cycles; ++c) {
        for (int r = 0; r < rows; ++r) {
            const double mean = t.true_index[r] * t.expectancy[r];
            t.defects[r] = distribution == 'P' ? poisson_count(variates, mean, seed)
                                               : GAMSUM(variates, mean, seed);
            d.add(t.defects[r]);
            if (r < 3) continue;
            if (!(t.expectancy[r] > 0.0)) continue;
            const int n = std::min(r + 1, 6);
            d.add(static_cast<uint64_t>(static_cast<uint16_t>(
                rate_period(estimators, static_cast<int16_t>(n), &t.defects[r - n + 1],
                            &t.expectancy[r - n + 1], method, rating))));
            for (double v : {rating.pavg, rating.pvar, rating.best, rating.bvar, rating.indx,
                             rating.pfac, rating.q5, rating.q95})
                d.add(v);
            d.add(static_cast<uint64_t>(static_cast<uint16_t>(rating.Cpoint)));
        }
    }
    d.add(estimators.pvar_floor);
    return d.h;
}

void quiet(const char*) {}

TEST(CycleDigest, RunsRepeatToTheLastBit) {
    struct Case {
        char method, distribution;
        int16_t seed;
        uint64_t digest;
    };
    static constexpr Case cases[] = {
        {'Q', 'P', -1, 5186018007012759691ull},
        {'W', 'P', -1, 11656513295342149228ull},
        {'Q', 'G', -12345, 6051508643163704595ull},
        {'W', 'G', -12345, 1593524384990480416ull},
    };
    variates.console = quiet;  // the expectancy of 0 makes GAMSUM complain
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " " << c.distribution << " seed " << c.seed);
        EXPECT_EQ(run_digest(c.method, c.distribution, c.seed, 300), c.digest);
    }
    variates_reset_for_tests();  // the console hook too
    estimators_reset_for_tests();
}

}  // namespace
