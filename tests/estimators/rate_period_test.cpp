#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "estimators/estimators.h"
#include "tests/estimators/context.h"
#include "tests/estimators/fixed.h"
#include "tests/variates/context.h"
#include "variates/variates.h"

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
    EXPECT_EQ(rate_period(estimators, 6, change, four, 'Q', r), 0);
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
        EXPECT_EQ(rate_period(estimators, 6, change, four, method, r), 0);
        EXPECT_EQ(r.Cpoint, 4);
        EXPECT_EQ(fixed(r.q5), "0.813054");
        EXPECT_EQ(fixed(r.q95), "2.945008");
        EXPECT_EQ(r.pfac, 0.5);  // TELSAR leaves it alone
    }
}

TEST_F(RatePeriodTest, QmpWithoutDefectsJustClearsTheFifthsThreshold) {
    const double none[6] = {};
    Rating r;
    EXPECT_EQ(rate_period(estimators, 6, none, four, 'Q', r), 0);
    EXPECT_EQ(fixed(r.best * r.best / r.bvar, 3), "0.293");
    EXPECT_EQ(fixed(r.q5, 7), "0.0000027");
    EXPECT_EQ(fixed(r.q95), "0.144301");
}

TEST_F(RatePeriodTest, NoPositiveVarianceGivesNoBox) {
    // A zero fallback variance from an edited file and no change found.
    estimators.params.telsar_c4 = 0.0;
    Rating r;
    EXPECT_EQ(rate_period(estimators, 6, four, four, 'W', r), -1);
    EXPECT_EQ(r.pvar, 0.0);
    EXPECT_EQ(r.q5, -1.0);
    EXPECT_EQ(r.q95, -1.0);
}

TEST_F(RatePeriodTest, BrokenPreconditionGivesNoBox) {
    const double expectancy[2] = {4, 0};
    Rating r;
    EXPECT_EQ(rate_period(estimators, 2, change, expectancy, 'Q', r), -1);
    EXPECT_EQ(r.q5, -1.0);
    EXPECT_EQ(r.q95, -1.0);
    EXPECT_EQ(rate_period(estimators, 0, change, four, 'W', r), -1);
}

// Compares bit patterns because == treats 0.0 and -0.0 as equal and a NaN as different from
// itself. Cpoint goes last, after the eight doubles.
std::vector<uint64_t> bits_of(const Rating& r) {
    std::vector<uint64_t> b;
    for (double v : {r.pavg, r.pvar, r.best, r.bvar, r.indx, r.pfac, r.q5, r.q95})
        b.push_back(std::bit_cast<uint64_t>(v));
    b.push_back(static_cast<uint64_t>(r.Cpoint));
    return b;
}

// A table of Poisson counts, rows expected to have nothing among them, and
// windows of every width over it: more than go side by side at once, and the
// same windows again.
struct CountTable {
    static constexpr int rows = 23;
    double expectancy[rows], defects[rows];
    std::vector<RatingWindow> windows;

    CountTable() {
        int16_t seed = -321;
        for (int r = 0; r < rows; ++r) {
            expectancy[r] = r % 7 == 3 ? 0.0 : 0.5 + (r * 37 % 11) * 9.5;
            defects[r] = expectancy[r] > 0.0
                             ? poisson_count(variates, expectancy[r] * (r % 3 ? 1.0 : 1.6), seed)
                             : 0.0;
        }
        for (int pass = 0; pass < 2; ++pass)
            for (int r = 0; r < rows; ++r) {
                const int n = 1 + r % 12 <= r + 1 ? 1 + r % 12 : r + 1;
                windows.push_back(RatingWindow{static_cast<int16_t>(n), &defects[r - n + 1],
                                               &expectancy[r - n + 1]});
            }
    }
    CountTable(const CountTable&) = delete;  // the windows point into it
};

