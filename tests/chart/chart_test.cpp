// The chart read back from mode-4 memory: the frame on its plan and the marks
// of each kind of column.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "chart/period_chart.h"
#include "chart/words.h"
#include "graphics/graphics.h"
#include "hosts/headless/headless_host.h"
#include "pc/pc.h"
#include "scenario/records.h"
#include "tests/support/fake_host.h"
#include "textwin/textwin.h"

namespace {

// Each test starts from reset state with a frame of twelve columns already drawn. The tests then
// read pixels back at world points converted by the graphics code itself, so they check what was
// drawn and not which calls were made.
class ChartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_reset_for_tests();
        graphics_reset_for_tests();
        textwin_reset_for_tests();
        run_state_reset_for_tests();
        chart_reset_for_tests();
        draw_chart_frame(12);
    }

    // Device point of a plot-window world point.
    static void device(int16_t x, int16_t y, int16_t& dx, int16_t& dy) {
        gr_world_to_device(x, y, dx, dy);
    }

    static int colour_at_world(int16_t x, int16_t y) {
        int16_t dx = 0, dy = 0;
        device(x, y, dx, dy);
        return gr_get_pixel(dx, dy);
    }

    // Any pixel of the colour in the device rectangle.
    static bool any_in(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int colour) {
        // Both corners belong to the rectangle. The corners must come in rising order, or the
        // loops do not run and the answer is false.
        for (int16_t y = y0; y <= y1; ++y)
            for (int16_t x = x0; x <= x1; ++x)
                if (gr_get_pixel(x, y) == colour) return true;
        return false;
    }
};

TEST_F(ChartTest, FrameLiesOnItsPlan) {
    // Index lines 0 to 5: the inward ticks on both sides.
    const int16_t rows[] = {51, 79, 107, 134, 162, 190};
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(testing::Message() << "index " << k);
        int16_t dx = 0, dy = 0;
        // World heights are 100 per index unit and grow downward on the screen: index 0 lies on
        // row 51 near the top, index 3 is height 300 on row 134.
        device(0, static_cast<int16_t>(100 * k), dx, dy);
        EXPECT_EQ(dy, rows[k]);
        EXPECT_EQ(gr_get_pixel(static_cast<int16_t>(dx + 1), dy), 1);
        // Index 1 is left out because the standard line crosses the whole plot on that row, so the
        // pixel six to the right is set there as well.
        if (k != 1) {
            EXPECT_EQ(gr_get_pixel(static_cast<int16_t>(dx + 6), dy), 0) << "ticks are short";
        }
    }
    // The standard line runs across the whole plot.
    for (int16_t x = 50; x < 270; x += 10) EXPECT_EQ(gr_get_pixel(x, 79), 1) << x;
    // Border corners of the plot window.
    EXPECT_EQ(gr_get_pixel(45, 46), 1);
    EXPECT_EQ(gr_get_pixel(273, 196), 1);

    // Columns 1 to 12 and their labels centred on them, in white on rows 29-36.
    const int16_t columns[] = {62, 80, 97, 115, 132, 150, 167, 185, 202, 220, 237, 255};
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(testing::Message() << "column " << k + 1);
        int16_t dx = 0, dy = 0;
        // Column k + 1 stands at world x 100 * (k + 1). Device columns are about 17.5 pixels
        // apart, so the expected steps alternate between 17 and 18.
        device(static_cast<int16_t>(100 * (k + 1)), 0, dx, dy);
        EXPECT_EQ(dx, columns[k]);
        // The label cell is eight pixels wide, four to the left of the column's centre and three
        // to the right. White must appear on its own rows and be absent from the rows between it
        // and the plot.
        EXPECT_TRUE(any_in(static_cast<int16_t>(dx - 4), 29, static_cast<int16_t>(dx + 3), 36, 3));
        EXPECT_FALSE(any_in(static_cast<int16_t>(dx - 4), 37, static_cast<int16_t>(dx + 3), 45, 3));
    }
    EXPECT_EQ(chart.frame.circle_radius, 25);
    EXPECT_EQ(chart.frame.plot_bottom, 500);
    EXPECT_EQ(run_state.rating.pavg, 1.0);
    // Nothing drawn in the prompt strip.
    EXPECT_FALSE(any_in(0, 0, 319, 24, 1) || any_in(0, 0, 319, 24, 2) || any_in(0, 0, 319, 24, 3));
}

