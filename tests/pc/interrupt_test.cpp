#include <gtest/gtest.h>

#include "pc/pc.h"

namespace {

int handled = 0;
bool rearm = false;

// As the program's handler: ignore further requests while it runs.
void handler() {
    pc_interrupt_ignore();
    ++handled;
    pc_raise_interrupt(0x0000);
    pc_service_entry();
    if (rearm) pc_interrupt_install(handler);
}

void counting_handler() { ++handled; }

class Interrupt : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_reset_for_tests();
        handled = 0;
        rearm = false;
    }
};

TEST_F(Interrupt, HandlerRunsAtTheNextServiceCallAndTakesItsKeyWord) {
    pc_interrupt_install(handler);
    pc_key_press(0x1E61);
    pc_raise_interrupt(0x2E03);
    EXPECT_EQ(handled, 0);  // nothing runs at the raise itself
    uint16_t word = 0;
    ASSERT_TRUE(kbd_bios_peek(word));
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(word, 0x1E61);
    EXPECT_EQ(kbd_bios_read(), 0x1E61);
    EXPECT_TRUE(pc_key_buffer_empty());  // 0x2E03 was taken out
}

TEST_F(Interrupt, OneShotUntilRearmed) {
    pc_interrupt_install(counting_handler);
    pc_raise_interrupt();
    pc_service_entry();
    EXPECT_EQ(handled, 1);
    // Not re-armed: the next request takes the default, which ends with 1.
    pc_raise_interrupt();
    EXPECT_EXIT(pc_service_entry(), ::testing::ExitedWithCode(1), "");
}

TEST_F(Interrupt, RearmedHandlerRunsForEveryRequest) {
    rearm = true;
    pc_interrupt_install(handler);
    for (int i = 1; i <= 3; ++i) {
        pc_raise_interrupt();
        pc_service_entry();
        EXPECT_EQ(handled, i);
        EXPECT_TRUE(pc_key_buffer_empty());
    }
}

TEST_F(Interrupt, IgnoredRequestIsDroppedWithItsWord) {
    pc_interrupt_ignore();
    pc_raise_interrupt(0x0000);
    pc_service_entry();
    EXPECT_TRUE(pc_key_buffer_empty());
    EXPECT_FALSE(pc.interrupt_pending);
    pc_interrupt_install(handler);
    pc_service_entry();
    EXPECT_EQ(handled, 0);  // the dropped request does not come back
}

TEST_F(Interrupt, DefaultEndsTheProgramWithStatusOne) {
    pc_raise_interrupt();
    EXPECT_EXIT(vid_set_cursor(0, 1, 1), ::testing::ExitedWithCode(1), "");
}

}  // namespace