// One of the windows rated has a precondition that fails (its last row
// expects nothing).
TEST_F(RatePeriodTest, WindowsTogetherGiveTheBitsOfOneAfterAnother) {
    const CountTable table;
    const std::vector<RatingWindow>& windows = table.windows;
    Rating start;
    start.Cpoint = 5;
    start.pfac = 0.25;
    for (char method : {'Q', 'W'}) {
        SCOPED_TRACE(method);
        estimators_reset_for_tests();
        std::vector<Rating> one_by_one(windows.size(), start);
        for (size_t i = 0; i < windows.size(); ++i)
            rate_period(estimators, windows[i].n, windows[i].defects, windows[i].expectancy, method,
                        one_by_one[i]);
        const double floor_after = estimators.pvar_floor;
        estimators_reset_for_tests();
        std::vector<Rating> together(windows.size(), start);
        rate_periods(estimators, static_cast<int>(windows.size()), windows.data(), method,
                     together.data());
        EXPECT_EQ(estimators.pvar_floor, floor_after);
        for (size_t i = 0; i < windows.size(); ++i)
            EXPECT_EQ(bits_of(together[i]), bits_of(one_by_one[i])) << "window " << i;
    }
}

// A window kept from an earlier rating must not outlive a change of the
// method constants.
TEST_F(RatePeriodTest, ChangedConstantsRateAfresh) {
    for (char method : {'Q', 'W'}) {
        SCOPED_TRACE(method);
        Rating first, changed, again;
        rate_period(estimators, 6, change, four, method, first);
        estimators.params.qmp_c4 = 0.3;
        estimators.params.qmp_c1 = estimators.params.qmp_c2 = 0.5;
        estimators.params.telsar_c1 = estimators.params.telsar_c2 = 0.2;
        rate_period(estimators, 6, change, four, method, changed);
        EXPECT_NE(bits_of(changed), bits_of(first));
        estimators_reset_for_tests();
        rate_period(estimators, 6, change, four, method, again);
        EXPECT_EQ(bits_of(again), bits_of(first));
    }
}

// What a context keeps of windows rated with some constants never shows in
// ratings with others: windows rated with constants A, then B, give the bits
// of the same windows rated with B in a fresh context, one after another and
// together.
TEST_F(RatePeriodTest, KeptWindowsOfOtherConstantsChangeNoBit) {
    const CountTable table;
    const std::vector<RatingWindow>& windows = table.windows;
    const auto count = static_cast<int>(windows.size());
    MethodParams a, b;
    b.qmp_c1 = 0.5;
    b.qmp_c2 = 0.7;
    b.qmp_c4 = 0.3;
    b.telsar_c1 = 5.0;
    b.telsar_c2 = 1.0;
    const auto rate = [&](EstimatorsState& e, const MethodParams& params, char method,
                          bool together) {
        e.params = params;
        e.pvar_floor = 0.0;  // the run's floor, not a cache: each pass starts from none
        std::vector<Rating> out(windows.size());
        if (together) rate_periods(e, count, windows.data(), method, out.data());
        else
            for (int i = 0; i < count; ++i)
                rate_period(e, windows[i].n, windows[i].defects, windows[i].expectancy, method,
                            out[i]);
        return out;
    };
    for (char method : {'Q', 'W'})
        for (bool together : {false, true}) {
            SCOPED_TRACE(testing::Message() << method << (together ? " together" : " in turn"));
            EstimatorsState kept, fresh;
            const std::vector<Rating> with_a = rate(kept, a, method, together);
            const std::vector<Rating> after_a = rate(kept, b, method, together);
            const std::vector<Rating> only_b = rate(fresh, b, method, together);
            int differ_from_a = 0;
            for (int i = 0; i < count; ++i) {
                EXPECT_EQ(bits_of(after_a[i]), bits_of(only_b[i])) << "window " << i;
                differ_from_a += bits_of(after_a[i]) != bits_of(with_a[i]);
            }
            EXPECT_GT(differ_from_a, count / 2);  // the constants matter to these windows
        }
}

}  // namespace