TEST_F(ChartTest, RatedColumnShowsBoxBestCrossCircleAndTrueIndex) {
    // The values after the period are average, best, index, q5, q95 and true index. Each is drawn
    // at 100 times its value: the box runs from 80 to 160, best lies at 120, the cross at 50, the
    // circle round 100 and the T at 110.
    draw_period(1, 1.0, 1.2, 0.5, 0.8, 1.6, 1.1);
    EXPECT_EQ(colour_at_world(85, 80), 1) << "lower end bar";
    EXPECT_EQ(colour_at_world(100, 120), 1) << "whisker";
    EXPECT_EQ(colour_at_world(115, 160), 1) << "upper end bar";
    // At 25 left of the centre this point lies inside a bar that reaches 30 to each side.
    EXPECT_EQ(colour_at_world(75, 120), 1) << "best bar is 60 wide";
    EXPECT_EQ(colour_at_world(100, 50), 3) << "cross";
    int16_t dx = 0, dy = 0;
    device(100, 100, dx, dy);
    // The circle's radius of 25 world units is a little over four pixels across, as 100 units are
    // about 17.5, so its rim is met four pixels from the centre.
    EXPECT_EQ(gr_get_pixel(static_cast<int16_t>(dx + 4), dy), 2) << "average circle";
    device(100, 110, dx, dy);
    EXPECT_TRUE(any_in(static_cast<int16_t>(dx - 9), dy, static_cast<int16_t>(dx - 2),
                       static_cast<int16_t>(dy + 8), 3))
        << "white T left of the column";
}

