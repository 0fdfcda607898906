/*
 * Checks the uniform generators, the remainder routines they use and the clock helpers. A uniform
 * deviate comes from a table of 100 floats: a 16-bit generator picks the slot, and a 32-bit
 * generator refills the slot whose value was handed out. Tests pin known values, then replay runs
 * from a reset or restored state to show that two ways of drawing agree. A negative seed restarts
 * a generator, and the call sets it to 1, so a replay must set the seed again too.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/variates/context.h"
#include "variates/modular.h"
#include "variates/variates.h"

namespace {

std::string g8(float v) {
    // Eight digits with sign, point and exponent, as in -1.2345678e-38, take 14 characters, so 32
    // are ample.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.8g", static_cast<double>(v));
    return buf;
}

// The aliases below give this one fixture several suite names, so that tests are grouped by the
// routine they check.
class VariatesTest : public ::testing::Test {
  protected:
    void SetUp() override { variates_reset_for_tests(); }
    void TearDown() override { variates_reset_for_tests(); }  // the clock hook too
};

using UniformDeviate = VariatesTest;

// Eight significant digits tell neighbouring floats apart in (0, 1], so
// these pin the exact deviates.
TEST_F(UniformDeviate, FirstDrawsAndTheirSlotsForKnownSeeds) {
    struct Case {
        int16_t seed;
        std::array<const char*, 6> deviates;
        int count;
    };
    // The slots fit 99 times the draws listed for CombinedLcg16, rounded: 0.72603381 * 99 = 71.88
    // gives slot 72. Both seeds are checked against this one list.
    static constexpr std::array<int, 6> slots = {0, 72, 92, 89, 93, 24};
    // The second seed lists three deviates and leaves the other pointers null, so count must keep
    // the loop from reaching them.
    static constexpr Case cases[] = {
        {-1,
         {"0.99999964", "0.73434412", "0.39631578", "0.49904782", "0.83129156", "0.92435926"},
         6},
        {-12345, {"0.99610245", "0.47806877", "0.51843303"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed);
        variates_reset_for_tests();
        int16_t seed = c.seed;
        for (int i = 0; i < c.count; ++i) {
            SCOPED_TRACE(testing::Message() << "draw " << i);
            // Before the first draw the table is empty: compare from the
            // second draw on, and the first against the first 32-bit result.
            std::array<float, 100> before{};
            std::memcpy(before.data(), variates.generator.table, sizeof before);
            const float u = uniform_deviate(variates, seed);
            EXPECT_EQ(g8(u), c.deviates[i]);
            if (i > 0) {
                // The value handed out was in the slot before the call. Afterwards this slot alone
                // has changed, because it was refilled.
                EXPECT_EQ(u, before[slots[i]]);
                for (int s = 0; s < 100; ++s) {
                    if (s == slots[i]) continue;
                    EXPECT_EQ(variates.generator.table[s], before[s]) << "slot " << s;
                }
                EXPECT_NE(variates.generator.table[slots[i]], before[slots[i]]);
            }
            EXPECT_EQ(seed, 1);
        }
    }
}

TEST_F(UniformDeviate, FirstDeviateIsTheFirst32BitResult) {
    int16_t a = -12345, b = -12345;
    const float first32 = combined_lcg32(variates, a);
    variates_reset_for_tests();
    EXPECT_EQ(uniform_deviate(variates, b), first32);
}

// -32768 has no positive counterpart in 16 bits, so its sign cannot simply be flipped.
TEST_F(UniformDeviate, SeedMinus32768StartsLikeMinus1) {
    int16_t seed = -1;
    std::array<float, 20> want{};
    for (float& u : want) u = uniform_deviate(variates, seed);
    variates_reset_for_tests();
    seed = INT16_MIN;
    for (float u : want) EXPECT_EQ(uniform_deviate(variates, seed), u);
}

TEST_F(UniformDeviate, NegativeSeedMidRunRestartsOnlyThe16BitGenerator) {
    // The 16-bit draw comes first and sets the seed to 1, so the refill from
    // the 32-bit generator goes on from its state.
    int16_t seed = -7;
    for (int i = 0; i < 50; ++i) uniform_deviate(variates, seed);
    const GeneratorState saved = variates.generator;
    int16_t plain = 1;
    // A seed of 1 lets both generators go on, which records where t1 arrives without a restart.
    // The state is then put back for the same draw with -9.
    uniform_deviate(variates, plain);
    const int32_t t1_continued = variates.generator.t1;
    variates.generator = saved;
    seed = -9;
    uniform_deviate(variates, seed);
    EXPECT_EQ(seed, 1);
    // The restarted state 9 has been multiplied once: 157 * 9 = 1413.
    EXPECT_EQ(variates.generator.s1, 157 * 9);
    EXPECT_EQ(variates.generator.t1, t1_continued);
}

// The table is compared byte by byte, so its floats must agree in each bit.
bool same_generator(const GeneratorState& a, const GeneratorState& b) {
    return a.s1 == b.s1 && a.s2 == b.s2 && a.s3 == b.s3 && a.t1 == b.t1 && a.t2 == b.t2 &&
           a.ready16 == b.ready16 && a.ready32 == b.ready32 && a.table_filled == b.table_filled &&
           std::memcmp(a.table, b.table, sizeof a.table) == 0;
}

// Drawing ahead hands out the same deviates, and stopping (after part of a
// block, a whole one, or none) leaves the generator where single draws
// leave it; a negative seed in the middle restarts the 16-bit generator at
// the same point. From a fresh run too, where the first draw fills the table.
TEST_F(UniformDeviate, DrawingAheadChangesNothing) {
    struct Case {
        int warm_up, draws, reseed_at;  // reseed_at < 0: never
    };
    // 127, 128 and 129 draws stop just before, at and just after a whole block. The case with no
    // draws switches drawing ahead on and straight off again. The last two restart the generator
    // in the middle of the run, one of them at draw 128.
    const Case cases[] = {{0, 300, -1},  {10, 0, -1},   {10, 1, -1},    {10, 127, -1},
                          {10, 128, -1}, {10, 129, -1}, {10, 500, 200}, {5, 300, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.warm_up << " " << c.draws << " " << c.reseed_at);
        std::vector<float> single, ahead;
        GeneratorState after_single;
        for (bool draw_ahead : {false, true}) {
            variates_reset_for_tests();
            int16_t seed = -99;
            for (int i = 0; i < c.warm_up; ++i) uniform_deviate(variates, seed);
            variates_draw_ahead(variates, draw_ahead);
            std::vector<float>& out = draw_ahead ? ahead : single;
            for (int i = 0; i < c.draws; ++i) {
                if (i == c.reseed_at) seed = -5;
                out.push_back(uniform_deviate(variates, seed));
            }
            // Switching off comes before the state is read, because the generator may have run
            // further than the deviates handed out.
            variates_draw_ahead(variates, false);
            // The next pass resets the context, so the state of the single draws is copied now.
            // After the loop the context holds the state of the run that drew ahead.
            if (!draw_ahead) after_single = variates.generator;
        }
        EXPECT_EQ(ahead, single);
        EXPECT_TRUE(same_generator(variates.generator, after_single));
    }
}

TEST_F(UniformDeviate, DrawsStayInZeroToOne) {
    int16_t seed = -4242;
    for (int i = 0; i < 200000; ++i) {
        const float u = uniform_deviate(variates, seed);
        // Zero is excluded but 1 is allowed, since the 32-bit generator can give exactly 1.0f.
        ASSERT_GT(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
}

using CombinedLcg16 = VariatesTest;

// The seed of 1 initialises the generator because the context is fresh; the four later calls also
// pass 1 and go on from there.
TEST_F(CombinedLcg16, FirstResultsAfterInitialisationWith1) {
    static constexpr const char* want[] = {"0.0047275471", "0.72603381", "0.92585766", "0.90095305",
                                           "0.94418073"};
    int16_t seed = 1;
    for (const char* w : want) EXPECT_EQ(g8(combined_lcg16(variates, seed)), w);
}

TEST_F(CombinedLcg16, SeedIsLimitedTo1Through31656) {
    struct Case {
        int16_t seed;
        int16_t state;
    };
    // The sign is dropped and the size held within 1 to 31656; -32768 becomes 1. For -500 the
    // state is 500, so s1 is 78500 % 32363 = 13774 and s3 is 71000 % 31657 = 7686.
    static constexpr Case cases[] = {{0, 1},          {-32768, 1}, {-1, 1},       {-31656, 31656},
                                     {-32000, 31656}, {-500, 500}, {32767, 31656}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed);
        variates_reset_for_tests();
        int16_t seed = c.seed;
        combined_lcg16(variates, seed);
        EXPECT_EQ(seed, 1);
        EXPECT_EQ(variates.generator.s1, static_cast<int16_t>(157 * c.state % 32363));
        EXPECT_EQ(variates.generator.s3, static_cast<int16_t>(142 * c.state % 31657));
    }
}

using CombinedLcg32 = VariatesTest;

// Modular inverse by the extended Euclidean algorithm.
int64_t inverse_mod(int64_t a, int64_t m) {
    // Throughout, t * a equals r and new_t * a equals new_r, modulo m. When r reaches 1, t is the
    // inverse, perhaps negative. For a = 3 and m = 7 the loop ends with t = -2, so the result is
    // 5, and 3 * 5 = 15 leaves 1. a and m must have no common factor.
    int64_t t = 0, new_t = 1, r = m, new_r = a;
    while (new_r != 0) {
        const int64_t q = r / new_r;
        t -= q * new_t;
        std::swap(t, new_t);
        r -= q * new_r;
        std::swap(r, new_r);
    }
    return t < 0 ? t + m : t;
}

TEST_F(CombinedLcg32, TopStatesGiveExactlyOne) {
    // Steer the components to t1 = m1 - 1 and t2 = 1: z = 2147483561.
    int16_t seed = 1;
    // The first call initialises the generator, so that the states set next are used and not
    // overwritten.
    combined_lcg32(variates, seed);
    // The next step multiplies t1 by 40014, so the wanted state times the inverse is stored. The
    // product stays below 2^62 and fits 64 bits.
    variates.generator.t1 =
        static_cast<int32_t>(2147483562 * inverse_mod(40014, 2147483563) % 2147483563);
    variates.generator.t2 = static_cast<int32_t>(inverse_mod(40692, 2147483399));
    // The quotient falls short of 1 by about 1e-9, much less than the spacing of floats there, so
    // it rounds to exactly 1.
    EXPECT_EQ(combined_lcg32(variates, seed), 1.0f);
    EXPECT_EQ(variates.generator.t1, 2147483562);
    EXPECT_EQ(variates.generator.t2, 1);
}

// The remainders without a division, against `%` over their whole domain
// (the small one) and at every fold's edges and a sweep (the large one).
TEST(ComponentRemainders, EqualPercentForEveryProductTheyAreGiven) {
    // The largest product checked against, 157 * 32362 = 5080834, lies below the limit 2^23 =
    // 8388608.
    for (uint32_t p = 0; p < (1u << 23); ++p) {
        ASSERT_EQ(mod_small<32363>(p), p % 32363) << p;
        ASSERT_EQ(mod_small<31727>(p), p % 31727) << p;
        ASSERT_EQ(mod_small<31657>(p), p % 31657) << p;
    }
    std::vector<uint64_t> products;
    // 2^31 leaves 85 or 249 for the two moduli, so a product folds to high * 85 + low or high *
    // 249 + low; the low parts sit around those edges. For low = 0, low - 300 wraps around and the
    // mask brings it back into 31 bits.
    for (uint64_t high = 0; high < (uint64_t{1} << 16); ++high)
        for (uint64_t low : {0u, 1u, 84u, 85u, 248u, 249u, 0x7FFFFF00u, 0x7FFFFFABu, 0x7FFFFFFFu})
            for (uint64_t near : {low - 300, low, low + 300})
                products.push_back((high << 31) + (near & 0x7FFFFFFFu));
    // Real products of both multipliers, about 2.2 million states each, spread over the
    // component's range.
    for (uint64_t t = 1; t < 2147483563u; t += 977) {
        products.push_back(40014u * t);
        products.push_back(40692u * t);
    }
    for (const uint64_t p : products) {
        ASSERT_EQ(mod_below_2_31<85>(p), p % 2147483563u) << p;
        ASSERT_EQ(mod_below_2_31<249>(p), p % 2147483399u) << p;
    }
}

using ClockSeed = VariatesTest;

// The clock hook is a plain function pointer and cannot capture anything, so the time it reports
// is kept here.
int64_t fake_clock_seconds = 0;
int64_t fake_clock(const void*) { return fake_clock_seconds; }

TEST_F(ClockSeed, NegativeFromTheLow16BitsOfTheClock) {
    struct Case {
        int64_t clock;
        int16_t seed;
    };
    // The low 16 bits are read as a signed number and made negative: 70000 - 65536 = 4464 gives
    // -4464. 0x8000 and 0xFFFF are negative already and stay as they are. Zero would not be a
    // negative seed, so it becomes -13, also for 0x30000, whose low half is zero.
    static constexpr Case cases[] = {
        {0, -13},         {0x30000, -13},   {5, -5},      {70000, -4464},
        {0x7FFF, -32767}, {0x8000, -32768}, {0xFFFF, -1}, {1766400000, -8192},
    };
    variates.clock = fake_clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "clock " << c.clock);
        fake_clock_seconds = c.clock;
        EXPECT_EQ(clock_seed(variates), c.seed);
    }
}

using ElapsedSeconds = VariatesTest;

TEST_F(ElapsedSeconds, MeasuresFromThePreviousCall) {
    variates.clock = fake_clock;
    // now carries the time of the previous call in and the new time out. Zero stands for no
    // previous call, so the first result is 0 and not 1000.
    int32_t now = 0;
    fake_clock_seconds = 1000;
    EXPECT_EQ(elapsed_seconds(variates, now), 0);
    EXPECT_EQ(now, 1000);
    fake_clock_seconds = 1007;
    EXPECT_EQ(elapsed_seconds(variates, now), 7);
    EXPECT_EQ(now, 1007);
    fake_clock_seconds = 1010;
    EXPECT_EQ(elapsed_seconds(variates, now), 3);
}

// A test that connects the hooks leaves nothing behind for the next one.
TEST(VariatesReset, PutsTheHooksBack) {
    variates.clock = fake_clock;
    variates.console = [](const char*) {};
    // Called by hand, since this test has no fixture to do it; it also leaves the default hooks in
    // place for later tests.
    variates_reset_for_tests();
    EXPECT_EQ(variates.clock, &variates_clock_std_time);
    EXPECT_EQ(variates.console, &variates_console_stdout);
}

}  // namespace
