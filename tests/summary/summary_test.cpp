// The coverage arithmetic of the chart, the cycles and the summary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "summary/summary.h"

namespace {

TEST(CountCoverage, IntervalsWithoutEndsCountAsWithin) {
    struct Case {
        double true_index, q5, q95;
        int above, below;
    };
    const Case cases[] = {
        {1.0, 1.2, 1.6, 1, 0},                             // true index above the box on the chart
        {2.0, 1.2, 1.6, 0, 1},                             // below it
        {1.2, 1.2, 1.6, 0, 0},                             // on an end: within
        {1.6, 1.2, 1.6, 0, 0},   {0.5, -1.0, -1.0, 0, 0},  // no interval
        {9.0, -1.0, -1.0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.true_index << " in " << c.q5 << " .. " << c.q95);
        CoverageCounts counts;
        count_coverage(counts, 3, c.true_index, c.q5, c.q95);
        EXPECT_EQ(counts.total, 1);
        EXPECT_EQ(counts.above, c.above);
        EXPECT_EQ(counts.below, c.below);
        EXPECT_EQ(counts.period_total[3], 1);
        EXPECT_EQ(counts.period_above[3], c.above);
        EXPECT_EQ(counts.period_below[3], c.below);
        CoverageCounts overall;
        count_coverage(overall, -1, c.true_index, c.q5, c.q95);
        EXPECT_EQ(overall.period_total[0] + overall.period_total[3], 0);
    }
}

TEST(CoverageShares, WithinNeverGoesBelowZero) {
    // 100 - 200/3 - 100/3 is a tiny negative number in doubles.
    const CoverageShares none_within = coverage_shares(1, 2, 3, WithinOrder::Overall);
    EXPECT_EQ(none_within.within, 0.0);
    EXPECT_FALSE(std::signbit(none_within.within));
    EXPECT_EQ(coverage_precision(none_within.within, 1000), 0.0);
    EXPECT_FALSE(std::isnan(coverage_precision(none_within.within, 1000)));

    const CoverageShares s = coverage_shares(120, 30, 12000, WithinOrder::PerPeriod);
    EXPECT_DOUBLE_EQ(s.below, 1.0);
    EXPECT_DOUBLE_EQ(s.above, 0.25);
    EXPECT_DOUBLE_EQ(s.within, 98.75);
    // The precision divides by the cycles, not by the periods counted.
    EXPECT_DOUBLE_EQ(coverage_precision(1.0, 1000), std::sqrt(99.0 / 1000 * 1.0));
}

TEST(CoverageShares, APeriodLeavesWithinAfterBelowThenAboveTheOverallAfterAboveThenBelow) {
    // Counts whose within share is half-way between two printed values: the
    // order of the subtractions decides which way it rounds.
    struct Case {
        int32_t below, above, total;
        WithinOrder order;
        const char* printed;
    };
    const Case cases[] = {
        {1, 68, 96, WithinOrder::PerPeriod, " 28.12"},
        {1, 68, 96, WithinOrder::Overall, " 28.13"},
        {1, 38, 96, WithinOrder::PerPeriod, " 59.37"},
        {1, 38, 96, WithinOrder::Overall, " 59.38"},
    };
    for (const Case& c : cases) {
        const CoverageShares s = coverage_shares(c.below, c.above, c.total, c.order);
        char printed[16];
        std::snprintf(printed, sizeof printed, "%6.2lf", s.within);
        EXPECT_STREQ(printed, c.printed) << c.below << " " << c.above << " " << c.total;
    }
}

}  // namespace