TEST_F(ChartTest, MarksOutsideThePlotAreCutPinnedOrWritten) {
    struct Case {
        const char* name;
        double pavg, best, indx, q5, q95, true_index;
    };
    // Each column is drawn into a fresh frame.
    const Case cases[] = {
        {"not rated", 1.0, -1.0, -1.0, -1.0, -1.0, 1.0},
        {"interval cut at the bottom", 1.0, 5.5, 3.0, 4.8, 7.2, 1.0},
        {"interval below the plot", 1.0, 5.5, 3.0, 5.3, 7.2, 1.0},
        {"true index below the plot", 1.0, 1.0, 1.0, 0.8, 1.2, 5.9},
        {"huge values", 1e300, 1e300, 1e300, 1e300, 1e300, 6.0},
        {"not a number", 0.0 / 0.0, 0.0 / 0.0, 0.0 / 0.0, 0.0 / 0.0, 0.0 / 0.0, 1.0},
    };
    static uint8_t frame_pixels[320 * 200];
    // The marks of one case would spoil the next, so SetUp is called again for each: it resets
    // every layer and draws the frame anew.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The bare frame is saved before the period is drawn; the last branch below compares
        // against it to find the pixels that the period changed.
        for (int16_t y = 0; y < 200; ++y)
            for (int16_t x = 0; x < 320; ++x) frame_pixels[y * 320 + x] = gr_get_pixel(x, y);
        draw_period(1, c.pavg, c.best, c.indx, c.q5, c.q95, c.true_index);
        int16_t dx = 0, dy = 0;
        const std::string name = c.name;
        if (name == "not rated") {
            // An unrated column leaves its mark in magenta just under the top of the plot, in a
            // cell as wide as a label.
            device(100, 0, dx, dy);
            EXPECT_TRUE(any_in(static_cast<int16_t>(dx - 4), static_cast<int16_t>(dy + 2),
                               static_cast<int16_t>(dx + 3), static_cast<int16_t>(dy + 9), 2));
            EXPECT_NE(colour_at_world(100, 250), 1) << "no box";
        } else if (name == "interval cut at the bottom") {
            // The lower end, 4.8, is height 480 and still inside the plot, whose bottom level is
            // 500; the upper end, 7.2, would be 720. The whisker is therefore cut at 500 and still
            // passes 490.
            EXPECT_EQ(colour_at_world(100, 490), 1) << "whisker reaches the bottom level";
            EXPECT_EQ(colour_at_world(85, 480), 1) << "lower end bar";
            device(85, 500, dx, dy);
            // An end that was cut off must not get a bar at the level of the cut, which would read
            // as an interval ending there.
            EXPECT_NE(gr_get_pixel(dx, dy), 1) << "no upper end bar";
            device(75, 500, dx, dy);
            EXPECT_NE(gr_get_pixel(dx, static_cast<int16_t>(dy + 3)), 1) << "no best bar";
        } else if (name == "interval below the plot") {
            // Both ends, 530 and 720, lie past the bottom level, so no part of the whisker is left
            // and the value is written out instead.
            EXPECT_NE(colour_at_world(100, 490), 1) << "no whisker";
            device(100, 500, dx, dy);
            EXPECT_TRUE(any_in(static_cast<int16_t>(dx - 12), static_cast<int16_t>(dy - 40),
                               static_cast<int16_t>(dx + 4), static_cast<int16_t>(dy + 4), 2))
                << "q5 written upward along the column";
        } else if (name == "true index below the plot") {
            // A true index of 5.9 would stand at height 590. Its letter is held at the bottom
            // level, 500, so that the reader still sees it.
            device(100, 500, dx, dy);
            EXPECT_TRUE(any_in(static_cast<int16_t>(dx - 10), static_cast<int16_t>(dy - 7),
                               static_cast<int16_t>(dx - 1), static_cast<int16_t>(dy + 1), 2))
                << "magenta T pinned to the bottom level";
        } else {
            // Saturated heights never draw at wrapped positions: whatever
            // changed is a magenta letter or text in the column itself.
            int16_t cx = 0, cy = 0;
            // Huge values and not-a-number both end up here. A height that wrapped round could
            // draw anywhere on the screen, so every pixel is compared and not just those of the
            // column.
            device(100, 0, cx, cy);
            for (int16_t y = 0; y < 200; ++y)
                for (int16_t x = 0; x < 320; ++x) {
                    // Pixels that match the saved frame are passed over, so the frame's own lines
                    // do not count as marks. What did change must be magenta and within 12 pixels
                    // of the column's centre, which is less than the step to the next column.
                    if (gr_get_pixel(x, y) == frame_pixels[y * 320 + x]) continue;
                    EXPECT_EQ(gr_get_pixel(x, y), 2) << x << "," << y;
                    EXPECT_LE(std::abs(x - cx), 12) << x << "," << y;
                }
        }
    }
}

TEST(ChartHeight, TruncatesAndSaturates) {
    // Heights are cut toward zero, not rounded: 1.239 gives 123.9 and then 123.
    EXPECT_EQ(chart_height(1.239), 123);
    EXPECT_EQ(chart_height(-1.0), -100);
    // C++ leaves the conversion of a double outside the integer's range undefined, so the height
    // has to be held at the 16-bit limits first. Not-a-number fails ordinary comparisons, and its
    // result, the lower limit, is fixed here as well.
    EXPECT_EQ(chart_height(1e300), 32767);
    EXPECT_EQ(chart_height(-1e300), -32768);
    EXPECT_EQ(chart_height(0.0 / 0.0), -32768);
}

}  // namespace

