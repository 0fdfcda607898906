/*
 * Pins qmp_estimate to known figures and to the rules it must keep at its edges. Each case builds
 * a window with the current period last and sends it through run_qmp, which returns outputs and
 * trace together. All share the estimators context, so the fixture resets it around each case;
 * otherwise the constants written by the last case would reach later tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "estimators/estimators.h"
#include "tests/estimators/context.h"
#include "tests/estimators/fixed.h"

namespace {

// Start values the checks can tell from real results: an output still at -9 after the call was not
// written.
struct QmpResult {
    int16_t rc = 99;
    double pavg = -9, pvar = -9, best = -9, bvar = -9, indx = -9, pfac = -9;
    QmpTrace trace;
};

QmpResult run_qmp(int16_t n, const double* defects, const double* expectancy) {
    QmpResult r;
    r.rc = qmp_estimate(estimators, n, defects, expectancy, r.pavg, r.pvar, r.best, r.bvar, r.indx,
                        r.pfac, &r.trace);
    return r;
}

class QmpTest : public ::testing::Test {
  protected:
    void SetUp() override { estimators_reset_for_tests(); }
    void TearDown() override { estimators_reset_for_tests(); }
    const double four[6] = {4, 4, 4, 4, 4, 4};
};

TEST_F(QmpTest, SixPeriodsWithAChange) {
    const double defects[6] = {3, 5, 2, 4, 6, 9};
    const QmpResult r = run_qmp(6, defects, four);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(fixed(r.pavg), "1.199607");
    EXPECT_EQ(fixed(r.pvar), "0.122806");
    EXPECT_EQ(fixed(r.best), "1.504769");
    EXPECT_EQ(fixed(r.bvar), "0.188294");
    // The index of the current period alone: 9 / 4 = 2.25.
    EXPECT_EQ(fixed(r.indx), "2.250000");
    EXPECT_EQ(fixed(r.pfac), "0.016242");
    EXPECT_EQ(r.trace.series_terms, 20);
    EXPECT_EQ(fixed(r.trace.nu), "4.079380");
    EXPECT_EQ(fixed(r.trace.M), "0.210004");
    EXPECT_EQ(fixed(r.trace.omega), "0.709478");
}

TEST_F(QmpTest, EqualIndicesTakeTheClosedForm) {
    const QmpResult r = run_qmp(6, four, four);
    // Compared exactly, not as printed: six indices of 4 / 4 = 1 have no spread, and the zero
    // count of terms shows that the series was not entered.
    EXPECT_EQ(r.trace.M, 0.0);
    EXPECT_EQ(r.trace.series_terms, 0);
    EXPECT_EQ(fixed(r.pavg), "1.000000");
    EXPECT_EQ(fixed(r.pvar), "0.062826");
    EXPECT_EQ(fixed(r.best), "1.000000");
    EXPECT_EQ(fixed(r.bvar), "0.083648");
}

TEST_F(QmpTest, OnePeriodLeansOnThePrior) {
    const double defects[1] = {2};
    const QmpResult r = run_qmp(1, defects, four);
    // The period's own index is 2 / 4 = 0.5; the estimate lies between that and 1.
    EXPECT_EQ(fixed(r.pavg), "0.603896");
    EXPECT_EQ(fixed(r.pvar), "0.099204");
    EXPECT_EQ(fixed(r.best), "0.562698");
    EXPECT_EQ(fixed(r.bvar), "0.138991");
    EXPECT_EQ(fixed(r.indx), "0.500000");
}

TEST_F(QmpTest, NoDefectsKeepsThePriorAboveZero) {
    const double defects[6] = {};
    const QmpResult r = run_qmp(6, defects, four);
    EXPECT_EQ(fixed(r.pavg), "0.041885");
    EXPECT_EQ(fixed(r.best), "0.031303");
}

TEST_F(QmpTest, PeriodWithoutExpectancyIsSkipped) {
    // The third row has 7 defects but expects none. Without it the rows equal those of the plain
    // window below, so the results must match exactly, with the 7 left out of every sum.
    const double with_gap_d[7] = {3, 5, 7, 2, 4, 6, 9};
    const double with_gap_e[7] = {4, 4, 0, 4, 4, 4, 4};
    const double defects[6] = {3, 5, 2, 4, 6, 9};
    const QmpResult a = run_qmp(7, with_gap_d, with_gap_e);
    const QmpResult b = run_qmp(6, defects, four);
    EXPECT_EQ(a.pavg, b.pavg);
    EXPECT_EQ(a.pvar, b.pvar);
    EXPECT_EQ(a.best, b.best);
    EXPECT_EQ(a.bvar, b.bvar);
    EXPECT_EQ(a.pfac, b.pfac);
}

TEST_F(QmpTest, CurrentPeriodWithoutExpectancyWritesNothing) {
    const double defects[2] = {3, 0};
    const double expectancy[2] = {4, 0};
    const QmpResult r = run_qmp(2, defects, expectancy);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.pavg, -9);
    EXPECT_EQ(r.best, -9);
    EXPECT_EQ(r.pfac, -9);
}

TEST_F(QmpTest, PfacIsAtMostOneThird) {
    // pavg near 3 makes pvar / (9 - pavg^2) large; pavg above 3 gives 0.33.
    const double high[6] = {11, 12, 13, 11, 12, 40};
    // Above 3 the divisor turns negative, as 9 - 16 = -7 for a pavg of 4, so an upper limit on the
    // quotient alone would let a negative pfac through.
    const double higher[6] = {16, 20, 24, 18, 20, 44};
    const QmpResult a = run_qmp(6, high, four);
    const QmpResult b = run_qmp(6, higher, four);
    EXPECT_LE(a.pfac, 0.33);
    EXPECT_GT(b.pavg, 3.0);
    EXPECT_EQ(b.pfac, 0.33);
}

// Edited parameter files may hold zeros or negatives: the estimator must
// still return, and the series must stop, whatever comes out.
TEST_F(QmpTest, UndefinedParametersStillReturn) {
    struct Case {
        double c1, c2, c4, c5;
    };
    // Each constant is zero once and negative once while the others stay ordinary, then come all
    // at -1 and two rows of extreme sizes.
    static constexpr Case cases[] = {
        {0, 0, 0, 0},           {0, 0.4, 0.55, 2.2},       {0.4, 0, 0.55, 2.2},
        {0.4, 0.4, 0, 2.2},     {0.4, 0.4, 0.55, 0},       {-1, 0.4, 0.55, 2.2},
        {0.4, -0.4, 0.55, 2.2}, {0.4, 0.4, -0.55, 2.2},    {0.4, 0.4, 0.55, -2.2},
        {-1, -1, -1, -1},       {1e-300, 0.4, 1e300, 2.2}, {0.4, 0.4, 1e-300, 1e300},
    };
    const double defects[6] = {3, 5, 2, 4, 6, 9};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.c1 << " " << c.c2 << " " << c.c4 << " " << c.c5);
        estimators.params.qmp_c1 = c.c1;
        estimators.params.qmp_c2 = c.c2;
        estimators.params.qmp_c4 = c.c4;
        estimators.params.qmp_c5 = c.c5;
        for (int16_t n = 1; n <= 6; ++n) {
            // Takes the last n rows, so 9 defects stay the current period: n = 2 rates {6, 9}.
            EXPECT_EQ(run_qmp(n, defects + 6 - n, four).rc, 0);
            Rating rating;
            // The return code is not checked, since rate_period gives -1 when there is no box.
            rate_period(estimators, n, defects + 6 - n, four, 'Q', rating);
        }
    }
}

}  // namespace
