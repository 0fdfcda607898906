// The scenario file picker when its name block cannot be had: a message, a
// key, and the result that makes the run fall back to keyboard input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hosts/headless/headless_host.h"
#include "pc/pc.h"
#include "rundriver/rundriver.h"
#include "textwin/textwin.h"

namespace {

std::string screen_text(int row, int column, int length) {
    std::string s;
    for (int c = 0; c < length; ++c)
        s += static_cast<char>(
            mem_read8(video_segment_color, static_cast<uint16_t>((row * 80 + column + c) * 2)));
    return s;
}

TEST(ScenarioPicker, WithoutItsNameBlockFallsBackToTheKeyboard) {
    HeadlessOptions options;
    options.script_text = "key Space\n";
    std::unique_ptr<HeadlessHost> host = make_headless_host(options);
    ASSERT_NE(host, nullptr);
    pc_power_on(host.get());
    textwin_reset_for_tests();
    rundriver_reset_for_tests();
    win_init();
    rundriver.fail_name_block = true;

    char buffer[file_name_size] = "SIM";
    char real_name[64] = "stale";
    pick_scenario_file(buffer, real_name, sizeof real_name);
    EXPECT_EQ(screen_text(10, 10, 40), "Not enough memory to return 20 files !!!");
    EXPECT_EQ(host->events_left(), 0u);  // it waited for the key
    EXPECT_STREQ(buffer, "notfound");
    EXPECT_STREQ(real_name, "");  // nothing to open: the batch file cannot be read
    pc_reset_for_tests();
}

}  // namespace
