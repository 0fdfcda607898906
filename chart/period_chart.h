// The box chart: its frame on the graphics screen, the period cycle that fills
// it column by column, the marks of one column and the quality tunes.
#ifndef TAVREK_CHART_PERIOD_CHART_H
#define TAVREK_CHART_PERIOD_CHART_H

#include <cstdint>

#include "estimators/estimators.h"

// Drawing state that the frame hands to the period cycle and draw_period.
struct ChartState {
    int16_t plot_top = 0;            // smallest world y of a mark (index 0.00)
    int16_t plot_bottom = 0;         // largest world y of a mark (index 5.00)
    int16_t column_x = 0;            // world x of the last drawn column
    int16_t circle_radius = 0;       // horizontal radius of the average circle, world units
    int16_t previous_average_y = 0;  // world y of the previous column's average
};

struct ChartLayerState {
    ChartState frame = {};
};

extern ChartLayerState chart;
void chart_reset_for_tests();

// Switches to the chart's graphics mode and draws the empty frame of
// `plotted` columns.
void draw_chart_frame(int16_t plotted);

// Rates row `row` of the period columns as the cycle does: over its last
// min(row + 1, width) rows when its expectancy is above 0 (symb 'X'). A
// period without expectancy, or whose rating the method constants make
// impossible, is not rated: symb 'N', the values -1.0, pavg (-1.0 if not
// finite) and Cpoint kept.
void rate_chart_row(EstimatorsState& e, int row, int width, const double* defects,
                    const double* expectancy, char method, Rating& rating);

// One column of the chart; world coordinates are on before and after.
void draw_period(int16_t p, double pavg, double best, double indx, double q5, double q95,
                 double true_index);

// The quality tunes on the speaker, each note scaled by `speed` (the run's
// signal_speed).
void signal_note(double speed, uint16_t frequency, uint16_t units);
void signal_low_index(double speed);
void signal_high_index(double speed);
// The tune a rated period deserves: low when the whole interval is at or
// below 1.0, high when it is wholly above, none when it holds 1.0 or when
// the period has no interval. The host hears of the verdict for the month
// (the chart's period number) before its tune.
void signal_rated_period(double speed, int month, double q5, double q95);

// World height of an index value: truncated toward zero, saturated to 16 bits.
int16_t chart_height(double index);

#endif
