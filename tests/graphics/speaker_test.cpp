/*
 * Checks tones and delays against a simulated clock, so waits pass without real time. The fake
 * host holds the time in microseconds and records speaker changes with their times, while the
 * tests measure waits in whole timer ticks. Because a wait may begin part way into a tick, most
 * results are ranges rather than single numbers.
 */
#include "graphics/speaker.h"

#include <gtest/gtest.h>

#include "pc/pc.h"
#include "tests/support/fake_host.h"

namespace {

// TearDown resets the global machine while `host`, which it was powered on with, still exists.
class SpeakerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_power_on(&host);
        host.now_us = pc_us_of_tick(1000) + 20000;  // part way into a tick
    }
    void TearDown() override { pc_reset_for_tests(); }
    uint64_t ticks_now() const { return pc_ticks_at_us(host.now_us); }
    FakeHost host;
};

TEST_F(SpeakerTest, ToneSoundsItsDivisorForItsTicksAndEndsSilent) {
    const uint64_t start = ticks_now();
    // The divisor is 1193180 / 500, truncated to 2386. The first tick is already partly over, so
    // four ticks last between three and four full ones.
    spk_tone(500, 4);
    const uint64_t lasted = ticks_now() - start;
    EXPECT_GE(lasted, 3u);
    EXPECT_LE(lasted, 4u);
    EXPECT_EQ(pc.pit2_divisor, 2386);
    // The low two bits of port 0x61 gate timer 2 and the speaker; both must be clear afterwards.
    EXPECT_EQ(pc.port61 & 0x03, 0);
    ASSERT_FALSE(host.speaker.empty());
    bool sounded = false;
    for (const auto& s : host.speaker) sounded |= s.on && s.divisor == 2386;
    EXPECT_TRUE(sounded);
    EXPECT_FALSE(host.speaker.back().on);
    // On for the tone's length: from the first "on" to the last "off".
    uint64_t on_at = 0;
    for (const auto& s : host.speaker)
        if (s.on) {
            on_at = s.at_us;
            break;
        }
    const double on_ticks = double(host.speaker.back().at_us - on_at) * ticks_per_second / 1e6;
    EXPECT_GE(on_ticks, 3.0);
    EXPECT_LE(on_ticks, 4.0);
}

TEST_F(SpeakerTest, SilentTonesWaitWithoutSounding) {
    struct Case {
        uint16_t frequency, ticks;
    };
    // 0 Hz has no divisor, and 1193180 / 18 is 66287, too large for the timer's 16 bits. The wait
    // must still take place.
    static constexpr Case cases[] = {{0, 3}, {1, 2}, {18, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz");
        host.speaker.clear();
        const uint64_t start = ticks_now();
        spk_tone(c.frequency, c.ticks);
        EXPECT_GE(ticks_now() - start, c.ticks - 1u);
        EXPECT_LE(ticks_now() - start, c.ticks);
        for (const auto& s : host.speaker) EXPECT_FALSE(s.on);
    }
    const uint64_t start = ticks_now();
    // 19 Hz is the lowest frequency that fits, with divisor 62798.
    spk_tone(19, 0);  // no ticks: no wait, and off at once
    EXPECT_EQ(ticks_now(), start);
    EXPECT_EQ(pc.pit2_divisor, 1193180 / 19);
    EXPECT_EQ(pc.port61 & 0x03, 0);
}

TEST_F(SpeakerTest, DelayRefusesBadFieldsWithoutWaiting) {
    struct Case {
        int16_t h, m, s, c, result;
    };
    // Hours, minutes, seconds and hundredths have the codes -1 to -4.
    static constexpr Case cases[] = {{24, 0, 0, 0, -1}, {-1, 0, 0, 0, -1},  {0, 60, 0, 0, -2},
                                     {0, 0, 60, 0, -3}, {0, 0, 0, 100, -4}, {0, 0, 0, -1, -4}};
    const uint64_t start = host.now_us;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << ":" << c.m << ":" << c.s << "." << c.c);
        EXPECT_EQ(time_delay(c.h, c.m, c.s, c.c), c.result);
    }
    EXPECT_EQ(host.now_us, start);
}

TEST_F(SpeakerTest, DelayWaitsByTheDosClock) {
    struct Case {
        int16_t s, c;
        uint64_t min_ticks, max_ticks;
    };
    // Eight hundredths are about 1.5 ticks and a second about 18.2, hence the bounds on either
    // side.
    static constexpr Case cases[] = {{0, 8, 1, 2}, {1, 0, 18, 19}, {0, 0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << "." << c.c);
        pc_service_entry();  // other work: the first clock read does not wait
        const uint64_t start = ticks_now();
        EXPECT_EQ(time_delay(0, 0, c.s, c.c), 0);
        EXPECT_GE(ticks_now() - start, c.min_ticks);
        EXPECT_LE(ticks_now() - start, c.max_ticks);
    }
}

TEST_F(SpeakerTest, DelayAcrossMidnightEnds) {
    // The day's last tick: the DOS clock shows 23:59:59.79 there.
    const uint32_t tick = ticks_per_day - 1;
    // Setting both base values together makes the present moment the chosen tick.
    pc.tick_base = tick;
    pc.tick_base_us = host.now_us;
    uint8_t h, m, s, c;
    dos_get_time(h, m, s, c);
    ASSERT_EQ(h, 23);
    ASSERT_EQ(m, 59);
    ASSERT_EQ(s, 59);
    const uint64_t start = ticks_now();
    // The end time would be 23:59:59.87, which the clock never shows: it jumps from .79 to
    // midnight. The delay has to notice the new day, or it would wait almost until the next
    // midnight.
    EXPECT_EQ(time_delay(0, 0, 0, 8), 0);
    EXPECT_LE(ticks_now() - start, 3u);
    dos_get_time(h, m, s, c);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(s, 0);
}

}  // namespace
