/*
 * Pins telsar_estimate to known figures, to its rules for ties and to the variance floor it keeps
 * between ratings. Cases send windows through run_telsar and read the likelihood of every
 * candidate change point from the trace; reference_L works the same likelihoods out afresh to
 * compare bit by bit. The floor and the constants live in the shared estimators context, so the
 * order of calls within a case matters, and the fixture resets the context around each case.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "estimators/estimators.h"
#include "tests/estimators/context.h"
#include "tests/estimators/fixed.h"

namespace {

struct TelsarResult {
    int16_t rc = 99;
    double pavg = -9, pvar = -9, best = -9, bvar = -9, indx = -9;
    int16_t Cpoint = -9;
    TelsarTrace trace;
};

TelsarResult run_telsar(int16_t n, const double* defects, const double* expectancy) {
    TelsarResult r;
    r.rc = telsar_estimate(estimators, n, defects, expectancy, r.pavg, r.pvar, r.best, r.bvar,
                           r.indx, r.Cpoint, &r.trace);
    return r;
}

class TelsarTest : public ::testing::Test {
  protected:
    void SetUp() override { estimators_reset_for_tests(); }
    void TearDown() override { estimators_reset_for_tests(); }
    const double four[6] = {4, 4, 4, 4, 4, 4};
};

TEST_F(TelsarTest, SixPeriodsWithAChange) {
    const double defects[6] = {3, 5, 2, 4, 6, 9};
    const TelsarResult r = run_telsar(6, defects, four);
    EXPECT_EQ(r.rc, 0);
    // L[i] belongs to the split after row i, counted from 0, while Cpoint counts from 1: the
    // largest, 1871.43 at L[3], gives Cpoint 4.
    static constexpr const char* L[6] = {"384.14",  "300.84",  "986.39",
                                         "1871.43", "1415.61", "241.32"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(fixed(r.trace.L[i], 2), L[i]) << "candidate " << i;
    EXPECT_EQ(r.Cpoint, 4);
    EXPECT_EQ(fixed(r.trace.lambda), "1.207469");
    // Levels before and after the change: (14 + 0.1) / (16 + 0.1) = 0.875776 for the first four
    // periods, (15 + 0.1) / (8 + 0.1) = 1.864198 for the last two.
    EXPECT_EQ(fixed(r.trace.lambda1), "0.875776");
    EXPECT_EQ(fixed(r.trace.lambda2), "1.864198");
    EXPECT_EQ(fixed(r.pavg), "1.426378");
    EXPECT_EQ(fixed(r.pvar), "0.217111");
    EXPECT_EQ(fixed(r.best), "1.738066");
    EXPECT_EQ(fixed(r.bvar), "0.434517");
    EXPECT_EQ(fixed(r.indx), "2.250000");
    // This variance is below 0.35, so it becomes the floor as it is.
    EXPECT_EQ(estimators.pvar_floor, r.pvar);
}

TEST_F(TelsarTest, EqualLevelsTieAndTheFirstCandidateStays) {
    const TelsarResult r = run_telsar(6, four, four);
    // Defects equal expectancy in every segment, so each ratio is 1, its logarithm 0 and each
    // factor exactly 1. A later candidate must be strictly better to replace the first.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.trace.L[i], 1.0) << "candidate " << i;
    EXPECT_EQ(r.Cpoint, 1);
    EXPECT_EQ(fixed(r.pvar), "0.350000");
    EXPECT_EQ(fixed(r.best), "1.000000");
    EXPECT_EQ(fixed(r.bvar), "0.250000");
    // The 0.35 used when no change is found must not be recorded as a floor.
    EXPECT_EQ(estimators.pvar_floor, 0.0);
}

TEST_F(TelsarTest, OnePeriodUsesThePriorIndex) {
    const double defects[1] = {2};
    // A floor set beforehand shows that a single period neither uses it, as pvar stays 0.35, nor
    // changes it.
    estimators.pvar_floor = 0.125;
    const TelsarResult r = run_telsar(1, defects, four);
    EXPECT_EQ(r.Cpoint, 1);
    // Halfway between 1 and the period's level, (2 + 0.1) / (4 + 0.1) = 0.512195.
    EXPECT_EQ(fixed(r.best), "0.756098");
    EXPECT_EQ(fixed(r.pavg), "0.756098");
    EXPECT_EQ(fixed(r.pvar), "0.350000");
    EXPECT_EQ(fixed(r.bvar), "0.350000");
    EXPECT_EQ(fixed(r.indx), "0.500000");
    EXPECT_EQ(estimators.pvar_floor, 0.125);
}

TEST_F(TelsarTest, UnderflowingLikelihoodsTie) {
    const double expectancy[6] = {999, 999, 999, 999, 999, 999};
    // About half of what is expected: each defect adds some -0.69 to the exponent, so the 3001
    // together reach about -2080, far below what a double can hold, and every product is 0.
    const double defects[6] = {500, 498, 503, 497, 501, 502};
    const TelsarResult r = run_telsar(6, defects, expectancy);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.trace.L[i], 0.0) << "candidate " << i;
    EXPECT_EQ(r.Cpoint, 1);
}

TEST_F(TelsarTest, OverflowingProductsTieAtInfinity) {
    // Every split has a factor beyond the double range and a product that
    // overflows; the single segment of the last candidate stays finite.
    const double expectancy[6] = {200, 200, 200, 200, 200, 200};
    // Twice the expectancy adds about 0.69 per defect, and exp overflows past about 709. The first
    // split multiplies a finite exp(277) by a factor cut to DBL_MAX, which gives infinity.
    const double defects[6] = {400, 401, 399, 402, 398, 400};
    const TelsarResult r = run_telsar(6, defects, expectancy);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.trace.L[i], HUGE_VAL) << "candidate " << i;
    EXPECT_EQ(r.trace.L[5], DBL_MAX);
    EXPECT_EQ(r.Cpoint, 1);
    EXPECT_TRUE(std::isfinite(r.best));
    EXPECT_TRUE(std::isfinite(r.bvar));
}

TEST_F(TelsarTest, FloorKeepsTheSmallestVarianceUpToC4) {
    const double change[6] = {3, 5, 2, 4, 6, 9};
    const TelsarResult first = run_telsar(6, change, four);
    // No change found: the floor from the earlier rating stands in for 0.35.
    EXPECT_EQ(run_telsar(6, four, four).pvar, first.pvar);

    // A larger variance does not raise the floor; one above c4 is cut to c4.
    estimators_reset_for_tests();
    // The level goes from 0 to 20 / 4 = 5, which makes the variance larger than c4.
    const double jump[6] = {0, 0, 0, 20, 20, 20};
    const TelsarResult big = run_telsar(6, jump, four);
    EXPECT_GT(big.pvar, 0.35);
    EXPECT_EQ(estimators.pvar_floor, 0.35);
    // The floor stands at 0.35 here, so the smaller variance lowers it; the jump rated next must
    // not lift it again.
    run_telsar(6, change, four);
    EXPECT_EQ(estimators.pvar_floor, first.pvar);
    run_telsar(6, jump, four);
    EXPECT_EQ(estimators.pvar_floor, first.pvar);
}

TEST_F(TelsarTest, CurrentPeriodWithoutExpectancyWritesNothing) {
    const double defects[6] = {3, 5, 2, 4, 6, 9};
    const double expectancy[6] = {4, 4, 4, 4, 4, 0};
    // A value other than the reset one, so that a refused rating that touched the floor would
    // show.
    estimators.pvar_floor = 0.2;
    const TelsarResult r = run_telsar(6, defects, expectancy);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.pavg, -9);
    EXPECT_EQ(r.Cpoint, -9);
    EXPECT_EQ(estimators.pvar_floor, 0.2);
}

TEST_F(TelsarTest, PeriodWithoutExpectancyNeverWinsAsCandidate) {
    const double defects[6] = {3, 5, 7, 2, 6, 9};
    const double expectancy[6] = {4, 4, 0, 4, 4, 4};
    const TelsarResult r = run_telsar(6, defects, expectancy);
    // The third row adds nothing to either side: both splits have 8 defects on 8 expected before
    // and 17 on 12 after. The tie goes to the earlier candidate, so 3 cannot win.
    EXPECT_EQ(r.trace.L[2], r.trace.L[1]);
    EXPECT_NE(r.Cpoint, 3);
}

// Each candidate's likelihood as the method defines it, from its totals.
double reference_L(int n, const double* defects, const double* expectancy, int i) {
    // Uses the constants now in the context, so call it before they change again.
    const MethodParams& p = estimators.params;
    double X1 = 0, E1 = 0, X2 = 0, E2 = 0;
    for (int t = 0; t <= i; ++t)
        if (expectancy[t] > 0.0) X1 += defects[t], E1 += expectancy[t];
    for (int t = i + 1; t < n; ++t)
        if (expectancy[t] > 0.0) X2 += defects[t], E2 += expectancy[t];
    // The ratio k / (c1 + E) raised to the power k. For the split after four periods of the first
    // case above, about 0.154 times 12146 gives 1871. The results are compared bit by bit, so
    // regrouping this expression can break the test.
    const auto factor = [&](double X, double E) {
        const double k = p.telsar_c2 + X;
        const double f = std::exp(k * std::log(k / (p.telsar_c1 + E)));
        // DBL_MAX times an underflowed 0 is 0, whereas infinity times 0 would be NaN.
        return f == HUGE_VAL ? DBL_MAX : f;
    };
    double L = 1.0;
    // A side that expects nothing counts as 1, so the last candidate, with no rows after it, is a
    // single factor.
    if (E1 > 0.0) L = factor(X1, E1);
    if (E2 > 0.0) L = L * factor(X2, E2);
    return L;
}

// Factors kept from earlier ratings (whole counts) must be the factors of
// the totals at hand: the same window with other counts, windows sharing
// expectancy totals, totals beyond what is kept, counts that are not whole
// among whole ones, and products that overflow or underflow.
TEST_F(TelsarTest, KeptFactorsAreTheFactorsOfTheTotals) {
    struct Case {
        int n;
        double expectancy[6];
        double defects[6];
    };
    // The order matters: the first window returns after its reverse, expectancy totals such as 8
    // and 24 recur with other counts, and 2.5 comes just before the same window with 2.
    const Case cases[] = {
        {6, {4, 4, 4, 4, 4, 4}, {3, 5, 2, 4, 6, 9}},
        {6, {4, 4, 4, 4, 4, 4}, {9, 6, 4, 2, 5, 3}},
        {6, {4, 4, 4, 4, 4, 4}, {3, 5, 2, 4, 6, 9}},
        {4, {8, 4, 4, 8}, {3, 5, 2, 9}},
        {5, {4, 0, 8, 4, 4}, {1, 0, 12, 2, 7}},
        {3, {999, 999, 999}, {30000, 40000, 41000}},
        {3, {999, 999, 999}, {500, 520, 480}},
        {6, {200, 200, 200, 200, 200, 200}, {400, 410, 395, 405, 400, 398}},
        {3, {4, 4, 4}, {2.5, 3, 4}},
        {3, {4, 4, 4}, {2, 3, 4}},
    };
    // Nothing is reset between passes, so the second one meets whatever the first left in the
    // context.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "pass " << pass << ", first count " << c.defects[0]);
            const TelsarResult r = run_telsar(static_cast<int16_t>(c.n), c.defects, c.expectancy);
            for (int i = 0; i < c.n; ++i)
                EXPECT_EQ(std::bit_cast<uint64_t>(r.trace.L[i]),
                          std::bit_cast<uint64_t>(reference_L(c.n, c.defects, c.expectancy, i)))
                    << "candidate " << i;
        }
    }
}

TEST_F(TelsarTest, UndefinedParametersStillReturn) {
    struct Case {
        double c1, c2, c3, c4;
    };
    static constexpr Case cases[] = {
        {0, 0, 0, 0},          {-0.1, 0.1, 1, 0.35}, {0.1, -0.1, 1, 0.35},
        {0.1, 0.1, -1, -0.35}, {-1, -1, -1, -1},
    };
    // The zeros matter: in a segment without defects k is c2 itself, so a c2 of 0 gives 0 * log(0)
    // and one of -0.1 the logarithm of a negative number, both NaN in reference_L's formula.
    const double defects[6] = {0, 5, 0, 4, 6, 9};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.c1 << " " << c.c2 << " " << c.c3 << " " << c.c4);
        // Also drops the floor, which the previous constants may have left at an odd value.
        estimators_reset_for_tests();
        estimators.params.telsar_c1 = c.c1;
        estimators.params.telsar_c2 = c.c2;
        estimators.params.telsar_c3 = c.c3;
        estimators.params.telsar_c4 = c.c4;
        for (int16_t n = 1; n <= 6; ++n) {
            const TelsarResult r = run_telsar(n, defects + 6 - n, four);
            EXPECT_EQ(r.rc, 0);
            // Comparisons with NaN are false, so Cpoint must be a period of the window even if no
            // candidate wins one.
            EXPECT_GE(r.Cpoint, 1);
            EXPECT_LE(r.Cpoint, n);
            Rating rating;
            rate_period(estimators, n, defects + 6 - n, four, 'W', rating);
        }
    }
}

}  // namespace
