#include <gtest/gtest.h>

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

}  // namespace
