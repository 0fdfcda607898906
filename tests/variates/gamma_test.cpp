#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/variates/context.h"
#include "tests/variates/deviate_feed.h"
#include "tests/variates/moments.h"
#include "variates/variates.h"

namespace {

std::string console_text;
void capture_console(const char* text) { console_text += text; }

class GamsumTest : public ::testing::Test {
  protected:
    void SetUp() override {
        variates_reset_for_tests();
        console_text.clear();
    }
    void TearDown() override {
        variates_reset_for_tests();
        active_feed = nullptr;
    }
    // GAMSUM on a fixed sequence of deviates; used counts what it drew.
    double gamsum_fed(double shape, DeviateFeed& feed) {
        use_feed(feed);
        int16_t seed = 1;
        return GAMSUM(variates, shape, seed);
    }
};

// The x of the fraction's draw for a = 0.5 when u1 = 0.5 takes the branch
// of p <= 1, the power of p.
double fraction_half(double u1) {
    const double b = 1.0 + 0.5 / std::exp(1.0);
    return std::pow(b * u1, 1.0 / 0.5);
}

TEST_F(GamsumTest, NonPositiveShapePrintsAndDrawsNothing) {
    variates.console = capture_console;
    for (double shape : {0.0, -2.5, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(testing::Message() << "shape " << shape);
        console_text.clear();
        int16_t seed = -5;
        EXPECT_EQ(GAMSUM(variates, shape, seed), -1.0);
        EXPECT_EQ(console_text, "\n\nIllegal call to GAMSUM; non-positive SHAPE.\n\n");
        EXPECT_EQ(seed, -5);
        EXPECT_FALSE(variates.generator.table_filled);
    }
}

TEST_F(GamsumTest, WholeShapeDrawsOnlyTheProduct) {
    DeviateFeed feed{{0.5f, 0.25f, 0.8f}};
    EXPECT_EQ(gamsum_fed(3.0, feed), -std::log(1.0 * 0.5 * 0.25 * 0.800000011920929));
    EXPECT_EQ(feed.used, 3u);
}

TEST_F(GamsumTest, ShapeBelowOneDrawsOnlyTheFraction) {
    DeviateFeed feed{{0.5f, 0.3f}};
    EXPECT_DOUBLE_EQ(gamsum_fed(0.5, feed), fraction_half(0.5));
    EXPECT_EQ(feed.used, 2u);
}

TEST_F(GamsumTest, DeviateOfOneAsU1IsRejected) {
    // p = b makes x infinite, and x^(a-1) = 0 never exceeds u2.
    DeviateFeed feed{{1.0f, 0.0001f, 0.5f, 0.3f}};
    EXPECT_DOUBLE_EQ(gamsum_fed(0.5, feed), fraction_half(0.5));
    EXPECT_EQ(feed.used, 4u);
}

TEST_F(GamsumTest, FractionIsDrawnBeforeTheProduct) {
    DeviateFeed feed{{0.5f, 0.3f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f}};
    const double product = 1.0 * 0.9f * 0.8f * 0.7f * 0.6f * 0.5f;
    EXPECT_DOUBLE_EQ(gamsum_fed(5.5, feed), -std::log(product) + fraction_half(0.5));
    EXPECT_EQ(feed.used, 7u);
}

TEST_F(GamsumTest, ShapeOfSixAndMoreUsesTheLorentzianRejection) {
    // w1 = 0.5, w2 = 0: t = 0, y = m = 5, q = 1, so u = 0.5 accepts y.
    DeviateFeed feed{{0.5f, 0.3f, 0.75f, 0.5f, 0.5f}};
    EXPECT_DOUBLE_EQ(gamsum_fed(6.5, feed), 5.0 + fraction_half(0.5));
    EXPECT_EQ(feed.used, 5u);
}

TEST_F(GamsumTest, PairWithW1ZeroIsDrawnAgain) {
    // 0.5 gives w1 = 0 exactly. (0, 0) and (0, 0.5) lie in the unit circle;
    // taken, they would make t NaN or infinite and the variate NaN or +inf.
    // The pair outside the circle shows that a pair is redrawn whole.
    DeviateFeed feed{{0.5f, 0.5f, 0.5f, 0.75f, 1.0f, 1.0f, 0.75f, 0.5f, 0.5f}};
    EXPECT_EQ(gamsum_fed(6.0, feed), 5.0);
    EXPECT_EQ(feed.used, 9u);
}

TEST_F(GamsumTest, MeanAndVarianceApproachTheShape) {
    // Seeded, so the outcome is fixed; the bounds are five standard errors.
    constexpr int draws = 20000;
    for (double k : {0.4, 1.0, 3.7, 5.5, 6.5, 40.0}) {
        SCOPED_TRACE(testing::Message() << "shape " << k);
        variates_reset_for_tests();
        int16_t seed = -321;
        const Moments m = sample_moments(draws, [&] { return GAMSUM(variates, k, seed); });
        EXPECT_NEAR(m.mean, k, 5.0 * std::sqrt(k / draws));
        EXPECT_NEAR(m.variance, k, 5.0 * std::sqrt((2.0 * k * k + 6.0 * k) / draws));
    }
}

}  // namespace
