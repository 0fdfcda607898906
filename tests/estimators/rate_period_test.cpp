#include <gtest/gtest.h>

#include "estimators/estimators.h"
#include "tests/estimators/fixed.h"

namespace {

class RatePeriodTest : public ::testing::Test {
  protected:
    void SetUp() override { estimators_reset_for_tests(); }
    void TearDown() override { estimators_reset_for_tests(); }
    const double four[6] = {4, 4, 4, 4, 4, 4};
    const double change[6] = {3, 5, 2, 4, 6, 9};
};

TEST_F(RatePeriodTest, QmpBox) {
    Rating r;
    r.Cpoint = 7;
    EXPECT_EQ(rate_period(6, change, four, 'Q', r), 0);
    EXPECT_EQ(fixed(r.q5), "0.868757");
    EXPECT_EQ(fixed(r.q95), "2.282399");
    EXPECT_EQ(fixed(r.pfac), "0.016242");
    EXPECT_EQ(r.Cpoint, 7);  // QMP leaves it alone
}

TEST_F(RatePeriodTest, TelsarBoxForAnyOtherLetter) {
    for (char method : {'W', 'x'}) {
        SCOPED_TRACE(method);
        estimators_reset_for_tests();
        Rating r;
        r.pfac = 0.5;
        EXPECT_EQ(rate_period(6, change, four, method, r), 0);
        EXPECT_EQ(r.Cpoint, 4);
        EXPECT_EQ(fixed(r.q5), "0.813054");
        EXPECT_EQ(fixed(r.q95), "2.945008");
        EXPECT_EQ(r.pfac, 0.5);  // TELSAR leaves it alone
    }
}

TEST_F(RatePeriodTest, QmpWithoutDefectsJustClearsTheFifthsThreshold) {
    const double none[6] = {};
    Rating r;
    EXPECT_EQ(rate_period(6, none, four, 'Q', r), 0);
    EXPECT_EQ(fixed(r.best * r.best / r.bvar, 3), "0.293");
    EXPECT_EQ(fixed(r.q5, 7), "0.0000027");
    EXPECT_EQ(fixed(r.q95), "0.144301");
}

TEST_F(RatePeriodTest, NoPositiveVarianceGivesNoBox) {
    // A zero fallback variance from an edited file and no change found.
    estimators.params.telsar_c4 = 0.0;
    Rating r;
    EXPECT_EQ(rate_period(6, four, four, 'W', r), -1);
    EXPECT_EQ(r.pvar, 0.0);
    EXPECT_EQ(r.q5, -1.0);
    EXPECT_EQ(r.q95, -1.0);
}

TEST_F(RatePeriodTest, BrokenPreconditionGivesNoBox) {
    const double expectancy[2] = {4, 0};
    Rating r;
    EXPECT_EQ(rate_period(2, change, expectancy, 'Q', r), -1);
    EXPECT_EQ(r.q5, -1.0);
    EXPECT_EQ(r.q95, -1.0);
    EXPECT_EQ(rate_period(0, change, four, 'W', r), -1);
}

}  // namespace
