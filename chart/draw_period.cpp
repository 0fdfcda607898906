// One column of the chart. Marks outside the index range 0.00 to 5.00 are
// left out, pinned to the bottom level or written as text.
#include <cstdio>

#include "chart/period_chart.h"
#include "graphics/graphics.h"

namespace {

// Draws a character at a device offset from the device point of world (x, y).
void char_near(int16_t x, int16_t y, int16_t ddx, int16_t ddy, char c, int16_t colour,
               int16_t bottom, bool pin_below) {
    int16_t dx = 0, dy = 0, wx = 0, wy = 0;
    gr_world_to_device(x, y, dx, dy);
    gr_device_to_world(static_cast<int16_t>(dx + ddx), static_cast<int16_t>(dy + ddy), wx, wy);
    if (pin_below && wy > bottom) {
        gr_char(0, c, wx, bottom, 2, 0);
        return;
    }
    gr_char(0, c, wx, wy, colour, 0);
}

}  // namespace

void draw_period(int16_t p, double pavg, double best, double indx, double q5, double q95,
                 double true_index) {
    ChartState& s = chart.frame;
    const int16_t top = s.plot_top;
    const int16_t bottom = s.plot_bottom;

    s.column_x = static_cast<int16_t>(s.column_x + 100);
    const int16_t x = s.column_x;

    const int16_t P = chart_height(pavg);
    const int16_t B = chart_height(best);
    const int16_t I = chart_height(indx);
    const int16_t L = chart_height(q5);
    const int16_t U = chart_height(q95);
    const int16_t T = chart_height(true_index);

    if (top <= P && P <= bottom) gr_ellipse(x, P, s.circle_radius, 2);

    if (I < top) char_near(x, 0, -4, 8, 'N', 2, bottom, false);

    if (T > top && I >= top) char_near(x, T, -9, 7, 'T', 3, bottom, true);

    if (top <= L && L <= bottom && U >= top) {
        gr_line(static_cast<int16_t>(x - 20), L, static_cast<int16_t>(x + 20), L, 1);
        const int16_t E = U > bottom ? bottom : U;
        gr_line(x, L, x, E, 1);
        if (E == U) gr_line(static_cast<int16_t>(x - 20), U, static_cast<int16_t>(x + 20), U, 1);
        if (B <= bottom)
            gr_line(static_cast<int16_t>(x - 30), B, static_cast<int16_t>(x + 30), B, 1);
    }

    if (L > bottom) {
        // The lower end lies below the plot: its value reads upward along
        // the column instead. Six positions; the sixth is the terminating
        // zero for values below 100, which draws nothing.
        char text[16] = {};
        std::snprintf(text, sizeof text, "%5.2lf", q5);
        int16_t dx = 0, dy = 0;
        gr_world_to_device(x, bottom, dx, dy);
        gr_use_world(0);
        for (int16_t k = 0; k < 6; ++k)
            gr_char(0, static_cast<uint8_t>(text[k]), static_cast<int16_t>(dx - 4),
                    static_cast<int16_t>(dy + 4 - 8 * k), 2, 6);
        gr_use_world(1);
    }

    const int16_t previous = s.previous_average_y;
    if (p > 1 && top <= P && top <= previous && (P <= bottom || previous <= bottom))
        gr_line(static_cast<int16_t>(x - 100), previous, x, P, 2);
    s.previous_average_y = P;

    if (top <= I && I <= bottom) {
        gr_line(static_cast<int16_t>(x - 20), static_cast<int16_t>(I + 15),
                static_cast<int16_t>(x + 20), static_cast<int16_t>(I - 15), 3);
        gr_line(static_cast<int16_t>(x + 20), static_cast<int16_t>(I + 15),
                static_cast<int16_t>(x - 20), static_cast<int16_t>(I - 15), 3);
    }
}