namespace {

// The tune a rated period sounds, heard through the scripted host's tone log.
TEST(QualitySignal, TuneFollowsTheInterval) {
    struct Case {
        double q5, q95;
        size_t notes;  // 6 low tune, 11 high tune, 0 silence
    };
    // The edges are not treated alike. An upper end of exactly 1.0 already gives the low tune,
    // while a lower end of exactly 1.0 still holds the standard and is silent; the high tune needs
    // a lower end above it, such as 1.01.
    const Case cases[] = {
        {0.6, 1.0, 6},    // at or below the standard index
        {1.0, 1.4, 0},    // holds it
        {1.01, 1.4, 11},  // wholly above
        {-1.0, -1.0, 0},  // no interval: no verdict
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.q5 << " .. " << c.q95);
        // A new host for each case starts with an empty tone log, so the size below counts this
        // case's notes alone.
        auto host = make_headless_host(HeadlessOptions{});
        ASSERT_NE(host, nullptr);
        pc_power_on(host.get());
        run_state_reset_for_tests();
        signal_rated_period(1.0, 1, c.q5, c.q95);
        EXPECT_EQ(host->tones().size(), c.notes);
        // The host is destroyed at the end of this pass, so the PC must let go of it first.
        pc_power_on(nullptr);
    }
}

}  // namespace

namespace {

// A month in words, and its values as the output file prints them: where the
// true index stands against the box, and the tune's verdict.
TEST(MonthInWords, SaysTheBoxTheTruthAndTheVerdict) {
    struct Case {
        char symb;
        double q5, q95, best, truth;
        const char* words;
        const char* row_end;  // the last columns of the values
    };
    // Below and above are meant as on the chart, where larger indexes lie lower: a truth of 2.0
    // past an upper end of 1.634 is below the box. The verdict goes by the value and not by its
    // print: 0.9995 is printed as 1.000 and still makes a good month. A rated month without an
    // interval counts as within.
    const Case cases[] = {
        {'X', 0.92, 1.634, 1.2104, 2.0,
         "Month 7: box 0.920 to 1.634, best estimate 1.210, true index 2.00, below the box",
         "\tpfac\tbelow\t"},
        {'X', 1.2, 1.9, 1.5, 1.0,
         "Month 7: box 1.200 to 1.900, best estimate 1.500, true index 1.00, above the box: "
         "bad month",
         "\tpfac\tabove\tbad month"},
        {'X', 0.3, 0.9995, 0.6, 0.8,
         "Month 7: box 0.300 to 1.000, best estimate 0.600, true index 0.80, within the box: "
         "good month",
         "\tpfac\twithin\tgood month"},
        {'X', -1.0, -1.0, 0.7, 0.8,
         "Month 7: no box, best estimate 0.700, true index 0.80, within the box", "\twithin\t"},
        {'N', -1.0, -1.0, -1.0, 1.0, "Month 7: not rated, expectancy 0.00", "\tpfac\t\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        FakeHost host;
        pc_power_on(&host);
        run_state_reset_for_tests();
        run_state.scenario.method = 'Q';
        run_state.rating = Rating{};
        Rating& g = run_state.rating;
        g.symb = c.symb;
        g.q5 = c.q5;
        g.q95 = c.q95;
        g.best = c.best;
        // Row 9 of the period table is shown as month 7: the row and the month number are separate
        // arguments of say_month, and the truth has to be set in the row.
        run_state.periods.true_index[9] = c.truth;
        run_state.periods.expectancy[9] = c.symb == 'X' ? 4.0 : 0.0;
        say_month(run_state, 7, 9);
        // An assertion that stops the test, because both lines are indexed below.
        ASSERT_EQ(host.text_lines.size(), 2u);
        EXPECT_EQ(host.text_lines[0].kind, TextLine::Month);
        EXPECT_EQ(host.text_lines[0].text, c.words);
        EXPECT_EQ(host.text_lines[1].kind, TextLine::MonthRow);
        const std::string& row = host.text_lines[1].text;
        EXPECT_EQ(row.substr(0, 2), "7\t");
        // The tail is counted back from the end of the row, so the row must be at least as long as
        // row_end. The tabs in it also check that empty columns are kept.
        EXPECT_EQ(row.substr(row.size() - std::strlen(c.row_end)), c.row_end);
        pc_power_on(nullptr);
    }
}

}  // namespace
