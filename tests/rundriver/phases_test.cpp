// Phases of the run on their own: the interrupt question over a sounding
// note, and the dialogue's limit on the history periods.
#include <gtest/gtest.h>

#include <string>

#include "pc/pc.h"
#include "rundriver/rundriver.h"
#include "rundriver/scenario_run.h"
#include "tests/support/fake_host.h"
#include "textwin/textwin.h"

namespace {

constexpr uint16_t port_speaker_gate = 0x61;

// A note was sounding when the request came: silent while the question
// waits for its key, sounding again after any key but Escape.
TEST(InterruptQuestion, TheNoteSoundingGoesOnAfterTheAnswer) {
    struct GateAtWait final : FakeHost {
        uint8_t gate_at_wait = 0xFF;
        void at_key_wait() override { gate_at_wait = port_in(port_speaker_gate); }
    } host;
    host.keys = {0x1E61};  // a
    pc_power_on(&host);
    textwin_reset_for_tests();
    rundriver_reset_for_tests();
    win_init();
    port_out(port_speaker_gate, 0x03);
    on_interrupt();
    EXPECT_EQ(host.gate_at_wait & 0x03, 0);
    EXPECT_EQ(port_in(port_speaker_gate) & 0x03, 0x03);
    ASSERT_GE(host.speaker.size(), 2u);
    EXPECT_TRUE(host.speaker.back().on);
    pc_power_on(nullptr);
}

// The history takes up to window_width - 1 periods; one more is clamped to
// that, never to the width itself.
TEST(HistoryCount, WidthLessOneIsTakenAndTheWidthIsClamped) {
    struct Case {
        int width, asked, taken;
    };
    static constexpr Case cases[] = {{6, 5, 5}, {6, 6, 5},    {6, 9, 5},    {1, 0, 0},
                                     {1, 1, 0}, {12, 11, 11}, {12, 12, 11}, {3, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << ", " << c.asked << " asked");
        ScenarioRunInput input;
        input.sim =
            "W\nP\n5\n" + std::to_string(c.width) + "\n1\n0\n" + std::to_string(c.asked) + "\n";
        input.cycles = 1;
        EXPECT_EQ(run_scenario(input).scenario.history_count, c.taken);
    }
}

}  // namespace
