/*
 * Checks the Poisson deviates, the cache of values kept for a mean, the log-gamma function behind
 * them and the conversion to 16 bits. The tests share one global context, which the fixture resets
 * before and after each test. Some put a fixed feed in place of the generator to count draws;
 * others run the seeded generator and compare exact replays or sample moments. A replay needs both
 * the generator state and the seed put back, since a draw may change either.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/variates/context.h"
#include "tests/variates/deviate_feed.h"
#include "tests/variates/moments.h"
#include "variates/variates.h"

namespace {

class PoissonTest : public ::testing::Test {
  protected:
    void SetUp() override { variates_reset_for_tests(); }
    // The feed is a local of the test body and is gone by now, so the global pointer to it must be
    // cleared.
    void TearDown() override {
        variates_reset_for_tests();
        active_feed = nullptr;
    }
};

TEST(LogGamma, KnownValues) {
    EXPECT_EQ(log_gamma(1.0), 0.0);
    EXPECT_EQ(log_gamma(0.5), 0.0);
    // For a whole n the gamma function is (n - 1)!, so 5 stands for 4! = 24 and 13 for 12! =
    // 479001600.
    EXPECT_LT(std::fabs(log_gamma(5.0) - std::log(24.0)), 2e-10);
    EXPECT_NEAR(log_gamma(13.0), std::log(479001600.0), 1e-9);
    EXPECT_NEAR(log_gamma(101.0), std::lgamma(101.0), 1e-8);
}

TEST_F(PoissonTest, NonPositiveMeanDrawsNothing) {
    for (double mean : {0.0, -3.0}) {
        int16_t seed = -5;
        // The deviate signals the bad mean with -1, while the count gives 0. An unchanged seed and
        // an unfilled table show that no draw took place.
        EXPECT_EQ(poisson_deviate(variates, mean, seed), -1.0);
        EXPECT_EQ(poisson_count(variates, mean, seed), 0);
        EXPECT_EQ(seed, -5);
    }
    EXPECT_FALSE(variates.generator.table_filled);
}

TEST_F(PoissonTest, MethodChangesAtTwelve) {
    // Halving t each draw: below 12 the product method needs 18 draws to
    // fall under exp(-11.999); the rejection method needs two.
    DeviateFeed halves{std::vector<float>(40, 0.5f)};
    use_feed(halves);
    int16_t seed = 1;
    // 0.5^17 is about 7.6e-6 and still above exp(-11.999), about 6.15e-6; 0.5^18 is below it. The
    // result is the number of draws less one, 17.
    EXPECT_EQ(poisson_deviate(variates, 11.999, seed), 17.0);
    EXPECT_EQ(halves.used, 18u);

    DeviateFeed quarters{std::vector<float>(40, 0.25f)};
    use_feed(quarters);
    const double k = poisson_deviate(variates, 12.0, seed);
    EXPECT_EQ(quarters.used, 2u);
    // A deviate of 0.25 makes the tangent about 1, so the candidate is floor(4.9 + 12) = 16, and
    // the second draw accepts it.
    EXPECT_EQ(k, std::floor(std::sqrt(24.0) * std::tan(3.141592654 * 0.25) + 12.0));
}

TEST_F(PoissonTest, CacheRefreshesOnlyWhenTheMeanChanges) {
    int16_t seed = -77;
    poisson_count(variates, 3.7, seed);
    poisson_count(variates, 3.7, seed);
    EXPECT_EQ(variates.poisson.refreshes, 1u);

    // Alternating means refresh every call, with the results of a fresh cache.
    const GeneratorState start = variates.generator;
    const int16_t start_seed = seed;
    std::vector<int16_t> alternating;
    const uint32_t before = variates.poisson.refreshes;
    for (int i = 0; i < 8; ++i)
        alternating.push_back(poisson_count(variates, i % 2 ? 3.7 : 40.0, seed));
    // The cache still holds 3.7 when the loop starts with 40.0, so the first call refreshes as
    // well.
    EXPECT_EQ(variates.poisson.refreshes - before, 8u);

    variates.generator = start;
    seed = start_seed;
    for (int i = 0; i < 8; ++i) {
        variates.poisson = PoissonCache{};
        EXPECT_EQ(poisson_count(variates, i % 2 ? 3.7 : 40.0, seed), alternating[i])
            << "call " << i;
    }
}

// A refresh takes the values of a fresh computation, also for a mean seen
// before and after many others (more than are kept at once).
TEST_F(PoissonTest, RefreshedValuesAreTheMeansOwn) {
    int16_t seed = -31;
    std::vector<double> means;
    // Means up to 11.97 (i = 40) take the product method and those from 12.26 on the rejection
    // method, so both kinds of cached values are refreshed in each pass.
    for (int i = 0; i < 90; ++i) means.push_back(0.37 + i * 0.29);  // 0.37 to 26.18
    for (int pass = 0; pass < 3; ++pass) {
        for (double mean : means) {
            SCOPED_TRACE(testing::Message() << "pass " << pass << ", mean " << mean);
            poisson_count(variates, mean, seed);
            const PoissonCache& c = variates.poisson;
            ASSERT_EQ(c.mean, mean);
            if (mean < 12.0) {
                EXPECT_EQ(c.g, std::exp(-mean));
            } else {
                const double log = std::log(mean);
                EXPECT_EQ(c.log, log);
                EXPECT_EQ(c.root, std::sqrt(2.0 * mean));
                EXPECT_EQ(c.g, mean * log - log_gamma(mean + 1.0));
            }
        }
    }
}

TEST_F(PoissonTest, MeanAndVarianceApproachTheMean) {
    constexpr int draws = 20000;
    // 11.9 and 12.0 lie on either side of the change of method. The bounds are five standard
    // errors: for mean 900 that is 5 * sqrt(900 / 20000), about 1.06, and about 45 for the
    // variance.
    for (double mean : {0.3, 3.7, 11.9, 12.0, 40.0, 900.0}) {
        SCOPED_TRACE(testing::Message() << "mean " << mean);
        variates_reset_for_tests();
        int16_t seed = -1234;
        const Moments m = sample_moments(draws, [&] {
            const int16_t k = poisson_count(variates, mean, seed);
            EXPECT_GE(k, 0);
            return static_cast<double>(k);
        });
        EXPECT_NEAR(m.mean, mean, 5.0 * std::sqrt(mean / draws));
        EXPECT_NEAR(m.variance, mean, 5.0 * std::sqrt((mean + 2.0 * mean * mean) / draws));
    }
}

TEST_F(PoissonTest, CountIsTheDeviateRounded) {
    int16_t a = -9, b = -9;
    std::vector<double> deviates;
    for (int i = 0; i < 200; ++i)
        deviates.push_back(poisson_deviate(variates, i % 2 ? 25.0 : 2.0, a));
    // Both runs use the same context, so it must start afresh for the counts to see the same
    // draws.
    variates_reset_for_tests();
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(poisson_count(variates, i % 2 ? 25.0 : 2.0, b), deviates[i]);
}

// Counts, coordinates and heights alike.
TEST(Saturate16, TruncatesAndSaturatesAndSendsNanOffScreen) {
    struct Case {
        double in;
        int16_t out;
    };
    // Fractions are cut toward zero. Values beyond the range stop at its ends, which has to be
    // decided before the conversion, as C++ leaves an out-of-range one undefined.
    const Case cases[] = {
        {0.0, 0},
        {1.9, 1},
        {-1.9, -1},
        {32766.99, 32766},
        {32767.0, 32767},
        {32767.9, 32767},
        {1e12, 32767},
        {-32768.0, -32768},
        {-32768.9, -32768},
        {-1e12, -32768},
        {std::numeric_limits<double>::infinity(), 32767},
        {-std::numeric_limits<double>::infinity(), -32768},
        {std::numeric_limits<double>::quiet_NaN(), -32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "in " << c.in);
        EXPECT_EQ(saturate_int16(c.in), c.out);
    }
}

}  // namespace
