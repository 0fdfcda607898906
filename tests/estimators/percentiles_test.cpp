#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "estimators/estimators.h"
#include "tests/estimators/fixed.h"

namespace {

TEST(GammaPercentiles, KnownPoints) {
    struct Case {
        double shape, rate;
        int16_t rc;
        const char* q5;
        const char* q95;
        int decimals;
    };
    static constexpr Case cases[] = {
        {1, 1, 0, "0.0512933", "2.9957300", 7},    // exactly row 27
        {4, 2, 0, "0.683082", "3.876919", 6},      // rows 33 to 36
        {0.1, 1, 0, "0.000000", "0.580800", 6},    // below the 5th's threshold
        {0.005, 1, 0, "0.000000", "0.000000", 6},  // below both thresholds
        {20000, 1, 0, "19635.5", "20366.7", 1},    // extrapolated from the last rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " rate " << c.rate);
        double q5 = -9, q95 = -9;
        EXPECT_EQ(gamma_percentiles(c.shape, c.rate, q5, q95), c.rc);
        EXPECT_EQ(fixed(q5, c.decimals), c.q5);
        EXPECT_EQ(fixed(q95, c.decimals), c.q95);
    }
}

TEST(GammaPercentiles, ShapeOnARowBoundaryTakesTheUpperBracket) {
    // 2.4 is row 32 itself; rows 31 to 34 reproduce its values.
    double q5 = 0, q95 = 0;
    gamma_percentiles(2.4, 1, q5, q95);
    EXPECT_EQ(fixed(q5), "0.526793");
    EXPECT_EQ(fixed(q95), "5.379780");
}

TEST(GammaPercentiles, TinyRateIsRefusedButWritten) {
    double q5 = -9, q95 = -9;
    EXPECT_EQ(gamma_percentiles(1, 0.000005, q5, q95), -1);
    EXPECT_EQ(fixed(q5, 2), "10258.66");
    EXPECT_EQ(fixed(q95, 2), "599146.00");
}

// Every bracket the table offers, and its edges: each tabulated shape, the
// doubles on either side of it, points between, both ends' extrapolation,
// and shapes that are not numbers, folded into one digest of every bit of
// the percentiles. A change in how the bracket row is found or how the
// interpolation is grouped changes it.
TEST(GammaPercentiles, EveryBracketToTheLastBit) {
    static constexpr double shapes[] = {
        0.002, 0.004, 0.007, 0.01, 0.014, 0.023, 0.034, 0.05, 0.08, 0.13, 0.2,  0.22, 0.24, 0.27,
        0.3,   0.33,  0.36,  0.39, 0.42,  0.45,  0.49,  0.53, 0.58, 0.64, 0.72, 0.8,  0.9,  1,
        1.14,  1.31,  1.54,  1.9,  2.4,   3,     3.8,   4.8,  6.3,  8.1,  11,   15,   20,   28,
        39,    56,    85,    130,  195,   330,   530,   900,  1600, 3100, 6500, 10000};
    uint64_t h = 1469598103934665603ull;
    const auto add = [&](double v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 8; ++i) h = (h ^ ((bits >> (8 * i)) & 0xFF)) * 1099511628211ull;
    };
    const auto percentiles_at = [&](double shape) {
        double q5 = 0, q95 = 0;
        add(static_cast<double>(gamma_percentiles(shape, 1.7, q5, q95)));
        add(q5);
        add(q95);
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (double x : shapes) {
        percentiles_at(x);
        percentiles_at(std::nextafter(x, -inf));
        percentiles_at(std::nextafter(x, inf));
        percentiles_at(x * 1.37);
    }
    for (double x :
         {0.0, -1.0, 1e-9, 20000.0, 1e9, inf, -inf, std::numeric_limits<double>::quiet_NaN()})
        percentiles_at(x);
    EXPECT_EQ(h, 5928326762182618596ull);
}

}  // namespace
