/*
 * Checks the emulated clock and the ports that programs poll or write. Tick arithmetic is tested
 * alone; the clock tests then rely on a rule that a second time read in a row waits for the next
 * tick, while other port activity in between cancels that wait. The port tests follow writes
 * through to a fake host and check that status reads keep changing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pc/pc.h"
#include "tests/support/fake_host.h"

namespace {

TEST(TickArithmetic, TicksAndMicrosecondsAgree) {
    for (uint64_t tick : {0ull, 1ull, 18ull, 19ull, 1573039ull, 1573040ull, 99999999ull}) {
        SCOPED_TRACE(tick);
        uint64_t us = pc_us_of_tick(tick);
        // The conversion must give the first microsecond of a tick: that moment already counts as
        // the tick, and one microsecond earlier is still the one before. Tick 0 starts at 0, where
        // subtracting one would wrap the unsigned value.
        EXPECT_EQ(pc_ticks_at_us(us), tick);
        if (us > 0) {
            EXPECT_EQ(pc_ticks_at_us(us - 1), tick - 1);
        }
    }
    EXPECT_EQ(pc_ticks_at_us(1000000), 18u);  // about 18.2 a second
}

class Clock : public ::testing::Test {
  protected:
    void SetUp() override { pc_reset_for_tests(); }
};

// A clock read right after other work does not wait; reading again does.
TEST_F(Clock, RepeatedReadsAdvanceOneTickEach) {
    uint32_t t0 = bios_ticks();
    EXPECT_EQ(bios_ticks(), t0 + 1);
    EXPECT_EQ(bios_ticks(), t0 + 2);
    // Any port read counts as other work, so the next clock read returns at once with the same
    // tick.
    port_in(0x61);
    EXPECT_EQ(bios_ticks(), t0 + 2);
    EXPECT_EQ(mem_read32(0x40, bda::ticks), t0 + 2);
}

TEST_F(Clock, DosTimeFollowsTheTicks) {
    // Nonzero starting values show that all four outputs are really written.
    uint8_t h = 9, m = 9, s = 9, cs = 99;
    dos_get_time(h, m, s, cs);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(cs, 0);
    dos_get_time(h, m, s, cs);  // one tick later
    // One tick lasts about 55 ms, which truncates to 5 hundredths.
    EXPECT_EQ(cs, 5);
    pc.tick_base = ticks_per_day - 2;  // one tick has passed: the last tick of the day
    port_in(0x61);
    dos_get_time(h, m, s, cs);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(m, 59);
    EXPECT_EQ(s, 59);
    // This second read in a row waits one tick, which carries the count past midnight and sets the
    // BIOS midnight flag.
    dos_get_time(h, m, s, cs);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(mem_read8(0x40, bda::midnight), 1);
}

TEST(Ports, SpeakerDivisorAndGateReachTheHost) {
    FakeHost host;
    pc_power_on(&host);
    port_out(0x61, 0);
    // 0xB6 programs timer channel 2 to take its divisor as low byte, then high byte. 2386 is
    // 0x0952, so 0x52 goes first and 0x09 second.
    port_out(0x43, 0xB6);
    port_out(0x42, 2386 & 0xFF);
    port_out(0x42, 2386 >> 8);
    port_out(0x61, 1);  // only one gate bit: still silent
    port_out(0x61, 3);
    port_out(0x61, 0);
    ASSERT_EQ(host.speaker.size(), 3u);
    EXPECT_EQ(host.speaker[0].divisor, 2386);
    EXPECT_FALSE(host.speaker[0].on);
    EXPECT_TRUE(host.speaker[1].on);
    EXPECT_FALSE(host.speaker[2].on);
    EXPECT_EQ(pc.pit2_divisor, 2386);
    printer_send(0, 0x1B);
    printer_send(1, 0x40);  // only printer 0 is attached
    EXPECT_EQ(host.printed, std::vector<uint8_t>{0x1B});
    // The machine was given the address of a host local to this test, so the reset happens before
    // that host goes out of scope.
    pc_reset_for_tests();
}

TEST(Ports, RetraceBitsToggleOnEveryRead) {
    pc_reset_for_tests();
    uint8_t a = port_in(0x3DA), b = port_in(0x3DA);
    // Bits 0 and 3 must both flip between two reads, so a program waiting for either edge cannot
    // loop for ever.
    EXPECT_NE(a & 0x09, b & 0x09);
    EXPECT_EQ((a ^ b) & 0x09, 0x09);
}

}  // namespace
